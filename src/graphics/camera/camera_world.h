#pragma once
// What the cameras need from the game above the drawing layer: the stage
// objects they follow, the stage's sweeps, the characters' questions, the pad
// and the camera options, the UI's layout camera. The drawing layer does not
// know those subsystems; each fills its own hook set from its registration
// function. A hook left unset answers the plain default written beside it
// (no object, no hit, no input), so the cameras run before the game exists.
#include <cstdint>

#include "core/math.h"

class CCamera;
// A stage object (a cast member), owned by the stage; the cameras only hold
// pointers to it and ask the hooks about it.
class CCast;
// The stage's cast container whose sweep queries the cameras use; null: no
// collision.
class CCasts;

// Hit flags of the sweeps.
inline constexpr std::uint32_t kSweepHitGround = 0x10000000;
inline constexpr std::uint32_t kSweepHitWall = 0x20000000;
inline constexpr std::uint32_t kSweepHitCeiling = 0x40000000;
// The wall mask every camera sweep uses.
inline constexpr std::uint32_t kCameraWallMask = 0x20800000;

// The stage objects and the stage flow (filled by the stage).
struct CameraCastHooks {
  // Position, rotation (Euler, y = yaw), scale and home position; default
  // (0, 0, 0, 1), (0, 0, 0, 0), (1, 1, 1, 0), (0, 0, 0, 1).
  void (*position)(const CCast* cast, Vec4& out) = nullptr;
  void (*rotation)(const CCast* cast, Vec4& out) = nullptr;
  void (*scale)(const CCast* cast, Vec4& out) = nullptr;
  void (*homePosition)(const CCast* cast, Vec4& out) = nullptr;
  int (*kind)(const CCast* cast) = nullptr;          // default 0
  float (*bodyHeight)(const CCast* cast) = nullptr;  // default 160
  // Cast list n: its count and entry i (null outside 0..count-1); default empty.
  int (*listCount)(int list) = nullptr;
  CCast* (*listEntry)(int list, int index) = nullptr;
  // The end of a camera stream hands the stage back its full update.
  void (*resumeQuestTimer)() = nullptr;
  void (*setFocusCharacter)(CCast* cast) = nullptr;
  void (*setStageUpdateMode)(int mode) = nullptr;
};

// Rays (radius 0) from `from` to `to` against the stage of `stage`; the
// result is the hit flag (0: nothing hit) with the first hit point in `hit`.
// Default: nothing is hit, no ground (-3.4028235e38).
struct CameraCollisionHooks {
  std::uint32_t (*sweepWall)(CCasts* stage, const Vec4& from, const Vec4& to, std::uint32_t mask, Vec4& hit) = nullptr;
  std::uint32_t (*sweepCeiling)(CCasts* stage, const Vec4& from, const Vec4& to, Vec4& hit) = nullptr;
  std::uint32_t (*sweepGround)(CCasts* stage, const Vec4& from, const Vec4& to, Vec4& hit) = nullptr;
  float (*groundHeight)(const Vec4& position) = nullptr;
};

// The characters' questions about a cast (filled by the characters). A cast
// that is no character answers the defaults.
struct CameraCharaHooks {
  bool (*isCharacter)(const CCast* cast) = nullptr;  // default false
  int (*hitPoints)(const CCast* cast) = nullptr;     // default 0
  int (*classWord)(const CCast* cast) = nullptr;     // default 0
  bool (*isInState)(const CCast* cast, int state, int subState) = nullptr;
  // True while the character holds a lock-on, with its target and point.
  bool (*getLockOn)(const CCast* cast, CCast** target, int* point) = nullptr;
  void (*targetPoint)(const CCast* cast, int index, Vec4& out) = nullptr;  // default the position
  bool (*pointGaugeKey)(const CCast* cast, int index, std::uint32_t* key) = nullptr;
  int (*findGauge)(const CCast* cast, std::uint32_t key) = nullptr;  // default -1
  float (*gauge)(const CCast* cast, int index) = nullptr;
  void (*publishLockTarget)(const CCast* cast, const Vec4& point, std::uint32_t gaugeKey) = nullptr;
  int (*findJoint)(const CCast* cast, const char* name) = nullptr;  // default -1
  void (*jointMatrix)(const CCast* cast, Mat44& out, int joint) = nullptr;
  float (*mainMotionFrame)(const CCast* cast) = nullptr;
  bool (*isMainMotionEnding)(const CCast* cast) = nullptr;  // default true
  // Position and rotation of the character's scene placement.
  void (*scenePlacement)(const CCast* cast, Vec4& position, Vec4& rotation) = nullptr;
  // Living enemies within the radius of the point; flag: one of class 1.
  int (*countEnemiesNear)(const Vec4& point, float radius, bool* classOne) = nullptr;
  bool (*hasEnemyManager)() = nullptr;
  // The member the view camera looks at.
  void (*resetViewedMember)() = nullptr;
  void (*selectViewedMember)(int direction) = nullptr;
  void (*viewedMemberPoint)(Vec4& out) = nullptr;
  void (*viewedMemberPosition)(Vec4& out) = nullptr;
  void (*viewedMemberFocus)(Vec4& out) = nullptr;
  void (*setViewPointFlag)(int flag) = nullptr;
};

