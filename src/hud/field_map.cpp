/*
 * Turns world positions into a small masked map. Callers append markers and party arrows to one
 * shared list, which a draw marks as used rather than empties, so the next append starts afresh.
 * The pictures come from a shared UI sheet, while the field's picture and world bounds come from
 * the field pack and are accepted only as a pair. Update must run after a load and before the
 * draw, because it computes the view centre that every placement subtracts. Without a loaded
 * field, the frame and the remaining count can still be drawn.
 */
#include "hud/field_map.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "asset/cat_archive.h"
#include "base/log.h"
#include "core/name_hash.h"
#include "gamedata/text_tables.h"
#include "graphics/bitmap_font.h"
#include "graphics/ctexture.h"
#include "graphics/render_state_cache.h"
#include "graphics/screen_quad.h"
#include "hud/hud_neighbours.h"
#include "stage/quest_field_pack.h"
#include "ui/ui_asset_groups.h"
#include "ui/ui_text.h"

namespace {

constexpr float kW = 960.0f, kH = 544.0f;
constexpr float kPi = 3.14159265f;
constexpr float kFrameX = 812.0f, kFrameY = 0.0f, kFrameSize = 149.0f;
// The middle of the frame in pixels, 886.5 by 74.5; the view centre lands on this point.
constexpr float kCentreX = kFrameX + kFrameSize / 2.0f, kCentreY = kFrameY + kFrameSize / 2.0f;
// The longer side of the field picture is fitted to this many pixels, so the whole field shows
// whatever its size.
constexpr float kWholeFieldSide = 125.0f;
constexpr int kSheetTexture = 4;
constexpr int kParamSection = 9;

struct PictureEntry {
  float x, y, w, h, u0, v0, u1, v1;
};
// The order is fixed by the index arithmetic below: 0 is the mask, 1 the frame, 2 + slot an arrow
// and 5 + kind a marker. Only the frame's x and y are read.
constexpr PictureEntry kPictures[kFieldMapPictures] = {
    {812, 0, 75, 75, 0.475f, 0.582031f, 0.94375f, 0.875f},  // mask
    {812, 0, 149, 149, 0, 0, 0.93125f, 0.582031f},          // frame
    {0, 0, 13, 17, 0, 0.769531f, 0.08125f, 0.835938f},      // arrows of party slots 0-3
    {0, 0, 13, 17, 0.23125f, 0.769531f, 0.3125f, 0.835938f},
    {0, 0, 13, 17, 0.3125f, 0.769531f, 0.39375f, 0.835938f},
    {0, 0, 13, 17, 0.39375f, 0.769531f, 0.475f, 0.835938f},
    {0, 0, 10, 10, 0, 0.835938f, 0.0625f, 0.875f},  // marker kinds 1-7
    {0, 0, 10, 10, 0.0625f, 0.835938f, 0.125f, 0.875f},
    {0, 0, 16, 16, 0.13125f, 0.8125f, 0.23125f, 0.875f},
    {0, 0, 32, 32, 0, 0.875f, 0.2f, 1},
    {0, 0, 32, 32, 0.2f, 0.875f, 0.4f, 1},
    {0, 0, 32, 32, 0.4f, 0.875f, 0.6f, 1},
    {0, 0, 32, 32, 0.6f, 0.875f, 0.8f, 1},
};

// Entries past the counts may be left over from earlier frames; the getters hide them.
struct MarkerList {
  PartyMapArrow arrows[kPartyArrowCapacity];
  HudMarker markers[kHudMarkerCapacity];
  Vec4 reference{0, 0, 0, 0};
  std::int32_t arrowCount = 0;
  std::int32_t markerCount = 0;
  // Drawn once: the next frame's first arrow or marker starts the lists
  // anew. Until then a repeated draw shows the same lists.
  bool drawn = false;
};
MarkerList g_list;

// Both adders call this before testing for room, so a list that was full when drawn accepts
// entries again. Arrows and markers restart together, while the reference point is kept.
void StartNewListsAfterDraw() {
  if (!g_list.drawn) return;
  g_list.drawn = false;
  g_list.arrowCount = g_list.markerCount = 0;
}
FieldMap g_map;

// Corners run along the y0 edge, then the y1 edge, left before right, in white at full opacity.
// Draw relies on this order when it rotates the arrows.
void QuadCorners(Vertex36* q, float x0, float y0, float x1, float y1, const MapPicture& p) {
  const float xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1};
  const float us[4] = {p.u0, p.u1, p.u0, p.u1}, vs[4] = {p.v0, p.v0, p.v1, p.v1};
  for (int i = 0; i < 4; ++i) q[i] = Vertex36{xs[i], ys[i], 0.0f, us[i], vs[i], 1, 1, 1, 1};
}

