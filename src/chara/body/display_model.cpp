/*
 * Places an extra model at a character's attach point and draws it with the scene camera.
 * SetPlacement turns the game data's units into a local matrix, UpdateWorld joins that to the
 * attach point's current matrix, and Draw uses the stored result, so UpdateWorld has to run first
 * whenever the body has moved.
 */
#include "chara/body/display_model.h"

#include "chara/character.h"
#include "graphics/field_effects.h"
#include "graphics/model_object.h"

namespace {
int (*g_attachPointLookup)(int) = nullptr;
constexpr float kDegrees = 3.1415927f / 180.0f;
}  // namespace

void SetDisplayAttachPointLookup(int (*lookup)(int)) { g_attachPointLookup = lookup; }
int GetDisplayAttachPoint(int displayId) { return g_attachPointLookup ? g_attachPointLookup(displayId) : 0; }

void DisplayModelRecord::SetPlacement(DisplayPlacement p) {
  attachPoint = static_cast<std::int16_t>(GetDisplayAttachPoint(p.displayId));
  position = Vec4(p.position[0], p.position[1], p.position[2], 0.0f);
  // Degrees become radians and percent becomes a factor: 90 gives about 1.571, and a scale of 150
  // gives 1.5.
  rotation = Vec4(p.rotation[0] * kDegrees, p.rotation[1] * kDegrees, p.rotation[2] * kDegrees, 0.0f);
  scale = Vec4(p.scale[0] * 0.01f, p.scale[1] * 0.01f, p.scale[2] * 0.01f, 0.0f);
  BuildLocal();
}

void DisplayModelRecord::BuildLocal() {
  Mat44 s, r;
  Mat44SetScaling(s, scale);
  Mat44SetRotationXYZ(r, rotation);
  Mat44Multiply(local, s, r);
}

void DisplayModelRecord::UpdateWorld(const CCharacter& character) {
  Mat44 b;
  if (!character.GetAttachPointMatrix(attachPoint, &b)) Mat44SetIdentity(b);
  Mat44 l = local;
  // The offset is added after scaling and rotation, so neither changes it; the attach point's axes
  // still turn it.
  l.r[3].x += position.x;
  l.r[3].y += position.y;
  l.r[3].z += position.z;
  // The bone's own scale must not reach the shown model.
  for (int i = 0; i < 3; ++i) {
    Vec4 row = b.r[i];
    Vec3Normalize(row, row);
    b.r[i] = Vec4(row.x, row.y, row.z, b.r[i].w);
  }
  Mat44Multiply(world, l, b);
}

void DisplayModelRecord::Draw(int outline) const {
  if (!shown || !model) return;
  Mat44 view, projection;
  GetSceneViewMatrix(view);
  GetSceneProjectionMatrix(projection);
  ModelObject::DrawArgs a;
  a.view = &view;
  a.projection = &projection;
  a.world = &world;
  if (outline == 1)
    model->DrawOutline(a);
  else
    model->Draw(a);
}