// Pad and camera options (filled by the game data layer).
struct CameraInputHooks {
  bool (*rightStick)(Vec4* out, float threshold) = nullptr;  // default idle
  void (*stickVector)(Vec4* out, int stick) = nullptr;
  std::uint32_t (*padHold)() = nullptr;
  std::uint32_t (*rawPadTrigger)() = nullptr;
  // The raw stick of the input layer with its 0..255 dead zone.
  bool (*readStick)(Vec4* out, int stick, int deadZone) = nullptr;
  int (*invertX)() = nullptr;
  int (*invertY)() = nullptr;
  int (*cameraSpeed)() = nullptr;  // default 1
  void (*setViewModeFlag)() = nullptr;
  void (*clearViewModeFlag)() = nullptr;
};

void SetCameraCastHooks(const CameraCastHooks& hooks);
void SetCameraCollisionHooks(const CameraCollisionHooks& hooks);
void SetCameraCharaHooks(const CameraCharaHooks& hooks);
void SetCameraInputHooks(const CameraInputHooks& hooks);
const CameraCastHooks& GetCameraCastHooks();
const CameraCollisionHooks& GetCameraCollisionHooks();
const CameraCharaHooks& GetCameraCharaHooks();
const CameraInputHooks& GetCameraInputHooks();
// The UI's layout camera (filled by the UI); null without it.
void SetLayoutCameraSource(CCamera* (*source)());

// The cameras' questions, answered through the hooks with their defaults.
namespace camworld {
Vec4 Position(const CCast* c);
Vec4 Rotation(const CCast* c);
Vec4 Scale(const CCast* c);
Vec4 HomePosition(const CCast* c);
int Kind(const CCast* c);
float BodyHeight(const CCast* c);
inline float HalfBodyHeight(const CCast* c) { return BodyHeight(c) * 0.5f; }
int ListCount(int list);
CCast* ListEntry(int list, int index);

std::uint32_t SweepWall(CCasts* stage, const Vec4& from, const Vec4& to, std::uint32_t mask, Vec4& hit);
std::uint32_t SweepCeiling(CCasts* stage, const Vec4& from, const Vec4& to, Vec4& hit);
std::uint32_t SweepGround(CCasts* stage, const Vec4& from, const Vec4& to, Vec4& hit);
float GroundHeight(const Vec4& position);

bool IsCharacter(const CCast* c);
int HitPoints(const CCast* c);
int ClassWord(const CCast* c);
bool IsInState(const CCast* c, int state, int subState);
bool GetLockOn(const CCast* c, CCast** target, int* point);
Vec4 TargetPoint(const CCast* c, int index);
bool PointGaugeKey(const CCast* c, int index, std::uint32_t* key);
int FindGauge(const CCast* c, std::uint32_t key);
float Gauge(const CCast* c, int index);
void PublishLockTarget(const CCast* c, const Vec4& point, std::uint32_t key);
int FindJoint(const CCast* c, const char* name);
void JointMatrix(const CCast* c, Mat44& out, int joint);
float MainMotionFrame(const CCast* c);
bool IsMainMotionEnding(const CCast* c);
void ScenePlacement(const CCast* c, Vec4& position, Vec4& rotation);
int CountEnemiesNear(const Vec4& point, float radius, bool* classOne);
bool HasEnemyManager();
void ResetViewedMember();
void SelectViewedMember(int direction);
Vec4 ViewedMemberPoint();
Vec4 ViewedMemberPosition();
Vec4 ViewedMemberFocus();
void SetViewPointFlag(int flag);

bool RightStick(Vec4* out, float threshold);
void StickVector(Vec4* out, int stick);
std::uint32_t PadHold();
std::uint32_t RawPadTrigger();
bool ReadStick(Vec4* out, int stick, int deadZone);
int InvertX();
int InvertY();
int CameraSpeed();
void SetViewModeFlag();
void ClearViewModeFlag();

void ResumeQuestTimer();
void SetFocusCharacter(CCast* c);
void SetStageUpdateMode(int mode);
CCamera* LayoutCamera();
}  // namespace camworld
