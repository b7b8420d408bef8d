/*
 * Builds a tiny model and short motions in memory, hangs them on a real CCharacter and opens up
 * its inherited fields, so a test can put it in a chosen condition and read back what the state
 * machine does. The helper structs write a source description to bytes and load it; StateFixture
 * points the character tables at the results before it spawns the body. StateTestCharacter
 * replaces the sound, voice and query calls with recorders and preset answers. Its plain setters
 * write single words and run none of the character's own logic.
 */
#pragma once
// A character body with real models and motions for the state machine's
// tests: a body model on slot 2 and a part model on slot 4, 44 motion keys
// (key 1 is 4 frames long, the others 40), and an action table whose rows
// name their own key.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chara/chara_data.h"
#include "chara/character.h"
#include "core/heap.h"
#include "core/region.h"
#include "graphics/kmd/ckmd_base.h"
#include "graphics/kmd/ckmo.h"
#include "graphics/kmd/kmd_format.h"
#include "graphics/model_object.h"
#include "graphics/model_setup.h"
#include "lib/kmd_writer.h"

namespace chara_test {

// The static is set on the first call only, so a failed start is remembered and fails every later
// test too. When the heap is already up, neither init call is made.
inline bool MemoryReady() {
  static const bool ready = CMemory::HeapReady() || (CMemory::HeapInit() && MemoryInit());
  return ready;
}

// One triangle over a line of `count` nodes. All three vertices put their full weight, 255, on
// palette entry 0, which is node 0.
inline tools::KmdSource Chain(int count) {
  tools::KmdSource s;
  s.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  s.texCoords[0] = {{{0, 0}}, {{0, 0}}, {{0, 0}}};
  s.blendWeights = {{{255, 0, 0, 0}}, {{255, 0, 0, 0}}, {{255, 0, 0, 0}}};
  s.blendIndices = {{{0, 0, 0, 0}}, {{0, 0, 0, 0}}, {{0, 0, 0, 0}}};
  s.indices = {0, 1, 2};
  s.ranges = {{1, 0}};
  s.palettes = {{0}};
  tools::KmdMaterialSource m;
  m.name = "mt";
  m.shader = "TOON";
  m.layers = {{0, 0, 1, 1, 0, 0}};
  s.materials = {m};
  tools::KmdMeshSource mesh;
  // Material and palette are chosen before the triangles are drawn; each index 0 names the single
  // entry made above.
  mesh.words = {KmdDrawWord(kKmdDrawMaterial, 0), KmdDrawWord(kKmdDrawPalette, 0), KmdDrawWord(kKmdDrawTriangles, 0)};
  s.meshes = {mesh};
  // The last field names the node before: with count 2, n0 gets -1 (no parent) and n1 gets 0.
  for (int i = 0; i < count; ++i) s.nodes.push_back({"n" + std::to_string(i), Vec4(0, 0, 0, 1), i - 1});
  return s;
}

// The model is loaded from `bytes` itself, so the buffer is declared before `kmd` and is destroyed
// after it.
struct Model {
  Model() : bytes(tools::WriteKmd(Chain(2))) { loaded = kmd.LoadInPlace(bytes.data(), bytes.size(), "body") == 0; }
  Bytes bytes;
  CKmd_Toon kmd;
  bool loaded = false;
};

// A single track moves channel 0 from 0 to 1 over the whole length: 4 frames give keys (0, 0.0)
// and (4, 1.0). The track's bone, n0, is the first node made by Chain. The length must fit 16
// bits.
struct Motion {
  explicit Motion(int frames) {
    tools::KmoSource s;
    s.frameCount = static_cast<std::int16_t>(frames);
    tools::KmoTrackSource track;
    track.bone = "n0";
    track.channels[0] = {{0, 0.0f}, {static_cast<std::uint16_t>(frames), 1.0f}};
    s.tracks.push_back(track);
    bytes = tools::WriteKmo(s);
    loaded = kmo.LoadInPlace(bytes.data(), bytes.size(), "motion") == 0;
  }
  Bytes bytes;
  CKmo kmo;
  bool loaded = false;
};

// Action rows keep floats as raw bits in integer words. Bits(1.0f) is 0x3F800000, not 1, so a
// plain cast would store a different value.
inline std::int32_t Bits(float f) {
  std::int32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

// Rows of the test table: every row played below has a body motion whose key
// is its own number in motion list 0 (rows 0 to 43), start 0, end -1, speed 1
// and blend 5.
constexpr int kMotionKeys = 44;

class StateTestCharacter : public CCharacter {
 public:
  ~StateTestCharacter() override { ReleaseModels(); }
  // Recorded as one number: kind 2, priority 10, flag 1 gives 211.
  bool PlayVoice(int kind, int priority, int flag) override {
    voices.push_back(kind * 100 + priority + flag);
    return true;
  }
  void SetStance(int stance) override { CCharacter::SetStance(stance); }
  void SetStatus(int n) { SetStatusBit(n); }
  // Status 37 is bit 5 of word 1. Only the bit goes; the status timer keeps its value.
  void ClearStatus(int n) { statusBits_[n >> 5] &= ~(1u << (n & 31)); }
  void ClearStatuses() { statusBits_[0] = statusBits_[1] = 0; }
  float StatusTimer(int n) const { return statusTimers_[n]; }
  const StateMachineWords& Words() const { return sm_; }
  void SetActionNumberForFlags(int n) { actionNumber_ = n; }
  // The sound calls: cues played once or untracked, cues that took a slot
  // (each gets the next voice index), voice sets and captioned voices.
  int PlaySound3D(int cue, int, const Vec4*, const Vec4*) override {
    sounds.push_back(cue);
    return -1;
  }
  int PlaySound3DAlt(int cue, int, const Vec4*, const Vec4*) override {
    tracked.push_back(cue);
    return nextVoice++;
  }
  // Set 3 at priority 10 is recorded as 310.
  bool PlayVoiceOfSet(int set, int priority) override {
    voiceSets.push_back(set * 100 + priority);
    return true;
  }
  bool PlayVoiceWithCaption(int cue, int priority, const char*) override {
    captions.push_back(cue * 100 + priority);
    return true;
  }
  CCharacter* GetPartnerCharacter() const override { return partner; }
  FacialController* GetFacialController() const override { return face; }
  bool IsQueryFlagC() const override { return queryFlagC; }
  const void* RunningAttackEntry() const { return hitData_; }
  int QueuedAttack2() const { return work_.queuedAttack2; }
  void SetQueuedAttack2(int k) { work_.queuedAttack2 = k; }
  void SetAirSpecialCount(int n) { sm_.airSpecialCount = n; }
  // Both pointers are kept as given, so what they point to must outlive their use by the
  // character.
  void SetRunningAttack(const void* entry, const void* hitData) {
    currentAttack_ = entry;
    hitData_ = hitData;
  }
  void SetFrames(float previous, float current) {
    previousMotionFrame_ = previous;
    currentMotionFrame_ = current;
  }
  // Writes the word alone, where SetStance runs the character's own stance change.
  void SetStanceWord(int s) { work_.stance = s; }
  void SetEffectiveStep(float s) { effectiveStep_ = s; }
  void SetShownWord(int shown) { work_.shown = shown; }
  void SetPendingStance(int s) { work_.pendingStance = s; }
  // No state is entered or left: motion and timers stay as they were.
  void SetStateWords(int state, int sub, int previous) {
    work_.state = state;
    work_.subState = sub;
    work_.previousState = previous;
  }
  void SetStanceTime(float t) { work_.stanceTime = t; }
  void SetPreviousSubStateTime(float t) { work_.previousSubStateTime = t; }
  void SetPushWord(const Vec4& v) { work_.push = v; }
  void SetSmoothedVelocity(const Vec4& v) { work_.smoothedVelocity = v; }
  const Vec4& MoveVelocity() const { return work_.moveVelocity; }
  const Vec4& VelocityMove() const { return work_.velocityMove; }
  void SetRootSamples(const Vec4& previous, const Vec4& current) {
    work_.previousRootPosition = previous;
    work_.rootPosition = current;
  }
  void SetRequestWord(std::uint32_t bits) { work_.requestBits = bits; }
  void SetMotionEndedLatch(int on) { sm_.motionEnded = static_cast<std::uint8_t>(on); }
  void SetMaxHp(float v) { maxHitPoints_ = v; }
  void SetSkillMax(float v) { skillGaugeMax_ = v; }
  void SetSkill(float v) { skillGauge_ = v; }
  void SetPoiseValues(float poise, float max) {
    poise_ = poise;
    poiseMax_ = max;
  }
  // LinkPart(3, 0) ties part 3 to the value that SetHitPoints writes.
  void LinkPart(int part, int to) { parts_[part].current.link = &parts_[to].current; }
  void SetPartMax(int part, float v) { parts_[part].maximum.Set(v); }
  // Adds bit n to those already set, so several statuses can build up at once; n must be 0 to 31.
  void SetBuildingUp(int n, float buildUp) {
    work_.buildingUpBits |= 1u << n;
    work_.statusBuildUps[n] = buildUp;
  }
  std::uint32_t BuildingBits() const { return work_.buildingUpBits; }
  void SetThinkLock(int on) { work_.thinkLock = on; }
  void SetElapsedStage(float t) { work_.elapsedStage = t; }
  void SetChargeStateWord(int s) { chargeState_ = s; }
  bool IsQueryFlagA() const override { return queryFlagA; }
  // A scripted brain: its commands are issued in the update's think step.
  void Think() override {
    // The base step goes first, so the script's requests come after anything it does.
    CCharacter::Think();
    if (script) script();
  }
  // Counted; with `formRules` the character's own rules answer.
  bool RequestStateNine() override {
    // Counted before the answer is chosen, so refused requests count too. Without `formRules` the
    // answer is true but no state is entered here.
    ++stateNineRequests;
    return formRules ? CCharacter::RequestStateNine() : true;
  }
  bool CanStartPairSpecial() const override { return pairReady; }
  bool RawModeBit(int bit) const { return (work_.modeBits >> bit & 1u) != 0; }
  void ClearModeBits() { work_.modeBits = 0; }
  // Hit points are the current value of part 0.
  void SetHitPoints(float hp) { parts_[0].current.Set(hp); }
  void SetSpecial(float v) { specialGauge_ = v; }
  void SetAltUpdateFlag(int on) { altUpdate_ = on; }
  void ClearRequests() { work_.requestBits = 0; }
  float StatusTimer4() const { return statusTimers_[4]; }
  // The jump and fall velocity.
  Vec4 Velocity() const { return GetFallVelocity(); }
  void SetVelocity(const Vec4& v) { SetFallVelocity(v); }
  void SetVerticalVelocity(float v) { work_.verticalVelocity = v; }
  int QueuedAttack1() const { return work_.queuedAttack1; }
  void SetQueuedAttack1(int k) { work_.queuedAttack1 = k; }
  int LockOnFlag() const { return work_.lockOnFlag; }
  const CCast* LockOnTarget() const { return work_.lockOnTarget; }
  EffectHandle Marker() const { return lockOnMarkerEffect_; }
  void SetMarker(EffectHandle h) { lockOnMarkerEffect_ = h; }
  EffectHandle TimedEffect(int i) const { return timedEffects_[i]; }
  EffectHandle BoneEffect(int i) const { return attachedEffects_[i]; }
  int TimedCount() const { return timedCount_; }
  int BoneCount() const { return attachedCount_; }
  int VoiceCount() const { return voiceCount_; }
  int VoiceEvent(int i) const { return voices_[i].event; }
  int VoiceKeep(int i) const { return voices_[i].value; }
  EffectHandle Aura() const { return stateAuraEffect_; }

  std::vector<int> voices, sounds, tracked, voiceSets, captions;
  // The first tracked cue is answered 100, the next 101; clearing `tracked` does not restart the
  // count.
  int nextVoice = 100;
  CCharacter* partner = nullptr;
  FacialController* face = nullptr;
  bool queryFlagC = false;
  bool queryFlagA = false;
  std::function<void()> script;
  int stateNineRequests = 0;
  bool formRules = false;
  bool pairReady = false;
};

class StateFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp skips the test body, but TearDown still runs.
    ASSERT_TRUE(MemoryReady());
    ASSERT_TRUE(model.loaded);
    data = std::make_unique<CharaData>();
    ClearCharaData(data.get());
    for (int i = 0; i < kMotionKeys; ++i) {
      // Each motion has its own allocation, so the addresses put in the lookup stay valid while
      // the vector grows.
      motions.push_back(std::make_unique<Motion>(i == 1 ? 4 : 40));
      ASSERT_TRUE(motions.back()->loaded);
      data->motionLookup.motions[0][i] = &motions.back()->kmo;
    }
    // Part motions: slot pair 0 maps to model slot 4; one short, one long.
    data->action.slots[0].modelSlot = 4;
    data->motionLookup.motions[2][0] = &motions[1]->kmo;  // 4 frames
    data->motionLookup.motions[2][1] = &motions[2]->kmo;  // 40 frames
    // Fills only the body link and the four timing words; the other links keep what ClearCharaData
    // left.
    auto row = [&](int n, int key) {
      ActionRow& r = data->action.rows[n];
      r.links[0] = key;
      r.words[1] = Bits(0.0f);
      r.words[2] = Bits(-1.0f);
      r.words[3] = Bits(1.0f);
      r.words[4] = Bits(5.0f);
    };
    const int played[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 41, 43, 44, 45, 46};
    // Rows past 43 wrap round to an existing key: 44 plays key 0, and 45 plays key 1, the short
    // one.
    for (int n : played) row(n, n % kMotionKeys);
    // The same wrap: 86 and 130 both play key 42.
    for (int n : {86, 95, 97, 99, 104, 106, 107, 116, 124, 125, 127, 128, 129, 130}) row(n, n % kMotionKeys);
    // Row 3 (walk forward) also moves the part on slot 4, with end frame 20.
    data->action.rows[3].links[2] = 0;
    // Replaces the -1 that the loop above wrote, so it has to come after it.
    data->action.rows[3].words[2] = Bits(20.0f);
    // Row 4 takes the 40-frame part motion, where row 3 takes the 4-frame one.
    data->action.rows[4].links[2] = 1;

    BuildBody(chara);
  }
  // Another body of the same data: the body model on slot 2, the part model
  // on slot 4, spawned.
  void BuildBody(StateTestCharacter& c) {
    // The ones stand at indexes 2 and 4, the two slots that get a model below.
    const std::int32_t variants[5] = {0, 0, 1, 0, 1};
    ASSERT_TRUE(c.CreateModelSlots(5, nullptr, 0, variants));
    for (int slot : {2, 4}) {
      ModelSetup setup;
      InitModelSetup(&setup);
      setup.slot = slot;
      setup.model = &model.kmd;
      ASSERT_TRUE(c.CreateModel(setup));
    }
    c.Init();
    // The body gets a plain pointer to tables the fixture owns, so all bodies share them and a
    // later row edit reaches each one.
    c.SetCharaData(data.get());
    c.Spawn();
  }
  // Releases the fixture's own body only; one that a test passed to BuildBody is left to that
  // test.
  void TearDown() override { chara.Release(); }

  // Gives (state, sub) a body motion of key 5, or takes its motion away.
  void SetStateMotion(int state, int sub, bool on) {
    int row = -1, loop = 0;
    // Stops here for a pair with no row, before `row`, still -1, could be used as an index.
    ASSERT_TRUE(CCharacter::LookUpStateAction(state, sub, &row, &loop));
    ActionRow& r = data->action.rows[row];
    r.links[0] = on ? 5 : -1;
    r.words[1] = Bits(0.0f);
    r.words[2] = Bits(-1.0f);
    r.words[3] = Bits(1.0f);
    // Blend is 0 here, against 5 in the rows from SetUp.
    r.words[4] = Bits(0.0f);
  }

  const MotionChannel& Body() const { return chara.GetModel(2, -1)->Channel(); }
  const MotionChannel& Part() const { return chara.GetModel(4, -1)->Channel(); }
  const CKmo* Key(int n) const { return &motions[static_cast<std::size_t>(n)]->kmo; }

  Model model;
  std::vector<std::unique_ptr<Motion>> motions;
  std::unique_ptr<CharaData> data;
  // Declared last, so it is destroyed first, while the model, motions and tables it points to
  // still exist.
  StateTestCharacter chara;
};

}  // namespace chara_test
