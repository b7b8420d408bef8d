#pragma once
// Shared pieces of the camera tests: a scripted character (the characters'
// test double), a fake stage of flat walls, floors and ceilings behind the
// collision hooks, the pad driven through the input layer and the pad layer,
// and a fixed frame step.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "chara/character.h"
#include "core/heap.h"
#include "core/region.h"
#include "core/timer.h"
#include "gamedata/pad_layer.h"
#include "gamedata/system_record.h"
#include "graphics/camera/camera_world.h"
#include "input/input.h"
#include "input/mouse.h"
#include "input/mouse_view.h"
#include "platform/input/scripted_input.h"
#include "stage/cast_list.h"

// A character whose answers the test sets.
class ScriptedCharacter : public CCharacter {
 public:
  ScriptedCharacter(float x, float y, float z, int kind = 0) {
    position_ = Vec4(x, y, z, 1);
    home_ = position_;
    kind_ = kind;
  }
  void Place(float x, float y, float z) { position_ = Vec4(x, y, z, 1); }
  void PlaceHome(float x, float y, float z) { home_ = Vec4(x, y, z, 1); }
  void Turn(float yaw) { rotation_.y = yaw; }
  void SetScaleY(float s) { scale_.y = s; }

  float GetHitPoints() const override { return static_cast<float>(hitPoints); }
  int GetClassWord() const override { return classWord; }
  bool IsInState(int s, int sub) const override { return s == state && (sub == -1 || sub == subState); }
  bool GetLockOn(CCast** target, int* point) const override {
    if (!lockTarget) return false;
    *target = lockTarget;
    *point = lockPoint;
    return true;
  }
  void GetTargetPoint(int index, Vec4& out) const override {
    out = *GetPosition();
    out.y += 100.0f * static_cast<float>(index);  // point i stands 100 i above the feet
  }
  bool GetPointGaugeKey(int index, std::uint32_t* key) const override {
    if (index != 1 || !partGauge) return false;
    *key = 0x1234;
    return true;
  }
  int FindGauge(std::uint32_t key) const override { return key == 0x1234 && partGauge ? 1 : -1; }
  float GetGauge(int index) const override { return index == 1 && partGauge ? *partGauge : 0.0f; }
  void PublishLockTarget(const Vec4& point, std::uint32_t key) override {
    published = point;
    publishedKey = key;
  }
  int FindJoint(const char* name) const override { return std::string(name) == "head" ? 3 : -1; }
  void GetJointMatrix(Mat44& out, int joint) const override {
    if (joint != 3) return;
    Mat44SetIdentity(out);
    out.r[3] = Vec4(position_.x, position_.y + 150.0f, position_.z, 1);
  }
  float GetMainMotionFrame() const override { return motionFrame; }
  bool IsMainMotionEnding() const override { return motionEnded; }

  int hitPoints = 100;
  int classWord = 0;
  int state = 0, subState = 0;
  CCast* lockTarget = nullptr;
  int lockPoint = 0;
  std::optional<float> partGauge;
  Vec4 published{0, 0, 0, 0};
  std::uint32_t publishedKey = 0;
  float motionFrame = 0;
  bool motionEnded = false;
};

// Flat stage pieces: a wall is the plane z = wallZ (when set), the ground the
// plane y = groundY, the ceiling the plane y = ceilingY. A ray hits a plane
// when it crosses it.
struct FakeStage {
  std::optional<float> wallZ, groundY, ceilingY;
  int wallSweeps = 0;

  static FakeStage*& Current() {
    static FakeStage* current = nullptr;
    return current;
  }
  static bool Cross(float a, float b, float plane, float& t) {
    if ((a - plane) * (b - plane) > 0 || a == b) return false;
    t = (plane - a) / (b - a);
    return true;
  }
  static Vec4 At(const Vec4& from, const Vec4& to, float t) {
    return Vec4(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t, from.z + (to.z - from.z) * t, 1);
  }
  static std::uint32_t Wall(CCasts*, const Vec4& from, const Vec4& to, std::uint32_t, Vec4& hit) {
    FakeStage* s = Current();
    ++s->wallSweeps;
    float t;
    if (!s->wallZ || !Cross(from.z, to.z, *s->wallZ, t)) return 0;
    hit = At(from, to, t);
    return kSweepHitWall;
  }
  static std::uint32_t Ceiling(CCasts*, const Vec4& from, const Vec4& to, Vec4& hit) {
    FakeStage* s = Current();
    float t;
    if (!s->ceilingY || !Cross(from.y, to.y, *s->ceilingY, t)) return 0;
    hit = At(from, to, t);
    return kSweepHitCeiling;
  }
  static std::uint32_t Ground(CCasts*, const Vec4& from, const Vec4& to, Vec4& hit) {
    FakeStage* s = Current();
    float t;
    if (!s->groundY || !Cross(from.y, to.y, *s->groundY, t)) return 0;
    hit = At(from, to, t);
    return kSweepHitGround;
  }
  static float Height(const Vec4&) {
    FakeStage* s = Current();
    return s->groundY ? *s->groundY : -3.4028235e38f;
  }
};

// The stage object the cameras are handed; the fake answers every sweep.
inline CCasts* FakeStageObject() { return GetCastList(0); }

class CameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static const bool memory = CMemory::HeapReady() || (CMemory::HeapInit() && MemoryInit());
    ASSERT_TRUE(memory);
    SelectFrameRate(0);
    SetFrameStep(1.0f);
    savedCollision_ = GetCameraCollisionHooks();
    savedChara_ = GetCameraCharaHooks();
    FakeStage::Current() = &stage;
    CameraCollisionHooks fake;
    fake.sweepWall = FakeStage::Wall;
    fake.sweepCeiling = FakeStage::Ceiling;
    fake.sweepGround = FakeStage::Ground;
    fake.groundHeight = FakeStage::Height;
    SetCameraCollisionHooks(fake);
    const PointerView window960;
    OverridePointerView(&window960);
    InputInit();
    MouseInit();
    ResetPadLayer();
    SetCameraSpeed(1);
    SetCameraInvertX(0);
    SetCameraInvertY(0);
    GetCastList(1)->Clear();
  }
  void TearDown() override {
    GetCastList(1)->Clear();
    ResetPadLayer();
    InputShutdown();
    OverridePointerView(nullptr);
    SetCameraCollisionHooks(savedCollision_);
    SetCameraCharaHooks(savedChara_);
    FakeStage::Current() = nullptr;
    SetFrameStep(1.0f);
    SelectFrameRate(1);
  }

  // One frame of pad input: the input poll, then the pad layer's fill.
  void Pad(int16_t rightX, int16_t rightY, uint16_t buttons = 0, int16_t leftX = 0, int16_t leftY = 0) {
    PadDeviceState pad;
    pad.thumbRX = rightX;
    pad.thumbRY = rightY;
    pad.thumbLX = leftX;
    pad.thumbLY = leftY;
    pad.buttons = buttons;
    in->ConnectPad(pad);
    PollFrameInput(1.0f);
    UpdatePadLayer();
  }
  // The right stick as the cameras read it (0 when it is idle).
  static Vec4 RightStickNow() {
    Vec4 v(0, 0, 0, 0);
    if (!GetRightStick(&v, 0.25f)) v = Vec4(0, 0, 0, 0);
    return v;
  }

  FakeStage stage;
  ScopedScriptedInput in;

 private:
  CameraCollisionHooks savedCollision_;
  CameraCharaHooks savedChara_;
};