void DrawPictureOver(const float rect[4], const MapPicture& p) {
  DrawScreenQuadNormalised(QuadRect{rect[0], rect[1], rect[2], rect[3]},
                           QuadTexSource{p.texture, p.u0, p.v0, p.u1, p.v1});
}

}  // namespace

bool ReadMapBin(const void* data, std::int32_t size, MapBinRecord* out) {
  // The size is tested before the copy, so short data is never read past its end.
  if (!data || size < static_cast<std::int32_t>(sizeof(MapBinRecord)) || !out) return false;
  MapBinRecord r;
  // A byte copy puts no alignment demand on the archive data.
  std::memcpy(&r, data, sizeof r);
  const bool finite = std::isfinite(r.minX) && std::isfinite(r.minZ) && std::isfinite(r.maxX) &&
                      std::isfinite(r.maxZ) && std::isfinite(r.zoomScale);
  // Equal limits are refused as well: a field from 5 to 5 would have width 0, and placement
  // divides by it.
  if (!finite || !(r.minX < r.maxX) || !(r.minZ < r.maxZ)) return false;
  // The sizes divide every placement: they must be finite too.
  if (!std::isfinite(r.maxX - r.minX) || !std::isfinite(r.maxZ - r.minZ)) return false;
  *out = r;
  return true;
}

// ---- marker input ----

void ClearHudMarkers() { g_list = MarkerList{}; }

// Only sets the flag, so counts and entries stay readable until the next add; ClearHudMarkers
// empties everything at once, the reference included.
void ResetHudMarkers() { g_list.drawn = true; }

// Height is dropped, as the map is seen from above. The kind is stored unchecked and Draw skips
// those without a picture; markers beyond the capacity are ignored.
void AddHudMarker(std::int32_t kind, const Vec4& position) {
  StartNewListsAfterDraw();
  if (g_list.markerCount >= kHudMarkerCapacity) return;
  g_list.markers[g_list.markerCount++] = HudMarker{position.x, position.z, kind};
}

void AddPartyMapArrow(std::int32_t kind, const Vec4& position, float direction) {
  StartNewListsAfterDraw();
  if (g_list.arrowCount >= kPartyArrowCapacity) return;
  g_list.arrows[g_list.arrowCount++] = PartyMapArrow{position.x, position.z, direction, kind};
}

void SetMapReference(const Vec4& position) { g_list.reference = position; }
void GetMapReference(Vec4* out) {
  if (out) *out = g_list.reference;
}
int GetHudMarkerCount() { return g_list.markerCount; }
HudMarker GetHudMarker(int i) { return i >= 0 && i < g_list.markerCount ? g_list.markers[i] : HudMarker{}; }
int GetPartyMapArrowCount() { return g_list.arrowCount; }
// An empty arrow has kind 0, which is also a valid party slot, so callers must go by the count and
// not by the kind.
PartyMapArrow GetPartyMapArrow(int i) { return i >= 0 && i < g_list.arrowCount ? g_list.arrows[i] : PartyMapArrow{}; }

// ---- map ----

FieldMap& GetFieldMap() { return g_map; }

// The sheet pictures and the scale are left alone: Load fills the former, and TakeBounds sets the
// latter before anything is placed.
void FieldMap::Reset() {
  viewCentre_ = worldMin_ = worldMax_ = Vec2{0, 0};
  worldWidth_ = worldDepth_ = dataZoomScale_ = 0.0f;
  picture_.Init();
  width_ = height_ = 0;
  loaded_ = 0;
  SetRemain(false, 0);
  drawnRemainShown_ = false;
}

