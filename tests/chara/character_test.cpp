// The character's lifecycle and frame update: what each lifecycle step leaves
// behind, the order of the per-frame steps, the character's own time step and
// the movement sources that make up one frame's displacement.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "chara/character.h"
#include "core/heap.h"
#include "core/region.h"
#include "core/timer.h"
#include "stage/slow_motion.h"

namespace {

// The attack pool and the damage record of a character come from the memory
// regions.
bool MemoryReady() {
  // Evaluated once per process. A heap that is already up is taken as it is, and MemoryInit is
  // then not called; otherwise both steps have to succeed.
  static const bool ready = CMemory::HeapReady() || (CMemory::HeapInit() && MemoryInit());
  return ready;
}

// A character that records each per-frame step it is asked to run.
class RecordingCharacter : public CCharacter {
 public:
  std::vector<std::string> steps;

  // The model slots live in this object's buffer: give them back first.
  ~RecordingCharacter() override { ReleaseModels(); }

  // Gives the cast one model slot per body slot, so that it can spawn.
  void GiveModelSlots() {
    const std::int32_t variants[3] = {0, 0, 1};
    // The 16 spare bytes leave room for moving the start up to the next 16-byte boundary, a shift
    // of at most 15.
    buffer_.resize(ModelBufferSize(3, variants) + 16);
    // Rounds the address up to a multiple of 16: 0x1009 + 15 = 0x1018, and clearing the low four
    // bits gives 0x1010. An address that is already aligned stays the same.
    auto* base = reinterpret_cast<std::uint8_t*>((reinterpret_cast<std::uintptr_t>(buffer_.data()) + 15) &
                                                 ~std::uintptr_t{15});
    CreateModelSlots(3, base, 0, variants);
  }
  void SetStatus(int n) { SetStatusBit(n); }
  void ClearStatuses() { statusBits_[0] = statusBits_[1] = 0; }
  void SetSlowDown(float timer, float factor) {
    work_.slowDownTimer = timer;
    work_.slowDownFactor = factor;
  }
  void LockOnTo(CCast* target) {
    work_.lockOnTarget = target;
    work_.lockOnPoint = 0;
  }
  float GetImpulseDecay() const { return work_.impulseDecay; }
  float GetFadeDistance() const { return work_.fadeDistance; }
  int GetQueued(int i) const { return i == 0 ? work_.queuedAttack1 : work_.queuedAttack2; }
  float GetReach() const { return work_.reach; }
  float GetStickAngle(int i) const { return work_.stickAngles[i]; }
  float GetPoiseScale() const { return work_.poiseScale; }
  int GetPlacementWord() const { return work_.placementWord; }
  int GetJumpCount() const { return work_.jumpCount; }
  int GetSubframeMode() const { return subframeMode_; }
  int GetDisplayedSlot() const { return work_.displayedModelSlot; }
  int GetRequestedSlot() const { return work_.requestedModelSlot; }
  int GetReactionKind() const { return receivedHits_.reactionKind; }
  float GetCarryTimer() const { return work_.carryTimer; }
  // The entries are copied into the image, so the caller's array need not outlive the call. Each
  // call replaces the whole image, so a move list and a hidden list cannot be set together.
  void SetMoveWindowEntries(const ActionMoveEntry* entries, int count) {
    SetListImage(kActionMoveList, entries, count);
  }
  void SetHiddenEntries(const ActionHiddenEntry* entries, int count) {
    SetListImage(kActionHiddenList, entries, count);
  }
  void SetHitPoints(float hp) { parts_[0].current.Set(hp); }
  void SetUndying(int on) { work_.undying = on; }

