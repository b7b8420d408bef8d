// The pad brain: recorded button frames through the action rules into
// character commands, the stick against the view, the lock-on point switch,
// struggling, the input lockout and the modes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "chara/brain/brain.h"
#include "chara/character.h"
#include "chara/pad_actions.h"
#include "core/heap.h"
#include "core/region.h"
#include "gamedata/pad_layer.h"
#include "gamedata/system_record.h"
#include "graphics/camera/camera_manager.h"
#include "input/input.h"
#include "input/mouse.h"
#include "input/mouse_view.h"
#include "platform/input/scripted_input.h"
#include "sound/party_call_timers.h"
#include "stage/cast_list.h"
#include "stage/quest_state.h"
#include "stage/stage_hooks.h"

namespace {

constexpr ButtonMask kSq = kButtonSquare, kTri = kButtonTriangle, kCir = kButtonCircle, kX = kButtonCross;
constexpr ButtonMask kL1 = kButtonL1, kR1 = kButtonR1;
constexpr float kPi = 3.14159265f;

// The memory regions characters take their blocks from.
bool MemoryReady() {
  static const bool ready = CMemory::HeapReady() || (CMemory::HeapInit() && MemoryInit());
  return ready;
}

// A character that notes the commands it is given. Attacks 0 and 1 can be
// refused to let the later rules run.
class PadTestCharacter : public CCharacter {
 public:
  bool RequestAttack(int input) override {
    log.push_back("atk" + std::to_string(input));
    return !(refuseBasic && (input == 0 || input == 1));
  }
  bool RequestJump() override { return Note("jump"); }
  bool RequestStateEight() override { return Note("eight"); }
  bool RequestStateNine() override { return Note("nine"); }
  bool RequestBitOne() override { return Note("bit1"); }
  bool RequestStateTen(int sub) override { return Note("ten" + std::to_string(sub)); }
  bool ReleaseLockOn() override {
    work_.lockOnTarget = nullptr;
    return Note("unlock");
  }
  bool LockOn(CCharacter* target) override {
    work_.lockOnTarget = target;
    return Note("lock");
  }
  void RequestMove(const Vec4& d) override {
    moves.push_back(d);
    log.push_back("move");
  }
  bool Struggle() override {
    ++struggles;
    return true;
  }
  bool PlayVoice(int kind, int priority, int) override { return Note("voice" + std::to_string(kind * 100 + priority)); }
  bool IsInState(int s, int sub) const override { return state == s && (sub == -1 || subState == sub); }
  bool IsMainMotionEnding() const override { return ending; }
  bool CanStartPairSpecial() const override { return pairReady; }
  float GetGauge(int part) const override { return part == 0 ? hp : CCharacter::GetGauge(part); }
  void SetActionIndex(int i) { lastActionIndex_ = i; }
  void Hold(bool on) {
    if (on)
      SetStatusBit(4);
    else
      statusBits_[0] &= ~(1u << 4);
  }
  bool Note(const std::string& s) {
    log.push_back(s);
    return true;
  }

