/*
 * Passes each question the cameras ask about the game to function pointers that other subsystems
 * register, and gives a fixed answer when a pointer is null. The four hook sets and the layout
 * camera source are globals, and the camworld functions test them again on each call, so hooks
 * registered late take effect at the next question. Questions about a character pass through
 * IsCharacter first, which keeps null casts and other stage objects away from those hooks.
 */
#include "graphics/camera/camera_world.h"

namespace {
CameraCastHooks g_cast;
CameraCollisionHooks g_collision;
CameraCharaHooks g_chara;
CameraInputHooks g_input;
CCamera* (*g_layoutCamera)() = nullptr;
}  // namespace

// Copies the whole set, so a field left null in it also clears the hook registered before. To
// change one hook, copy the current set from the getter, edit that copy and register it.
void SetCameraCastHooks(const CameraCastHooks& hooks) { g_cast = hooks; }
void SetCameraCollisionHooks(const CameraCollisionHooks& hooks) { g_collision = hooks; }
void SetCameraCharaHooks(const CameraCharaHooks& hooks) { g_chara = hooks; }
void SetCameraInputHooks(const CameraInputHooks& hooks) { g_input = hooks; }
const CameraCastHooks& GetCameraCastHooks() { return g_cast; }
const CameraCollisionHooks& GetCameraCollisionHooks() { return g_collision; }
const CameraCharaHooks& GetCameraCharaHooks() { return g_chara; }
const CameraInputHooks& GetCameraInputHooks() { return g_input; }
void SetLayoutCameraSource(CCamera* (*source)()) { g_layoutCamera = source; }