  // This override and those below only log their name and do not call the base class. The frame
  // tests therefore see what Update itself does, such as the time step and the displacement,
  // without the work of these steps.
  void UpdateTimers() override { steps.push_back("UpdateTimers"); }
  void UpdateStatusEffects() override { steps.push_back("UpdateStatusEffects"); }
  void ApplyPendingDamage() override { steps.push_back("ApplyPendingDamage"); }
  void Think() override { steps.push_back("Think"); }
  void UpdateGauges() override { steps.push_back("UpdateGauges"); }
  void UpdateTurning(float) override { steps.push_back("UpdateTurning"); }
  void IntegrateVelocity() override { steps.push_back("IntegrateVelocity"); }
  void UpdateLockOn() override { steps.push_back("UpdateLockOn"); }
  void UpdateMotionEffects() override { steps.push_back("UpdateMotionEffects"); }
  void UpdateMotionEvents() override { steps.push_back("UpdateMotionEvents"); }
  void ClearExtraMove() override { steps.push_back("ClearExtraMove"); }
  void UpdateLocomotion() override { steps.push_back("UpdateLocomotion"); }
  void UpdateState() override { steps.push_back("UpdateState"); }
  void AddSkillGauge(float) override { steps.push_back("AddSkillGauge"); }
  void UpdateFallSpeed() override { steps.push_back("UpdateFallSpeed"); }
  void RecoverFallOut() override { steps.push_back("RecoverFallOut"); }
  void AltUpdate() override { steps.push_back("AltUpdate"); }
  void UpdateHoldInputs() override { steps.push_back("UpdateHoldInputs"); }

 private:
  // A tiny character data image: one action record whose list points at the
  // entries copied behind it.
  template <class T>
  void SetListImage(int list, const T* entries, int count) {
    // Lays out one zeroed record with its entries directly behind it. Assigning can move the
    // memory, so a record pointer from an earlier call must not be used again; the call at the end
    // hands over the new one.
    image_.assign(sizeof(ActionEventRecord) + sizeof(T) * static_cast<std::size_t>(count), 0);
    auto* record = reinterpret_cast<ActionEventRecord*>(image_.data());
    record->dataFlag = 1;
    record->lists[list].count = count;
    // Counted from the start of the image, where the record lies, so the entries begin right after
    // the record's own size.
    record->lists[list].entries.offset = static_cast<std::uint32_t>(sizeof(ActionEventRecord));
    std::memcpy(image_.data() + sizeof(ActionEventRecord), entries, sizeof(T) * static_cast<std::size_t>(count));
    SetActionRecord(record, ActionImage{image_.data(), image_.size()});
  }

  // Holds the model slots. Members are destroyed after the destructor's body, so ReleaseModels
  // there still finds this memory intact.
  std::vector<std::uint8_t> buffer_;
  std::vector<std::uint8_t> image_;
};

// Owns the character and sets the global clock for the tests. With the frame step and both time
// scales at 1, Update(1.0f) runs a whole frame at full speed, which the plain numbers in the tests
// rely on.
class CharacterFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(MemoryReady());
    SetFrameStep(1.0f);
    SetTimeScale(1.0f);
    SetTimeScale2(1.0f);
    ResetSlowMotion();
    chara.GiveModelSlots();
    chara.Init();
  }
  // The second time scale is not reset here. The tests that change it set it back to 1 themselves,
  // and SetUp sets it again before the next test.
  void TearDown() override {
    SetFrameStep(1.0f);
    SetTimeScale(1.0f);
  }
  // The log is emptied after the spawn, so that only steps run by a later Update are compared.
  void Spawned() {
    chara.Spawn();
    chara.steps.clear();
  }
  // The displacement the update handed to the pending position.
  Vec4 MoveOfOneUpdate() {
    // Copied by value, because Update changes the position behind the pointer. The difference is
    // taken on the pending position, which shows the movement sources before anything else
    // resolves them.
    const Vec4 before = *chara.GetPendingPosition();
    chara.Update(1.0f);
    const Vec4 after = *chara.GetPendingPosition();
    return Vec4(after.x - before.x, after.y - before.y, after.z - before.z, 0.0f);
  }

  RecordingCharacter chara;
};