  std::vector<std::string> log;
  std::vector<Vec4> moves;
  int struggles = 0;
  int state = 0, subState = 0;
  bool ending = false, pairReady = true, refuseBasic = false;
  float hp = 100.0f;
};

// Recorded frames of held buttons turned into the pad words and hold
// counts the decoders read (a button's count is 1 on the frame it goes
// down), then through the rules.
class PadRules : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(MemoryReady());
    ResetSystemRecordDefaults(false);
    ResetPartyCallTimers();
    chara.Init();
    chara.SetKind(0);
  }
  void TearDown() override {
    ResetSystemRecordDefaults(false);
    ResetPartyCallTimers();
  }

  // One frame with these buttons held; the commands it gave.
  std::string Frame(ButtonMask held) {
    PadActionWords w;
    w.held = held;
    w.pressed = held & ~previous_;
    w.released = previous_ & ~held;
    for (int b = 0; b < 16; ++b) counts_[b] = (held >> b & 1u) ? counts_[b] + 1 : 0;
    previous_ = held;
    PadActionFrame f;
    f.pressed = DecodePadAction(w);
    f.released = DecodePadRelease(w);
    f.held = DecodePadHold(w, Counts, &f.heldFrames);
    f.lockActive = chara.GetLockOn(nullptr, nullptr);
    f.online = online;
    f.inputLockout = lockout;
    chara.log.clear();
    ApplyPadActions(chara, memory, f, camera);
    FinishPadActions(memory, f.held, false);
    std::string out;
    for (const std::string& s : chara.log) out += (out.empty() ? "" : " ") + s;
    return out;
  }
  // A fresh pad: nothing held before, no hold remembered.
  void Restart() {
    memory = PadActionMemory{};
    previous_ = 0;
    for (std::int32_t& c : counts_) c = 0;
  }
  // The commands of each frame, "-" for none.
  std::string Run(const std::vector<ButtonMask>& frames) {
    std::string out;
    for (ButtonMask h : frames) {
      const std::string c = Frame(h);
      out += (out.empty() ? "" : "|") + (c.empty() ? "-" : c);
    }
    return out;
  }
  static std::int32_t Counts(ButtonMask mask) {
    std::int32_t best = 0x7FFFFFFF;
    for (int b = 0; b < 16; ++b)
      if ((mask >> b & 1u) && counts_[b] < best) best = counts_[b];
    return best == 0x7FFFFFFF ? 0 : best;
  }

  PadTestCharacter chara;
  PadActionMemory memory;
  CameraManager* camera = nullptr;
  bool online = false;
  std::int32_t lockout = 0;
  ButtonMask previous_ = 0;
  static inline std::int32_t counts_[16] = {};
};

