/*
 * Connects the camera and the effects to the stage without letting them call it directly. Small
 * adapters read a cast's placement, walk the cast lists and sweep the stage's collision;
 * RegisterStageModule puts their addresses into two hook structs and hands these over, so the
 * adapters run later, whenever the camera or an effect calls through a hook. They keep no state of
 * their own.
 */
#include "stage/stage_module.h"

#include "graphics/camera/camera_world.h"
#include "graphics/cvo3_ctrl.h"
#include "stage/cast_list.h"
#include "stage/event_ctrl.h"
#include "stage/field_ctrl.h"
#include "stage/quest_flow.h"
#include "stage/quest_state.h"
#include "stage/field_collision.h"

namespace {
void Position(const CCast* c, Vec4& out) { out = *c->GetPosition(); }
void Rotation(const CCast* c, Vec4& out) { out = *c->GetRotation(); }
void Scale(const CCast* c, Vec4& out) { out = *c->GetScale(); }
void Home(const CCast* c, Vec4& out) { out = *c->GetHomePosition(); }
int Kind(const CCast* c) { return c->GetKind(); }
float BodyHeight(const CCast* c) { return c->GetBodyHeight(); }
// Unlike the getters above, which need a valid cast, this one accepts null and then leaves `out`
// untouched, so the caller's matrix keeps whatever it held.
void NodeMatrix(const CCast* c, int model, int node, Mat44& out) {
  if (c) c->GetModelNodeMatrix(out, model, node);
}
// A list that does not exist counts as empty, so a loop bounded by this count never reaches
// ListEntry.
int ListCount(int list) {
  const CCastCtrl* l = GetCastList(list);
  return l ? l->GetListCount() : 0;
}
CCast* ListEntry(int list, int index) {
  const CCastCtrl* l = GetCastList(list);
  return l ? l->GetEntry(index) : nullptr;
}

// Camera sweeps are rays that ignore no cast, against the stage and the
// gimmicks whose collision data is marked for the camera.
SweepQuery Ray(const Vec4& from, const Vec4& to) {
  SweepQuery q;
  InitSweepQuery(&q);
  SetSweepQuery(&q, from, to, nullptr, 0.0f, 0, 1, 0, 0.0f);
  return q;
}
constexpr bool kWithGimmicks = true, kCameraOnly = true;
std::uint32_t Wall(CCasts*, const Vec4& from, const Vec4& to, std::uint32_t mask, Vec4& hit) {
  return StageWallSweep(Ray(from, to), &hit, nullptr, nullptr, mask, kWithGimmicks, kCameraOnly);
}
std::uint32_t Ceiling(CCasts*, const Vec4& from, const Vec4& to, Vec4& hit) {
  // Without a field controller the answer is 0, the same as no hit, and `hit` is not written.
  const CFieldCtrl* field = GetFieldCtrl();
  return field ? field->FieldCeilingSweep(Ray(from, to), &hit, nullptr, kWithGimmicks, kCameraOnly) : 0;
}
std::uint32_t Ground(CCasts*, const Vec4& from, const Vec4& to, Vec4& hit) {
  // The sweep is given a place for the surface normal, but the camera's hook has no parameter for
  // it, so it ends here.
  Vec4 normal;
  return StageSweepAgainstStage(Ray(from, to), &hit, &normal, nullptr, kWithGimmicks, kCameraOnly);
}
float GroundHeight(const Vec4& position) {
  return StageQueryGroundHeight(position, nullptr, kWithGimmicks, kCameraOnly);
}
}  // namespace

void RegisterStageModule() {
  // The phases and the exchange read the running event, the defeat counts
  // and the sync records of the event manager.
  RegisterEventQueries();
  SetEffectNodeMatrixSource(NodeMatrix);
  CameraCastHooks cast;
  cast.position = Position;
  cast.rotation = Rotation;
  cast.scale = Scale;
  cast.homePosition = Home;
  cast.kind = Kind;
  cast.bodyHeight = BodyHeight;
  cast.listCount = ListCount;
  cast.listEntry = ListEntry;
  cast.resumeQuestTimer = ResumeQuestTimer;
  cast.setFocusCharacter = SetFocusCharacter;
  cast.setStageUpdateMode = SetStageUpdateMode;
  SetCameraCastHooks(cast);
  CameraCollisionHooks collision;
  collision.sweepWall = Wall;
  collision.sweepCeiling = Ceiling;
  collision.sweepGround = Ground;
  collision.groundHeight = GroundHeight;
  SetCameraCollisionHooks(collision);
}