TEST_F(CharacterFrame, LifecycleStepsLeaveTheirDefaults) {
  // Never initialised, so it shows what the constructor alone leaves behind.
  RecordingCharacter fresh;
  struct Field {
    const char* name;
    float constructed, init, spawned, cleared;
  };
  // Turns every value into a float so that one table can hold them all. The order here, in names
  // and in expected must stay the same, since the three are matched by index only.
  auto read = [](RecordingCharacter& c) {
    return std::vector<float>{static_cast<float>(c.GetState()),
                              static_cast<float>(c.GetSpawnedFlag()),
                              static_cast<float>(c.GetShown()),
                              c.GetEffectiveStep(),
                              c.GetStageStep(),
                              static_cast<float>(c.GetActionNumber()),
                              static_cast<float>(c.GetLastActionIndex()),
                              static_cast<float>(c.GetStateEffect()),
                              static_cast<float>(c.GetKnockBackEffect()),
                              static_cast<float>(c.GetStatusEffect(9)),
                              c.GetFadeDistance(),
                              static_cast<float>(c.GetQueued(0)),
                              static_cast<float>(c.GetQueued(1)),
                              c.GetPoiseScale(),
                              static_cast<float>(c.GetPlacementWord()),
                              static_cast<float>(c.GetJumpCount()),
                              static_cast<float>(c.GetSubframeMode()),
                              static_cast<float>(c.GetDisplayedSlot()),
                              static_cast<float>(c.GetRequestedSlot()),
                              static_cast<float>(c.GetReactionKind()),
                              c.GetReach(),
                              c.GetStickAngle(19),
                              static_cast<float>(c.GetId()),
                              static_cast<float>(c.GetStance())};
  };
  const char* names[] = {"state",         "spawned",        "shown",          "effective step", "stage step",
                         "action number", "last action",    "state effect",   "knock-back fx",  "status fx 9",
                         "fade distance", "queued 1",       "queued 2",       "poise scale",    "placement",
                         "jump count",    "sub-frame mode", "displayed slot", "requested slot", "reaction kind",
                         "reach",         "stick angle",    "cast id",        "stance"};
  // Columns: after construction, Init, Spawn, ClearRuntimeState. A body
  // without an action table keeps its state words through the spawn.
  const std::vector<std::vector<float>> expected = {
      {0, -1, -1, -1},  {0, 0, 1, 0},     {0, 1, 1, 1},     {1, 1, 1, 1},     {1, 1, 1, 1},   {-1, -1, -1, -1},
      {-1, -1, -1, -1}, {-1, -1, -1, -1}, {-1, -1, -1, -1}, {-1, -1, -1, -1}, {0, 5, 5, 5},   {0, -1, -1, -1},
      {0, -1, -1, -1},  {0, 1, 1, 1},     {0, 1, 1, 1},     {0, 1, 1, 1},     {0, 1, 1, 1},   {0, -1, -1, -1},
      {0, -1, 2, 2},    {0, -1, 0, 0},    {0, 0, 0, 99999}, {0, 0, 0, -100},  {-1, 0, 0, -1}, {0, 0, 1, 1},
  };
  // Init, Spawn and ClearRuntimeState act on one character in turn, so each column builds on the
  // one before. The spawned flag goes 0, 1, 0, while the stance of 1 set by the spawn survives the
  // clearing.
  std::vector<std::vector<float>> seen(4);
  seen[0] = read(fresh);
  seen[1] = read(chara);
  chara.Spawn();
  seen[2] = read(chara);
  chara.ClearRuntimeState();
  seen[3] = read(chara);
  for (std::size_t f = 0; f < expected.size(); ++f)
    for (int col = 0; col < 4; ++col)
      EXPECT_FLOAT_EQ(seen[static_cast<std::size_t>(col)][f], expected[f][static_cast<std::size_t>(col)])
          << names[f] << " after step " << col;
}

TEST_F(CharacterFrame, SpawnTakesANewSerialAndNeverStartsDefeated) {
  chara.SetHitPoints(0.0f);
  // Peeking does not use the serial up: the spawn gets exactly this number and the counter then
  // stands one higher.
  const int next = PeekSpawnSerial();
  chara.Spawn();
  EXPECT_EQ(chara.GetSpawnSerial(), next);
  EXPECT_EQ(PeekSpawnSerial(), next + 1);
  EXPECT_EQ(chara.GetSpawnedFlag(), 1);
  // Parts refill to their maxima first; a body without maximum would then be
  // defeated at once, so it gets 10 hit points.
  EXPECT_FLOAT_EQ(chara.GetHitPoints(), 10.0f);
  EXPECT_EQ(chara.GetState(), -1) << "without an action table no state is entered";

  // A second spawn of the same character takes a new serial, so the number tells one stay on the
  // stage from another.
  chara.Despawn(0);
  chara.Spawn();
  EXPECT_EQ(chara.GetSpawnSerial(), next + 1);

  RecordingCharacter bare;
  bare.Init();
  bare.Spawn();
  EXPECT_EQ(bare.GetSpawnedFlag(), 0) << "a cast without model slots is not spawned";
}