TEST_F(PadRules, RecordedButtonFramesGiveTheirCommands) {
  const struct {
    const char* what;
    std::vector<ButtonMask> frames;
    const char* commands;
  } cases[] = {
      {"square tapped", {kSq, 0}, "atk0|atk24"},
      {"square held: the held attack from its fourth frame",
       {kSq, kSq, kSq, kSq, kSq, 0},
       "atk0|-|-|atk10|atk10|atk24"},
      {"triangle tapped and held", {kTri, kTri, kTri, kTri, 0}, "atk1|-|-|atk11|atk25"},
      {"circle", {kCir, 0}, "atk23|-"},
      {"cross jumps", {kX, kX, 0}, "jump|-|-"},
      {"L1 with square: special, held, released",
       {kL1, kL1 | kSq, kL1 | kSq, kL1 | kSq, kL1 | kSq, kL1},
       "-|atk22|-|-|atk43|atk42"},
      {"L1+square to square alone reports the pair released", {kL1, kL1 | kSq, kSq}, "-|atk22|atk42"},
      {"R1 with the face buttons: the skill slots",
       {kR1, kR1 | kSq, kR1, kR1 | kTri, kR1, kR1 | kCir, kR1, kR1 | kX},
       "ten0|atk17|ten0|atk18|ten0|atk19|ten0|atk20"},
      {"L1 with triangle, circle, cross", {kL1, kL1 | kTri, kL1, kL1 | kCir, kL1, kL1 | kX}, "-|eight|-|bit1|-|nine"},
      // The pair is the support call (no gauge answers here); the square's
      // hold ends, which counts as its release.
      {"triangle pressed while square is held", {kSq, kSq | kTri, 0}, "atk0|atk24|-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    EXPECT_EQ(Run(c.frames), c.commands);
  }
}

TEST_F(PadRules, ARefusedBasicAttackLetsTheLaterRulesRun) {
  // Square held, then triangle instead: the press of triangle is refused and
  // the release of square answers in the same frame.
  EXPECT_EQ(Run({kSq, kSq}), "atk0|-");
  chara.refuseBasic = true;
  EXPECT_EQ(Frame(kTri), "atk1 atk24");
  // Accepted, the press ends the list.
  Restart();
  chara.refuseBasic = false;
  EXPECT_EQ(Run({kSq, kTri}), "atk0|atk1");
}

TEST_F(PadRules, AHoldCountsAgainFromEachNewAction) {
  EXPECT_EQ(Run({kSq, kSq, kSq, kSq}), "atk0|-|-|atk10");
  // The character starts another action: the hold starts over.
  chara.SetActionIndex(7);
  EXPECT_EQ(Run({kSq, kSq, kSq, kSq}), "-|-|-|atk10");
}

TEST_F(PadRules, GuardSequenceFollowsR1AndTheCharactersState) {
  // Held R1 asks for the guard until the character is in it.
  EXPECT_EQ(Frame(kR1), "ten0");
  chara.state = 10;
  chara.subState = 0;
  EXPECT_EQ(Frame(kR1), "") << "starting, motion not ended";
  chara.ending = true;
  EXPECT_EQ(Frame(kR1), "ten1");
  chara.subState = 1;
  chara.ending = false;
  EXPECT_EQ(Frame(kR1), "");
  EXPECT_EQ(Frame(0), "ten2") << "R1 let go while guarding";
  // Knocked into (6, 49) with R1 still held: nothing until that motion
  // ends, then the guard resumes.
  chara.state = 6;
  chara.subState = 49;
  EXPECT_EQ(Frame(kR1), "");
  chara.ending = true;
  EXPECT_EQ(Frame(kR1), "ten1");
  // Released as the knock-back ends: the guard ends.
  EXPECT_EQ(Frame(0), "ten2");
}

TEST_F(PadRules, L1RecentresLocksAfterNineFramesAndReleases) {
  CameraManager manager;
  camera = &manager;
  // Tapped with no lock: the back camera recentres.
  EXPECT_EQ(Run({kL1, 0}), "-|-");
  EXPECT_TRUE(manager.BackCamera().IsRecenterRequested());

  // Held with an enemy ahead: the lock comes once held 9 frames past the
  // press, and its own release keeps it.
  StageCharacterHooks hooks;
  hooks.filterCharacter = [](CCast* c) -> CCast* { return FilterCharacterCast(c); };
  SetStageCharacterHooks(hooks);
  ASSERT_TRUE(InitCastLists(8, 8));
  PadTestCharacter enemy;
  enemy.Init();
  enemy.SetKind(kCastEnemy);
  enemy.SetPosition(Vec4(0, 0, 500, 0));
  RegisterLiveCast(&enemy);
  MakeDrawCopy();
  std::vector<ButtonMask> held(10, kL1);
  held.push_back(0);
  EXPECT_EQ(Run(held), "-|-|-|-|-|-|-|-|-|lock|-");
  CCast* target = nullptr;
  EXPECT_TRUE(chara.GetLockOn(&target, nullptr));
  EXPECT_EQ(target, &enemy);
  // Tapped again: released.
  EXPECT_EQ(Run({kL1, 0}), "-|unlock");
  EXPECT_FALSE(chara.GetLockOn(nullptr, nullptr));
  ReleaseCastLists();
  SetStageCharacterHooks(StageCharacterHooks{});
}

TEST_F(PadRules, ReassignedButtonsAndRefusals) {
  // Circle made the first basic attack: pressed, held and released it is
  // that attack; square without an assignment does nothing.
  SetButtonCommand(2, 0);
  SetButtonCommand(0, -1);
  EXPECT_EQ(Run({kCir, kCir, kCir, kCir, 0, kSq, 0}), "atk0|-|-|atk10|atk24|-|-");

  // The input lockout refuses actions 17 to 19; attacks go on.
  ResetSystemRecordDefaults(false);
  Restart();
  lockout = 5;
  EXPECT_EQ(Run({kL1, kL1 | kTri, kL1, kL1 | kCir, kL1, kL1 | kX, 0, kSq}), "-|-|-|-|-|-|-|atk0");
  lockout = 0;

  // Online, action 17 does nothing; a defeated or item-busy character does
  // not use 18 and 19; 19 needs the pair ready and none of states 6, 7, 11.
  Restart();
  online = true;
  EXPECT_EQ(Run({kL1, kL1 | kTri}), "-|-");
  online = false;
  Restart();
  chara.hp = 0.0f;
  EXPECT_EQ(Run({kL1, kL1 | kCir, kL1, kL1 | kX}), "-|-|-|-");
  chara.hp = 100.0f;
  Restart();
  chara.pairReady = false;
  EXPECT_EQ(Run({kL1, kL1 | kX}), "-|-");
  chara.pairReady = true;
  Restart();
  chara.state = 11;
  EXPECT_EQ(Run({kL1, kL1 | kX, kL1, kL1 | kCir}), "-|-|-|-");
}

TEST_F(PadRules, SupportCallsAnswerAfterTheirDelay) {
  // No gauge answers (no HUD): no voice and no delay.
  EXPECT_EQ(Run({kSq, kSq | kTri}), "atk0|atk24");
  EXPECT_FALSE(IsSupportCallDue(0));
  // A started delay answers 90 frames on and is then ended.
  StartSupportCallDelay(1);
  for (int i = 0; i < 89; ++i) FinishPadActions(memory, -1, false);
  EXPECT_FALSE(IsSupportCallDue(1));
  UpdateSupportCallDelays();
  EXPECT_TRUE(IsSupportCallDue(1));
  FinishPadActions(memory, -1, false);
  EXPECT_FALSE(IsSupportCallDue(1)) << "answered and ended";
  // The idle clock runs only with nothing used.
  ResetIdleVoiceTimer();
  FinishPadActions(memory, -1, false);
  FinishPadActions(memory, -1, false);
  EXPECT_EQ(GetIdleVoiceTimer(), 2);
  FinishPadActions(memory, -1, true);
  EXPECT_EQ(GetIdleVoiceTimer(), 0);
  FinishPadActions(memory, 0, false);
  EXPECT_EQ(GetIdleVoiceTimer(), 0);
}

// Points of a target given as a table: position, part id (-1: none), and
// the part gauges by id.
class TablePoints final : public TargetPointQuery {
 public:
  struct Point {
    Vec4 position;
    std::int32_t part = -1;
    bool present = true;
  };
  std::vector<Point> points;
  std::vector<std::pair<std::int32_t, float>> gauges;

  int Count() const override { return static_cast<int>(points.size()); }
  bool Point(int k, Vec4& out) const override {
    if (!points[k].present) return false;
    out = points[k].position;
    return true;
  }
  bool PartId(int k, std::int32_t* id) const override {
    if (points[k].part < 0) return false;
    *id = points[k].part;
    return true;
  }
  float PartGauge(std::int32_t id, bool* found) const override {
    for (const auto& g : gauges)
      if (g.first == id) {
        *found = true;
        return g.second;
      }
    *found = false;
    return 0.0f;
  }
};

TEST(PadTargetPoints, AFlickPicksThePointThatWay) {
  // Seen from (0, 100, 1000) looking along -z at the head: arms left and
  // right, a tail below.
  TablePoints t;
  t.points = {{Vec4(0, 150, 0, 0)}, {Vec4(-80, 100, 0, 0)}, {Vec4(80, 100, 0, 0)}, {Vec4(0, 20, 0, 0)}};
  const Vec4 eye(0, 100, 1000, 0);
  const struct {
    Vec4 stick;
    int from, to;
  } cases[] = {
      {Vec4(1, 0, 0, 0), 0, 2},    // right
      {Vec4(-1, 0, 0, 0), 0, 1},   // left
      {Vec4(0, 1, 0, 0), 0, 3},    // down (the stick's y grows downward)
      {Vec4(0, -1, 0, 0), 3, 0},   // up from the tail
      {Vec4(0, -1, 0, 0), 0, -1},  // nothing above the head
      {Vec4(1, 0, 0, 0), 2, -1},   // nothing right of the right arm
  };
  for (const auto& c : cases)
    EXPECT_EQ(PickTargetPoint(t, c.from, eye, c.stick), c.to) << c.from << " stick " << c.stick.x << "," << c.stick.y;
}

TEST(PadTargetPoints, TheScreenIsThatOfTheViewNotTheWorld) {
  // The same body turned so that the camera looks along +x: the target's
  // -z side is on the screen's left.
  TablePoints t;
  t.points = {{Vec4(0, 150, 0, 0)}, {Vec4(0, 100, -80, 0)}, {Vec4(0, 100, 80, 0)}};
  const Vec4 eye(-1000, 100, 0, 0);
  EXPECT_EQ(PickTargetPoint(t, 0, eye, Vec4(1, 0, 0, 0)), 2);
  EXPECT_EQ(PickTargetPoint(t, 0, eye, Vec4(-1, 0, 0, 0)), 1);
}

TEST(PadTargetPoints, TiesBrokenPartsAndMissingPoints) {
  const Vec4 eye(0, 100, 1000, 0);
  TablePoints t;
  // Two points exactly alike to the right: the first after the lock wins.
  t.points = {{Vec4(0, 100, 0, 0)}, {Vec4(80, 100, 0, 0)}, {Vec4(80, 100, 0, 0)}};
  EXPECT_EQ(PickTargetPoint(t, 0, eye, Vec4(1, 0, 0, 0)), 1);
  // From point 2 the point on top of it has no direction on screen.
  EXPECT_EQ(PickTargetPoint(t, 2, eye, Vec4(1, 0, 0, 0)), -1);

  // One point: nothing to switch to.
  TablePoints one;
  one.points = {{Vec4(0, 100, 0, 0)}};
  EXPECT_EQ(PickTargetPoint(one, 0, eye, Vec4(1, 0, 0, 0)), -1);

  // A broken part's point is skipped, and so is a point without its id that
  // follows it (the id carries over); a point with no position is skipped;
  // an id that names no part counts as live.
  TablePoints parts;
  parts.points = {{Vec4(0, 100, 0, 0)},
                  {Vec4(50, 100, 0, 0), 7},
                  {Vec4(60, 100, 0, 0)},
                  {Vec4(70, 100, 0, 0), 9, false},
                  {Vec4(200, 100, 0, 0), 42}};
  parts.gauges = {{7, 0.0f}, {9, 10.0f}};
  EXPECT_EQ(PickTargetPoint(parts, 0, eye, Vec4(1, 0, 0, 0)), 4);
  parts.gauges = {{7, 5.0f}, {9, 10.0f}};
  EXPECT_EQ(PickTargetPoint(parts, 0, eye, Vec4(1, 0, 0, 0)), 1);
}

// A pad brain that counts its lock-on switches instead of making them.
class CountingPadBrain : public CBrainPad {
 public:
  void SwitchTargetPoint(const Vec4*) override { ++switches; }
  int switches = 0;
};

// The brain on a character with the real pad layer behind it.
class PadBrain : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(MemoryReady());
    ResetSystemRecordDefaults(false);
    ResetPartyCallTimers();
    OverridePointerView(&window_);
    InputInit();
    MouseInit();
    ResetPadLayer();
    SetOnlineFlag(false);
    CBrainPad::ClearRightStickLatch();
    chara.Init();
    chara.SetKind(0);
    brain.Init();
    chara.SetBrain(&brain);
    brain.SetOwner(&chara);
  }
  void TearDown() override {
    ResetPadLayer();
    InputShutdown();
    OverridePointerView(nullptr);
    ResetSystemRecordDefaults(false);
  }
  void Pad(std::int16_t lx, std::int16_t ly, std::int16_t rx = 0, std::int16_t ry = 0, std::uint16_t buttons = 0) {
    PadDeviceState s;
    s.thumbLX = lx;
    s.thumbLY = ly;
    s.thumbRX = rx;
    s.thumbRY = ry;
    s.buttons = buttons;
    s.packet = ++packet_;
    in_->ConnectPad(s);
  }
  void Step() {
    PollFrameInput(1.0f);
    UpdatePadLayer();
    chara.log.clear();
    chara.moves.clear();
    brain.Update(1.0f);
  }
  // The yaw of the last move.
  float MoveYaw() const { return std::atan2(chara.moves.back().x, chara.moves.back().z); }

  const PointerView window_{};
  ScopedScriptedInput in_;
  PadTestCharacter chara;
  CountingPadBrain brain;
  std::uint32_t packet_ = 0;
};