void FieldMap::Load() {
  const CTexture* set = GetActionUiAsset(0);
  // A missing set or too few textures gives a null sheet; the rectangles are still filled in.
  const DeviceTexture* sheet = set && kSheetTexture < set->GetCount() ? set->GetTexture(kSheetTexture) : nullptr;
  for (int i = 0; i < kFieldMapPictures; ++i)
    pictures_[i] = MapPicture{sheet, kPictures[i].u0, kPictures[i].v0, kPictures[i].u1, kPictures[i].v1};
  const PictureEntry& frame = kPictures[1];
  // Mask and frame share the frame's rectangle, so the 75 pixel mask is stretched over all 149
  // pixels.
  for (float* r : frameRects_) {
    r[0] = frame.x / kW;
    r[1] = frame.y / kH;
    r[2] = (frame.x + frame.w) / kW;
    r[3] = (frame.y + frame.h) / kH;
  }
  // Arrow halves stay in pixels, 6.5 by 8.5, because Draw rotates them first; marker halves are
  // stored as screen fractions, ready to add.
  for (int i = 0; i < 4; ++i) {
    arrowHalf_[i][0] = arrowHalf_[i][1] = 0.0f;
    arrowHalf_[i][2] = kPictures[2 + i].w * 0.5f;
    arrowHalf_[i][3] = kPictures[2 + i].h * 0.5f;
  }
  for (int i = 0; i < 7; ++i) {
    const PictureEntry& p = kPictures[6 + i];
    markerHalf_[i][0] = -p.w * 0.5f / kW;
    markerHalf_[i][1] = -p.h * 0.5f / kH;
    markerHalf_[i][2] = p.w * 0.5f / kW;
    markerHalf_[i][3] = p.h * 0.5f / kH;
  }
}

// Expects limits that ReadMapBin would accept, since the world sizes become divisors. loaded_ is
// set last, once everything placement reads is in place, except the view centre, which the next
// Update supplies.
bool FieldMap::TakeBounds(std::int32_t width, std::int32_t height, const MapBinRecord& b) {
  if (width <= 0 || height <= 0) return false;
  width_ = width;
  height_ = height;
  worldMin_ = Vec2{b.minX, b.minZ};
  worldMax_ = Vec2{b.maxX, b.maxZ};
  dataZoomScale_ = b.zoomScale;
  worldWidth_ = b.maxX - b.minX;
  worldDepth_ = b.maxZ - b.minZ;
  // A 500 by 250 picture gets 125 / 500 = 0.25 and covers 125 by 62.5 pixels, keeping its
  // proportions.
  scale_ = kWholeFieldSide / static_cast<float>(width > height ? width : height);
  zoomed_ = 0;
  loaded_ = 1;
  return true;
}

void FieldMap::LoadBoundsForTest(std::int32_t width, std::int32_t height, const MapBinRecord& bounds) {
  loaded_ = 0;
  TakeBounds(width, height, bounds);
}

void FieldMap::LoadFieldMap() {
  // Cleared first, so every early return below leaves the map unloaded instead of showing the
  // previous field.
  loaded_ = 0;
  const CatSlot* cat = GetFieldPackCat();
  const CTexture* picture = CatFindTextureByHash(cat, NameHash("maptex"), 0);
  if (!picture) return;
  const std::int32_t w = picture->GetEntryWidth(0), h = picture->GetEntryHeight(0);
  // The picture and its bounds go together: without sound bounds the map
  // stays unloaded and nothing is placed on it.
  const int entry = CatFindEntryByHash(cat, NameHash("mapbin"), 0, kParamSection);
  std::int32_t size = 0;
  const void* data = entry >= 0 ? CatGetBinFile(cat, entry, &size) : nullptr;
  MapBinRecord bounds{};
  if (!ReadMapBin(data, size, &bounds)) {
    LOG_ERROR("hud", "field map: \"mapbin\" missing or unusable (%d bytes); the map stays empty",
              static_cast<int>(size));
    return;
  }
  if (w <= 0 || h <= 0) {
    LOG_ERROR("hud", "field map: \"maptex\" is %d by %d; the map stays empty", w, h);
    return;
  }
  picture_.SetSourceTexture(picture);
  picture_.SetTextureSize(w, h);
  picture_.SetEntryFromPixels(0, 0, 0, static_cast<float>(w), static_cast<float>(h), 0, 0, w, h);
  TakeBounds(w, h, bounds);
}