TEST_F(CharacterFrame, ResetRefillsGaugesAndResetKeepGaugesDoesNot) {
  chara.ResetStats(0);
  // The base stats leave the part maxima to the body's data.
  chara.SetPartMaximum(0, 100.0f);
  chara.Spawn();
  // Below the maximum of 100, so that a refill would show: ResetKeepGauges must leave 40, and
  // Reset must bring back 100.
  chara.SetHitPoints(40.0f);
  chara.ResetKeepGauges();
  EXPECT_FLOAT_EQ(chara.GetHitPoints(), 40.0f);
  // Keeping the gauges does not keep the character on the stage; this reset clears the spawned
  // flag as well.
  EXPECT_EQ(chara.GetSpawnedFlag(), 0);
  chara.Reset();
  EXPECT_FLOAT_EQ(chara.GetHitPoints(), 100.0f);
}

TEST_F(CharacterFrame, DespawnStopsEffectsAndCallsBackOnce) {
  // Static, so that the lambda without captures can write to them. They outlive the test, so the
  // count is set to 0 again before use.
  static int calls = 0, lastArgument = 0;
  static std::intptr_t lastUser = 0;
  calls = 0;
  chara.SetDespawnCallback(
      [](std::intptr_t user, int argument) {
        ++calls;
        lastUser = user;
        lastArgument = argument;
      },
      77);
  chara.Despawn(5);
  EXPECT_EQ(calls, 0) << "not spawned: nothing";
  Spawned();
  // Any numbers other than -1 would do; the test needs them only to see both effects go back to
  // -1.
  chara.SetStatusEffect(3, 12345);
  chara.SetStateEffect(54321);
  chara.Despawn(5);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(lastUser, 77);
  EXPECT_EQ(lastArgument, 5);
  EXPECT_EQ(chara.GetSpawnedFlag(), 0);
  EXPECT_EQ(chara.GetStatusEffect(3), -1);
  EXPECT_EQ(chara.GetStateEffect(), -1);
}

TEST_F(CharacterFrame, SetShownChangesOnlyOnAChange) {
  EXPECT_EQ(chara.GetShown(), 1);
  chara.SetShown(0);
  EXPECT_EQ(chara.GetShown(), 0);
  chara.SetShown(0);
  EXPECT_EQ(chara.GetShown(), 0);
  chara.SetShown(1);
  EXPECT_EQ(chara.GetShown(), 1);
}

TEST_F(CharacterFrame, UpdateRunsItsStepsInOrder) {
  const std::vector<std::string> normal = {
      "UpdateTimers",        "UpdateStatusEffects", "ApplyPendingDamage", "Think",
      "UpdateGauges",        "UpdateTurning",       "IntegrateVelocity",  "UpdateLockOn",
      "UpdateMotionEffects", "UpdateMotionEvents",  "ClearExtraMove",     "UpdateLocomotion",
      "UpdateState",         "AddSkillGauge",       "UpdateFallSpeed",    "RecoverFallOut",
      "UpdateHoldInputs"};
  // A frozen character still takes damage, thinks and falls. Gauges, turning, lock-on, motion
  // effects and events, locomotion and the state are left out, and the remaining steps keep their
  // order.
  const std::vector<std::string> frozen = {"UpdateTimers",   "UpdateStatusEffects", "ApplyPendingDamage",
                                           "Think",          "IntegrateVelocity",   "UpdateFallSpeed",
                                           "RecoverFallOut", "UpdateHoldInputs"};

  chara.Update(1.0f);
  EXPECT_TRUE(chara.steps.empty()) << "not spawned: nothing runs";

  Spawned();
  chara.Update(1.0f);
  EXPECT_EQ(chara.steps, normal);

  for (int status : {2, 3}) {
    chara.steps.clear();
    // One status at a time, so that each of 2 and 3 is shown to freeze the character by itself.
    chara.ClearStatuses();
    chara.SetStatus(status);
    chara.Update(1.0f);
    EXPECT_EQ(chara.steps, frozen) << "status " << status;
    EXPECT_TRUE(chara.IsFrozen());
  }

  chara.ClearStatuses();
  chara.steps.clear();
  chara.SetAltUpdate(1);
  EXPECT_TRUE(IsCharacterAltUpdate(static_cast<CCast*>(&chara))) << "time scales leave it alone";
  chara.Update(1.0f);
  // The alternate update replaces the whole list of steps instead of being added to it.
  EXPECT_EQ(chara.steps, std::vector<std::string>{"AltUpdate"});
  chara.SetSpawned(0);
  chara.steps.clear();
  chara.Update(1.0f);
  EXPECT_EQ(chara.steps, std::vector<std::string>{"AltUpdate"}) << "the alternate update runs off the stage too";
  chara.SetAltUpdate(0);
  EXPECT_FALSE(IsCharacterAltUpdate(static_cast<CCast*>(&chara)));
}