float Wrap(float a) { return std::remainder(a, 2.0f * kPi); }

TEST_F(PadBrain, TheStickWalksAgainstTheViewOfTheCamera) {
  CameraManager manager;
  brain.SetCameraManager(&manager);
  CCamera& back = manager.BackCamera();
  manager.SwitchMode(kCameraBack, false);
  // The back camera looks along +x: pushing forward walks along +x.
  back.SetEye(Vec4(-500, 100, 0, 1));
  back.SetTarget(Vec4(0, 100, 0, 1));
  Pad(0, 32767);
  Step();
  ASSERT_EQ(chara.moves.size(), 1u);
  EXPECT_NEAR(Wrap(MoveYaw() - kPi / 2), 0.0f, 1e-3f);
  // The back camera turns: the stick follows it the next frame.
  back.SetEye(Vec4(0, 100, -500, 1));
  Step();
  EXPECT_NEAR(Wrap(MoveYaw()), 0.0f, 1e-3f);

  // A rail camera keeps the yaw of the moment the stick was pushed.
  manager.SwitchMode(kCameraRail, false);
  CCamera& rail = manager.RailCamera();
  rail.SetEye(Vec4(0, 100, 500, 1));
  rail.SetTarget(Vec4(0, 100, 0, 1));
  Step();
  EXPECT_NEAR(Wrap(MoveYaw()), 0.0f, 1e-3f) << "held on, the old view";
  Pad(0, 0);
  Step();
  EXPECT_TRUE(chara.moves.empty());
  Pad(0, 32767);
  Step();
  EXPECT_NEAR(Wrap(MoveYaw() - kPi), 0.0f, 1e-3f) << "pushed anew, the rail camera's view";

  // Without a camera manager the world's axes: forward is +z, right is -x.
  brain.SetCameraManager(nullptr);
  Pad(32767, 0);
  Step();
  EXPECT_NEAR(chara.moves.back().x, -1.0f, 1e-3f);
}