void FieldMap::Update() {
  // Copied ahead of the loaded test, so the count also shows on a stage without a map.
  drawnRemainShown_ = remainShown_;
  std::memcpy(drawnRemainText_, remainText_, sizeof drawnRemainText_);
  if (!loaded_) return;
  Vec4 reference;
  GetMapReference(&reference);
  float x = reference.x, z = reference.z;
  // Only the whole-field view is ever shown: no pointer position reaches the
  // map, so nothing switches to the zoomed one.
  if (zoomed_ == 0) {
    x = (worldMin_.x + worldMax_.x) / 2.0f;
    z = (worldMin_.y + worldMax_.y) / 2.0f;
  }
  // World to picture pixels: with limits -100 and 300 and a width of 500, the middle x = 100 gives
  // 500 * 200 / 400 = 250, half the picture.
  viewCentre_.x = static_cast<float>(width_) * (x - worldMin_.x) / worldWidth_;
  viewCentre_.y = static_cast<float>(height_) * (z - worldMin_.y) / worldDepth_;
}

// Continuing that example at scale 0.25, x = 300 is picture pixel 500 and lands at 886.5 + (500 -
// 250) * 0.25 = 949. The outputs are untouched when no map is loaded, but are written even when a
// value that is not finite makes the answer false.
bool FieldMap::WorldToScreen(float x, float z, float* sx, float* sy) const {
  if (!loaded_) return false;
  const float mx = static_cast<float>(width_) * (x - worldMin_.x) / worldWidth_;
  const float my = static_cast<float>(height_) * (z - worldMin_.y) / worldDepth_;
  *sx = kCentreX + (mx - viewCentre_.x) * scale_;
  *sy = kCentreY + (my - viewCentre_.y) * scale_;
  // Bounds whose sizes overflow the float range place nothing.
  return std::isfinite(*sx) && std::isfinite(*sy);
}