TEST_F(CharacterFrame, EffectiveStepFollowsTheSlowDown) {
  Spawned();
  // The slowed part of the frame counts with the factor, the rest at full speed, and the sum is
  // multiplied by the stage step. The timer runs by the frame step, not the stage step, so it also
  // falls while the stage stands still. It keeps its overshoot: 0.4 - 1 = -0.6.
  const struct {
    const char* name;
    float stageStep, timer, factor, expected, timerAfter;
  } cases[] = {
      {"no slow-down", 1.0f, 0.0f, 0.5f, 1.0f, 0.0f},
      {"running", 1.0f, 5.0f, 0.5f, 0.5f, 4.0f},
      {"runs out exactly", 1.0f, 1.0f, 0.25f, 0.25f, 0.0f},
      // 0.4 of the frame slowed, 0.6 at full speed: 0.25 + 0.75 x 0.6.
      {"runs out mid-frame", 1.0f, 0.4f, 0.25f, 0.7f, -0.6f},
      {"stage at a standstill", 0.0f, 0.4f, 0.25f, 0.0f, -0.6f},
  };
  for (const auto& c : cases) {
    // With a frame step of 1, the time scale is the stage step itself.
    SetTimeScale(c.stageStep);
    chara.SetSlowDown(c.timer, c.factor);
    chara.Update(1.0f);
    EXPECT_NEAR(chara.GetEffectiveStep(), c.expected, 1e-5f) << c.name;
    EXPECT_NEAR(chara.GetSlowDownTimer(), c.timerAfter, 1e-5f) << c.name;
    EXPECT_FLOAT_EQ(chara.GetStageStep(), c.stageStep) << c.name;
    EXPECT_FALSE(std::isnan(chara.GetEffectiveStep())) << c.name;
  }
  SetTimeScale(1.0f);
  // The factor of 0 must have no effect once the timer is at 0; otherwise the step expected below
  // would be 0 instead of 0.5.
  chara.SetSlowDown(0.0f, 0.0f);
  SetTimeScale2(0.5f);
  chara.Update(1.0f);
  EXPECT_FLOAT_EQ(chara.GetEffectiveStep(), 0.5f) << "the second time scale multiplies the step";
  SetTimeScale2(1.0f);
}

TEST_F(CharacterFrame, KnockBackAndImpulseMoveAndDecay) {
  Spawned();
  chara.SetKnockBack(Vec4(10, 0, 0, 0), 0.5f);
  chara.SetImpulse(Vec4(0, 0, 4, 0), 0.75f);
  // The move uses the values from before the decay. The full 10 and 4 are travelled in this frame,
  // and only then do they shrink to 10 x 0.5 = 5 and 4 x 0.75 = 3.
  const Vec4 move = MoveOfOneUpdate();
  EXPECT_FLOAT_EQ(move.x, 10.0f);
  EXPECT_FLOAT_EQ(move.z, 4.0f);
  EXPECT_FLOAT_EQ(chara.GetKnockBack().x, 5.0f) << "x (1 - (1 - decay) x step)";
  EXPECT_FLOAT_EQ(chara.GetImpulse().z, 3.0f);

  // At half speed both move half as far and lose a quarter.
  SetTimeScale2(0.5f);
  chara.SetKnockBack(Vec4(10, 0, 0, 0), 0.5f);
  chara.SetImpulse(Vec4(0, 0, 4, 0), 0.75f);
  const Vec4 half = MoveOfOneUpdate();
  SetTimeScale2(1.0f);
  EXPECT_FLOAT_EQ(half.x, 5.0f);
  EXPECT_FLOAT_EQ(half.z, 2.0f);
  // The decay is weighted by the step: 10 x (1 - 0.5 x 0.5) = 7.5 for the knock-back and 4 x (1 -
  // 0.25 x 0.5) = 3.5 for the impulse.
  EXPECT_FLOAT_EQ(chara.GetKnockBack().x, 7.5f);
  EXPECT_FLOAT_EQ(chara.GetImpulse().z, 3.5f);

  // A push below the threshold no longer moves the character.
  chara.SetKnockBack(Vec4(0.05f, 0, 0, 0), 0.5f);
  chara.SetImpulse(Vec4(0, 0, 0.05f, 0), 0.5f);
  const Vec4 still = MoveOfOneUpdate();
  EXPECT_FLOAT_EQ(still.x, 0.0f);
  EXPECT_FLOAT_EQ(still.z, 0.0f);
  // The decay stops below the threshold too; with it, 0.025 would be left.
  EXPECT_FLOAT_EQ(chara.GetKnockBack().x, 0.05f);
}