TEST_F(PadBrain, ModeOnePassesTheStickAndBlocksMoves) {
  brain.SetMode(kPadNoCameraTurn);
  EXPECT_TRUE(brain.BlocksMove());
  Pad(32767, 0);
  Step();
  ASSERT_EQ(chara.moves.size(), 1u);
  EXPECT_GT(chara.moves[0].x, 0.9f) << "the stick vector itself";
  brain.SetMode(kPadNormal);
  EXPECT_FALSE(brain.BlocksMove());
  // Modes 4, 5 and 7 ignore the pad.
  for (PadBrainMode m : {kPadIgnored, kPadIdle, kPadMenuOpen}) {
    brain.SetMode(m);
    Step();
    EXPECT_TRUE(chara.moves.empty()) << m;
  }
}

TEST_F(PadBrain, LockoutAfterResetAndRemoteBrains) {
  brain.Reset();
  EXPECT_EQ(brain.GetInputLockout(), 150);
  // L1 + triangle during the lockout: refused; square still attacks.
  Pad(0, 0, 0, 0, kPadLeftShoulder);
  Step();
  Pad(0, 0, 0, 0, kPadLeftShoulder | kPadY);
  Step();
  EXPECT_TRUE(chara.log.empty());
  Pad(0, 0, 0, 0, kPadX);
  Step();
  EXPECT_EQ(chara.log, std::vector<std::string>{"atk0"});
  Pad(0, 0);
  for (int i = 0; i < 150; ++i) Step();
  EXPECT_EQ(brain.GetInputLockout(), 0);
  Pad(0, 0, 0, 0, kPadLeftShoulder);
  Step();
  Pad(0, 0, 0, 0, kPadLeftShoulder | kPadY);
  Step();
  EXPECT_EQ(chara.log, std::vector<std::string>{"eight"});

  // A remote brain still counts down but reads nothing.
  brain.Reset();
  brain.SetRemote(1);
  Pad(32767, 0);
  Step();
  EXPECT_TRUE(chara.moves.empty());
  EXPECT_EQ(brain.GetInputLockout(), 149);
  // Without an owner nothing at all.
  brain.SetOwner(nullptr);
  Step();
  EXPECT_EQ(brain.GetInputLockout(), 149);
}

