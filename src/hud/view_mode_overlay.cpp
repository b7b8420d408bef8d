/*
 * Draws up to two textured rectangles at fixed positions, each only while its shown flag is set.
 * Load looks up the textures and leaves both pictures hidden, so Show has to come after Load. Tick
 * drives the camera icon's fade, and Draw reads the alpha from that state without changing it.
 */
#include "hud/view_mode_overlay.h"

#include <cmath>

#include "asset/cat_archive.h"
#include "graphics/ctexture.h"
#include "graphics/draw2d.h"
#include "graphics/screen_quad.h"
#include "ui/ui_asset_groups.h"

namespace {

ViewModeOverlay g_view;

const DeviceTexture* FirstTexture(const char* setName) {
  const CTexture* set = CatFindTexture(GetActionUiCat(), setName, 0);
  return set ? set->GetTexture(0) : nullptr;
}

void Place(HudPicture& p, const char* setName, float l, float t, float r, float b) {
  p.texture = FirstTexture(setName);
  p.rect[0] = l;
  p.rect[1] = t;
  p.rect[2] = r;
  p.rect[3] = b;
  p.shown = false;
}

void DrawPicture(const HudPicture& p, float alpha) {
  Set2DDrawState(kBlend2DTextured);
  ScreenQuad& q = GetScreenQuad();
  ScreenQuad::SetDepth(q, 0.0f);
  ScreenQuad::SetWhite(q);
  ScreenQuad::SetDefaultUV(q);
  ScreenQuad::SetAlpha(q, alpha);
  DrawScreenQuad(QuadRect{p.rect[0], p.rect[1], p.rect[2], p.rect[3]},
                 QuadTexSource{p.texture, p.uv[0], p.uv[1], p.uv[2], p.uv[3]});
}

}  // namespace

ViewModeOverlay& GetViewModeOverlay() { return g_view; }

void CameraIconPicture::Load() {
  Place(*this, "VIEW_CAMERA", 905, 2, 961, 42);
  phase = 0.0f;
  counter = 0;
}

// The icon stays invisible for 60 updates, then fades in and out once as phase runs from 0 past
// pi: 126 steps of 0.025 reach 3.15, and the next update restarts the wait.
void CameraIconPicture::Tick() {
  ++counter;
  if (counter > 60) {
    if (phase > 3.14159f) {
      phase = 0.0f;
      counter = 0;
    }
    phase += 0.025f;
  }
}

float CameraIconPicture::Alpha() const { return counter > 60 ? std::sin(phase) : 0.0f; }

void CameraIconPicture::Draw() const {
  if (shown) DrawPicture(*this, Alpha());
}

void ViewModeOverlay::Load() {
  Place(help, "VIEW_HELP", 632, 338, 960, 546);
  camera.Load();
}

void ViewModeOverlay::Draw() const {
  if (help.shown) DrawPicture(help, 1.0f);
  camera.Draw();
}