void FieldMap::Draw() {
  Set2DDrawState(kBlend2DTextured);
  ResetScreenQuad();
  SetStencilEnable(false);
  // Drawn while the stencil is off, so the frame itself is not cut by the mask.
  DrawPictureOver(frameRects_[1], pictures_[1]);
  // The mask goes into the stencil only: where its alpha passes, the
  // stencil becomes 1 and no colour is written.
  SetPendingStencilRef(1);
  SetAlphaTest(0.5f);
  SetStencilEnable(true);
  SetAlphaTestEnable(true);
  SetStencilOps(0, 2, 0, 0);
  ApplyStencilState();
  DrawPictureOver(frameRects_[0], pictures_[0]);
  // From writing the mask to testing against it: the field picture, markers and arrows that follow
  // are cut to its shape.
  SetStencilOps(2, 0, 0, 0);
  ApplyStencilState();

  drawnMarkers_ = drawnArrows_ = 0;
  if (loaded_) {
    const float w = static_cast<float>(width_), h = static_cast<float>(height_);
    // The same mapping as WorldToScreen, applied to the picture's corners; the two must change
    // together or icons drift off the field.
    picture_.SetEntryRect(0, kCentreX - viewCentre_.x * scale_, kCentreY - viewCentre_.y * scale_,
                          kCentreX + (w - viewCentre_.x) * scale_, kCentreY + (h - viewCentre_.y) * scale_);
    picture_.Draw(0, 0.0f);
    // Markers and arrows are placed only on a loaded map.
    BindTexture(pictures_[1].texture, 0);
    for (int i = 0; i < GetHudMarkerCount(); ++i) {
      const HudMarker m = GetHudMarker(i);
      // The kind indexes both tables below, so anything outside 1-7 must be dropped here.
      if (m.kind < 1 || m.kind >= kMarkerKinds) continue;
      float sx = 0, sy = 0;
      WorldToScreen(m.x, m.z, &sx, &sy);
      const float* half = markerHalf_[m.kind - 1];
      // Quads are packed by the drawn count and not by i, so skipped markers leave no gaps in the
      // single draw call. All the pictures share one sheet, so one bind is enough.
      QuadCorners(&markerQuads_[drawnMarkers_ * 4], sx / kW + half[0], sy / kH + half[1], sx / kW + half[2],
                  sy / kH + half[3], pictures_[5 + m.kind]);
      ++drawnMarkers_;
    }
    if (drawnMarkers_ > 0) DrawVertices36(markerQuads_, drawnMarkers_ * 4, true);
    for (int i = 0; i < GetPartyMapArrowCount(); ++i) {
      const PartyMapArrow a = GetPartyMapArrow(i);
      if (a.kind < 0 || a.kind > 3) continue;
      float sx = 0, sy = 0;
      WorldToScreen(a.x, a.z, &sx, &sy);
      // Direction 0 becomes half a turn, sending the corner (-6.5, -8.5) to (6.5, 8.5); a
      // direction of pi leaves the picture upright.
      const float angle = kPi - a.direction;
      const float c = std::cos(angle), s = std::sin(angle);
      // Slot 0's size serves all four arrows, whose pictures are equally large.
      const float hx = arrowHalf_[0][2], hy = arrowHalf_[0][3];
      const float cx[4] = {-hx, hx, -hx, hx}, cy[4] = {-hy, -hy, hy, hy};
      const MapPicture& p = pictures_[2 + a.kind];
      Vertex36* q = &arrowQuads_[drawnArrows_ * 4];
      // Fills only texture coordinates and colour; the zero positions are replaced in the loop.
      QuadCorners(q, 0, 0, 0, 0, p);
      for (int k = 0; k < 4; ++k) {
        // The rotation is done in pixels and divided afterwards. Rotating fractions would skew the
        // arrow, as 960 and 544 differ.
        q[k].x = (sx + cx[k] * c - cy[k] * s) / kW;
        q[k].y = (sy + cx[k] * s + cy[k] * c) / kH;
      }
      ++drawnArrows_;
    }
    if (drawnArrows_ > 0) DrawVertices36(arrowQuads_, drawnArrows_ * 4, true);
  }
  // Stencil and alpha test end before the text, which lies outside the mask.
  SetStencilEnable(false);
  SetAlphaTestEnable(false);
  ResetStencilState();
  if (drawnRemainShown_) {
    BeginFontText(0);
    DrawUiText(drawnRemainText_, 952, 150, 1, 1, 1, 1, 0.6f, 0.6f, 0x80000001u, 0.0f, -64.0f, -64.0f);
  }
  ResetHudMarkers();
}

// Clearing loaded_ is what stops Draw from using the released picture. The remaining count is not
// touched.
void FieldMap::Release() {
  picture_.Release();
  viewCentre_ = worldMin_ = worldMax_ = Vec2{0, 0};
  worldWidth_ = worldDepth_ = dataZoomScale_ = 0.0f;
  width_ = height_ = 0;
  loaded_ = 0;
}

void FieldMap::SetRemain(bool shown, std::int32_t number) {
  remainShown_ = shown;
  remainNumber_ = number;
  const char* before = GameTextFind(kTextSystem, "REMAIN", 0);
  const char* after = GameTextFind(kTextSystem, "REMAIN", 1);
  // Pads to three digits, so 7 reads 007, while 1234 keeps all four. A missing text counts as
  // empty, and a line too long for the buffer is cut.
  std::snprintf(remainText_, sizeof remainText_, "%s%03d%s", before ? before : "", static_cast<int>(number),
                after ? after : "");
}

void ResetFieldMap() { g_map.Reset(); }
void ReleaseFieldMap() { g_map.Release(); }
void LoadFieldMapPictures() { g_map.Load(); }
void LoadFieldMap() { g_map.LoadFieldMap(); }
void SetFieldMapRemain(bool shown, std::int32_t count) { g_map.SetRemain(shown, count); }
void UpdateFieldMap() { g_map.Update(); }
void DrawFieldMap() { g_map.Draw(); }