TEST_F(PadBrain, HeldCharactersStruggle) {
  chara.Hold(true);
  brain.UpdateMode();
  EXPECT_EQ(brain.GetMode(), kPadStruggle);
  // The right stick held one way: one struggle, not one a frame.
  for (int i = 0; i < 5; ++i) {
    Pad(0, 0, 32767, 0);
    Step();
  }
  EXPECT_EQ(chara.struggles, 1);
  // Let go and pushed the same way again: a new push.
  Pad(0, 0);
  Step();
  Pad(0, 0, 32767, 0);
  Step();
  EXPECT_EQ(chara.struggles, 2);
  // The left stick turned a full circle in 45-degree steps: every step
  // turns past the 0.9 dot.
  chara.struggles = 0;
  for (int i = 0; i < 8; ++i) {
    const float a = i * kPi / 4;
    Pad(static_cast<std::int16_t>(32767 * std::sin(a)), static_cast<std::int16_t>(32767 * std::cos(a)));
    Step();
  }
  EXPECT_EQ(chara.struggles, 8);
  // A face button and a direction in one frame: two.
  chara.struggles = 0;
  Pad(0, 0, 0, 0, kPadA | kPadDpadUp);
  Step();
  EXPECT_EQ(chara.struggles, 2);
  // Let go: back to normal control.
  chara.Hold(false);
  brain.UpdateMode();
  EXPECT_EQ(brain.GetMode(), kPadNormal);
  brain.SetMode(kPadConstrained);
  chara.Hold(true);
  brain.UpdateMode();
  EXPECT_EQ(brain.GetMode(), kPadConstrained) << "only normal control turns to struggling";
}