TEST_F(CharacterFrame, MoveWindowsAddTheirMovesInTheirFrames) {
  Spawned();
  // An entry holds its first and last frame, a mode and a speed for each axis. Both frames belong
  // to the window, so frames 10 and 20 still move, and a last frame of -1 leaves the window open,
  // as frame 5000 shows. At 25 neither window applies.
  const ActionMoveEntry entries[] = {
      {10, 20, 1, 0, 0, 3},  // forward 3 while frame 10..20
      {30, -1, 1, 1, 0, 0},  // sideways 1 from frame 30 on
  };
  chara.SetMoveWindowEntries(entries, 2);
  const struct { float frame, x, z; } cases[] = {{5, 0, 0}, {10, 0, 3}, {20, 0, 3}, {25, 0, 0}, {5000, 1, 0}};
  for (const auto& c : cases) {
    chara.SetMainMotionFrames(c.frame, c.frame);
    const Vec4 m = MoveOfOneUpdate();
    EXPECT_NEAR(m.x, c.x, 1e-5f) << "frame " << c.frame;
    EXPECT_NEAR(m.z, c.z, 1e-5f) << "frame " << c.frame;
  }
  // The window move turns with the character.
  Vec4 r = *chara.GetRotation();
  // A quarter turn about the vertical axis carries the forward move (0, 0, 3) over to (3, 0, 0).
  r.y = 3.14159265f / 2;
  chara.SetRotation(r);
  chara.SetMainMotionFrames(15, 15);
  const Vec4 turned = MoveOfOneUpdate();
  EXPECT_NEAR(turned.x, 3.0f, 1e-4f);
  EXPECT_NEAR(turned.z, 0.0f, 1e-4f);
}

TEST_F(CharacterFrame, LockOnWindowSteersTowardTheTarget) {
  Spawned();
  CCast target;
  // Straight ahead along z but 50 higher, so that a direction that took in the height would show
  // up in the move's y.
  target.SetPosition(Vec4(0, 50, 100, 0));
  // Mode 2 steers toward the lock-on target. Its x is the speed along that direction, not a
  // sideways move as in mode 1.
  const ActionMoveEntry entries[] = {{0, 100, 2, 6, 0, 0}};
  chara.SetMoveWindowEntries(entries, 1);
  chara.SetMainMotionFrames(1, 1);

  EXPECT_FLOAT_EQ(MoveOfOneUpdate().z, 0.0f) << "no lock-on: no steering";
  chara.LockOnTo(&target);
  const Vec4 m = MoveOfOneUpdate();
  EXPECT_NEAR(m.z, 6.0f, 1e-4f) << "speed x of the entry, along the flat direction";
  EXPECT_NEAR(m.y, 0.0f, 1e-4f) << "|y| < 1 keeps the move flat";

  // With |x| < 1 the move velocity's speed is used and replaces the plain move.
  const ActionMoveEntry plain[] = {{0, 100, 2, 0, 0, 0}};
  chara.SetMoveWindowEntries(plain, 1);
  EXPECT_NEAR(MoveOfOneUpdate().z, 0.0f, 1e-4f) << "no move velocity: no speed";
}