namespace camworld {

// The default is stored before the hook runs, so a hook that writes nothing still yields the
// origin with w = 1. The other vector questions work the same way.
Vec4 Position(const CCast* c) {
  Vec4 v(0, 0, 0, 1);
  if (c && g_cast.position) g_cast.position(c, v);
  return v;
}
Vec4 Rotation(const CCast* c) {
  Vec4 v(0, 0, 0, 0);
  if (c && g_cast.rotation) g_cast.rotation(c, v);
  return v;
}
Vec4 Scale(const CCast* c) {
  Vec4 v(1, 1, 1, 0);
  if (c && g_cast.scale) g_cast.scale(c, v);
  return v;
}
Vec4 HomePosition(const CCast* c) {
  Vec4 v(0, 0, 0, 1);
  if (c && g_cast.homePosition) g_cast.homePosition(c, v);
  return v;
}
int Kind(const CCast* c) { return c && g_cast.kind ? g_cast.kind(c) : 0; }
// The default of 160 makes HalfBodyHeight answer 80 for a null cast.
float BodyHeight(const CCast* c) { return c && g_cast.bodyHeight ? g_cast.bodyHeight(c) : 160.0f; }
int ListCount(int list) { return g_cast.listCount ? g_cast.listCount(list) : 0; }
CCast* ListEntry(int list, int index) { return g_cast.listEntry ? g_cast.listEntry(list, index) : nullptr; }

// Without a hook, hit keeps whatever the caller had in it, so test the result for 0 before reading
// the point. The ceiling and ground sweeps behave alike.
std::uint32_t SweepWall(CCasts* stage, const Vec4& from, const Vec4& to, std::uint32_t mask, Vec4& hit) {
  return g_collision.sweepWall ? g_collision.sweepWall(stage, from, to, mask, hit) : 0;
}
std::uint32_t SweepCeiling(CCasts* stage, const Vec4& from, const Vec4& to, Vec4& hit) {
  return g_collision.sweepCeiling ? g_collision.sweepCeiling(stage, from, to, hit) : 0;
}
std::uint32_t SweepGround(CCasts* stage, const Vec4& from, const Vec4& to, Vec4& hit) {
  return g_collision.sweepGround ? g_collision.sweepGround(stage, from, to, hit) : 0;
}
// The default is the lowest finite float, so no finite height lies below it. Adding a small offset
// such as 100 does not change it at float precision.
float GroundHeight(const Vec4& position) {
  return g_collision.groundHeight ? g_collision.groundHeight(position) : -3.4028235e38f;
}

// Gate for the character questions below: while this hook is unset they give their defaults, even
// if their own hooks are filled.
bool IsCharacter(const CCast* c) { return c && g_chara.isCharacter && g_chara.isCharacter(c); }
int HitPoints(const CCast* c) { return IsCharacter(c) && g_chara.hitPoints ? g_chara.hitPoints(c) : 0; }
int ClassWord(const CCast* c) { return IsCharacter(c) && g_chara.classWord ? g_chara.classWord(c) : 0; }
bool IsInState(const CCast* c, int state, int subState) {
  return IsCharacter(c) && g_chara.isInState && g_chara.isInState(c, state, subState);
}
// When the gate or the hook is missing, target and point are not written; they hold a value only
// if the caller set one.
bool GetLockOn(const CCast* c, CCast** target, int* point) {
  return IsCharacter(c) && g_chara.getLockOn && g_chara.getLockOn(c, target, point);
}
// Starts from the cast's position, so an object that is no character can still be aimed at; the
// index then has no effect.
Vec4 TargetPoint(const CCast* c, int index) {
  Vec4 v = Position(c);
  if (IsCharacter(c) && g_chara.targetPoint) g_chara.targetPoint(c, index, v);
  return v;
}
bool PointGaugeKey(const CCast* c, int index, std::uint32_t* key) {
  return IsCharacter(c) && g_chara.pointGaugeKey && g_chara.pointGaugeKey(c, index, key);
}
// Gauge hands its index on unchecked, so compare this result with -1 before using it there.
int FindGauge(const CCast* c, std::uint32_t key) {
  return IsCharacter(c) && g_chara.findGauge ? g_chara.findGauge(c, key) : -1;
}
float Gauge(const CCast* c, int index) { return IsCharacter(c) && g_chara.gauge ? g_chara.gauge(c, index) : 0.0f; }
void PublishLockTarget(const CCast* c, const Vec4& point, std::uint32_t key) {
  if (IsCharacter(c) && g_chara.publishLockTarget) g_chara.publishLockTarget(c, point, key);
}
int FindJoint(const CCast* c, const char* name) {
  return IsCharacter(c) && g_chara.findJoint ? g_chara.findJoint(c, name) : -1;
}
// A negative joint, as FindJoint gives for no match, leaves out as it was. Callers therefore fill
// the matrix first, as CFpsCamera::Update does with the identity.
void JointMatrix(const CCast* c, Mat44& out, int joint) {
  if (joint >= 0 && IsCharacter(c) && g_chara.jointMatrix) g_chara.jointMatrix(c, out, joint);
}
float MainMotionFrame(const CCast* c) {
  return IsCharacter(c) && g_chara.mainMotionFrame ? g_chara.mainMotionFrame(c) : 0.0f;
}
// The default is true, unlike the other yes-or-no questions, so code waiting for a motion to end
// does not wait forever on a cast without one.
bool IsMainMotionEnding(const CCast* c) {
  return !IsCharacter(c) || !g_chara.isMainMotionEnding || g_chara.isMainMotionEnding(c);
}
void ScenePlacement(const CCast* c, Vec4& position, Vec4& rotation) {
  position = Position(c);
  rotation = Rotation(c);
  if (IsCharacter(c) && g_chara.scenePlacement) g_chara.scenePlacement(c, position, rotation);
}
// The flag is cleared before the hook check, so it never keeps an old value; classOne may be null
// here and goes to the hook as given.
int CountEnemiesNear(const Vec4& point, float radius, bool* classOne) {
  if (classOne) *classOne = false;
  return g_chara.countEnemiesNear ? g_chara.countEnemiesNear(point, radius, classOne) : 0;
}
bool HasEnemyManager() { return g_chara.hasEnemyManager && g_chara.hasEnemyManager(); }
void ResetViewedMember() {
  if (g_chara.resetViewedMember) g_chara.resetViewedMember();
}
void SelectViewedMember(int direction) {
  if (g_chara.selectViewedMember) g_chara.selectViewedMember(direction);
}
Vec4 ViewedMemberPoint() {
  Vec4 v(0, 0, 0, 1);
  if (g_chara.viewedMemberPoint) g_chara.viewedMemberPoint(v);
  return v;
}
Vec4 ViewedMemberPosition() {
  Vec4 v(0, 0, 0, 1);
  if (g_chara.viewedMemberPosition) g_chara.viewedMemberPosition(v);
  return v;
}
Vec4 ViewedMemberFocus() {
  Vec4 v(0, 0, 0, 1);
  if (g_chara.viewedMemberFocus) g_chara.viewedMemberFocus(v);
  return v;
}
void SetViewPointFlag(int flag) {
  if (g_chara.setViewPointFlag) g_chara.setViewPointFlag(flag);
}

bool RightStick(Vec4* out, float threshold) { return g_input.rightStick && g_input.rightStick(out, threshold); }
// Without a hook, only x and y of sticks 0 and 1 are zeroed. z and w, and the whole vector for
// another stick number, stay as the caller left them.
void StickVector(Vec4* out, int stick) {
  if (g_input.stickVector) {
    g_input.stickVector(out, stick);
  } else if (stick == 0 || stick == 1) {
    out->x = out->y = 0.0f;
  }
}
std::uint32_t PadHold() { return g_input.padHold ? g_input.padHold() : 0; }
std::uint32_t RawPadTrigger() { return g_input.rawPadTrigger ? g_input.rawPadTrigger() : 0; }
bool ReadStick(Vec4* out, int stick, int deadZone) {
  return g_input.readStick && g_input.readStick(out, stick, deadZone);
}
int InvertX() { return g_input.invertX ? g_input.invertX() : 0; }
int InvertY() { return g_input.invertY ? g_input.invertY() : 0; }
int CameraSpeed() { return g_input.cameraSpeed ? g_input.cameraSpeed() : 1; }
void SetViewModeFlag() {
  if (g_input.setViewModeFlag) g_input.setViewModeFlag();
}
void ClearViewModeFlag() {
  if (g_input.clearViewModeFlag) g_input.clearViewModeFlag();
}

void ResumeQuestTimer() {
  if (g_cast.resumeQuestTimer) g_cast.resumeQuestTimer();
}
void SetFocusCharacter(CCast* c) {
  if (g_cast.setFocusCharacter) g_cast.setFocusCharacter(c);
}
void SetStageUpdateMode(int mode) {
  if (g_cast.setStageUpdateMode) g_cast.setStageUpdateMode(mode);
}
// Asks the source on each call and keeps no pointer, so the answer follows whatever the UI
// currently returns.
CCamera* LayoutCamera() { return g_layoutCamera ? g_layoutCamera() : nullptr; }

}  // namespace camworld