TEST_F(PadBrain, ConstrainedModeMovesOnlyOnAFirmStick) {
  brain.SetMode(kPadConstrained);
  Pad(8900, -8900);  // outside the dead zone, below 0.3 each way
  Step();
  EXPECT_TRUE(chara.moves.empty());
  Pad(0, 32767);
  Step();
  ASSERT_EQ(chara.moves.size(), 1u);
  EXPECT_NEAR(chara.moves[0].z, 1.0f, 1e-3f);
  Pad(32767, 0, 0, 0, kPadX);
  Step();
  EXPECT_EQ(chara.log, std::vector<std::string>{"move"}) << "no buttons in this mode";
}

TEST_F(PadBrain, OneTargetPointSwitchPerFlick) {
  // Without a lock the right stick switches nothing.
  Pad(0, 0, 32767, 0);
  Step();
  EXPECT_EQ(brain.switches, 0);
  Pad(0, 0);
  Step();
  PadTestCharacter enemy;
  enemy.Init();
  enemy.SetKind(kCastEnemy);
  chara.SetLockOnTarget(&enemy, 0);
  // Held out for several frames: one switch. Eased back to just above 0.2:
  // still the same flick. Back inside, then out again: the next switch.
  const struct {
    std::int16_t rx;
    int switches;
  } frames[] = {{32767, 1}, {32767, 1}, {32767, 1}, {9000, 1}, {3000, 1}, {0, 1}, {-32767, 2}, {-32767, 2}};
  for (const auto& f : frames) {
    Pad(0, 0, f.rx, 0);
    Step();
    EXPECT_EQ(brain.switches, f.switches) << f.rx;
  }
}

}  // namespace