TEST_F(CharacterFrame, CarryEndsWhenTheCarrierIsSpawnedAgain) {
  // Local to the test, so it is destroyed before the fixture's character. The carry has ended by
  // then, which leaves the character no pointer to it.
  RecordingCharacter carrier;
  carrier.GiveModelSlots();
  carrier.Init();
  carrier.Spawn();
  Spawned();
  chara.SetCarrier(&carrier, 30.0f);
  // A decay of 1.0 keeps the impulse at 5 through every update, so the last check can still expect
  // the full 5.
  chara.SetImpulse(Vec4(5, 0, 0, 0), 1.0f);
  EXPECT_FLOAT_EQ(MoveOfOneUpdate().x, 0.0f) << "carried: the own sources do not move it";
  EXPECT_EQ(chara.GetCarrier(), &carrier);

  // The carrier stays at the same address and is spawned again before the next update, so neither
  // its pointer nor its spawned flag gives the change away. The spawn serial does differ.
  carrier.Despawn(0);
  carrier.Spawn();
  // This update only notices the change and lets go of the carrier; the free move is checked on
  // the next one.
  MoveOfOneUpdate();
  EXPECT_EQ(chara.GetCarrier(), nullptr);
  EXPECT_FLOAT_EQ(chara.GetCarryTimer(), -1.0f);
  EXPECT_FLOAT_EQ(MoveOfOneUpdate().x, 5.0f) << "free again: the impulse moves it";
}

TEST_F(CharacterFrame, HiddenFrameWindowsHideTheCharacter) {
  Spawned();
  // The end frame lies outside the window, unlike in the move windows: 24.9 is hidden and 25 is
  // shown. A window with equal ends covers just that frame, so 12 hides but 12.5 does not, and an
  // end of -1 never closes.
  const ActionHiddenEntry entries[] = {{12, 12}, {20, 25}, {40, -1}};
  chara.SetHiddenEntries(entries, 3);
  const struct {
    float frame;
    int shown;
  } cases[] = {{11.5f, 1}, {12, 0}, {12.5f, 1}, {20, 0}, {24.9f, 0}, {25, 1}, {39, 1}, {40, 0}, {1e6f, 0}};
  for (const auto& c : cases) {
    chara.SetMainMotionFrames(c.frame, c.frame);
    chara.Slot9(0);
    EXPECT_EQ(chara.GetShown(), c.shown) << "frame " << c.frame;
    // Shown again by hand, so that a hidden frame does not carry over into the next case.
    chara.SetShown(1);
  }
}

TEST_F(CharacterFrame, MotionFrameBookkeepingFollowsTheWrapRule) {
  // The second number is the new frame. Under the default rule it is kept as it is, even though
  // the motion jumped back from 30 to 2.
  chara.SetMainMotionFrames(30, 2);
  chara.KeepMotionFrame();
  EXPECT_FLOAT_EQ(chara.GetPreviousMotionFrame(), 2.0f);
  chara.SetFrameWrapRule(1);
  chara.SetMainMotionFrames(30, 2);
  chara.KeepMotionFrame();
  EXPECT_FLOAT_EQ(chara.GetPreviousMotionFrame(), 1.0f) << "a restarted motion: one frame before the new one";
  // Moving forward from 3 to 4 is no restart, so rule 1 keeps the new frame unchanged here.
  chara.SetMainMotionFrames(3, 4);
  chara.KeepMotionFrame();
  EXPECT_FLOAT_EQ(chara.GetPreviousMotionFrame(), 4.0f);
}

TEST_F(CharacterFrame, TintFollowsTheStatuses) {
  Spawned();
  // Status -1 stands for none and expects the neutral tint with flag 0. Status 3 expects a
  // negative red value, while 0 and 5 expect the same positive one.
  const struct {
    int status;
    float r;
    std::uint8_t flag;
  } cases[] = {{-1, 1.0f, 0}, {0, 1.2f, 1}, {3, -1.2f, 1}, {5, 1.2f, 1}};
  for (const auto& c : cases) {
    // Status bits last from one update to the next, so without this a case would also carry the
    // statuses of the cases before it.
    chara.ClearStatuses();
    if (c.status >= 0) chara.SetStatus(c.status);
    chara.Update(1.0f);
    // Starts at a value that no case expects, so a GetTint that left the flag unwritten would fail
    // the check.
    std::uint8_t flag = 9;
    EXPECT_FLOAT_EQ(chara.GetTint(&flag).x, c.r) << "status " << c.status;
    EXPECT_EQ(flag, c.flag);
  }
}

}  // namespace
