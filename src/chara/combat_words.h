#pragma once
// The words of a character that its attacks and the hits it takes use beside
// the received-hit record: the attacker's dealt-hit record of the frame, the
// elements, the reaction words, the attack chain records and the timed
// effects; with the services above the characters that the hits reach through
// hooks (damage numbers and buff icons of the HUD, the timed-effect
// definitions of the game data).
#include <cstdint>

#include "core/math.h"

class CAtkObj;
class CCharacter;

// The 64-byte timed windows of an attack's hit data (not hittable, speed
// factor, move to a point, armour, status build-up, link trigger).
constexpr int kHitDataTimedWindowList = 9;
// The other lists of an attack's hit data that its timeline reads: melee
// shapes, projectiles, second shot records, melee entries, shot entries,
// impulse events and hit-stop events.
constexpr int kHitDataShapeList = 2;
constexpr int kHitDataProjectileList = 3;
constexpr int kHitDataSecondShotList = 4;
constexpr int kHitDataMeleeList = 5;
constexpr int kHitDataShotEntryList = 6;
constexpr int kHitDataImpulseList = 10;
constexpr int kHitDataHitStopList = 11;
// Lists of an action's motion record: charge levels, part restores, warps,
// charge rates, no-knock-up windows, part visibility, state bits, stance.
constexpr int kActionChargeLevelList = 21;
constexpr int kActionPartRestoreList = 22;
constexpr int kActionWarpList = 25;
constexpr int kActionChargeRateList = 26;
constexpr int kActionNoKnockUpList = 27;
constexpr int kActionPartVisibilityList = 30;
constexpr int kActionStateBitList = 31;
constexpr int kActionStanceList = 32;
// Fade events (16 bytes), flag events (20), gauge snapshots (60) and material
// events (16) of the motion record.
constexpr int kActionFadeList = 13;
constexpr int kActionFlagList = 14;
constexpr int kActionGaugeSnapshotList = 18;
constexpr int kActionMaterialList = 23;

// A gauge snapshot event: the support effect an action releases when its
// motion reaches `frame`. The first of heal, gauge gain, buff 1 to 4 and
// guard that applies names it.
struct ItemEffectRecord {
  std::int32_t word;
  float frame;
  // A share of the maximum hit points; special gauge gained / 100.
  float healRate;
  float gaugeGain;
  // 1: a revive-or-heal paid with the caster's special gauge.
  std::int32_t areaFlag;
  // Units; compared squared.
  std::int32_t radius;
  float buffs[4][2];
  float guardTime;
};
static_assert(sizeof(ItemEffectRecord) == 60, "a gauge snapshot event is 60 bytes");

// What the attacker's own hits of a frame ask of it: a slow-down, a camera
// shake and a camera impulse, applied and cleared by its next update.
struct DealtHitRecord {
  std::int32_t dealt;
  std::int32_t hitCount;
  float cameraShake;
  float hitStop;
};

// One running chain of attacks: the kind block (0 ground A, 1 air A, 2 ground
// B, 3 air B, 4 skills, 5 special), the entry that started the running
// attack, the used rows of the kind, the row of that entry and the step.
struct AttackChainRecord {
  std::int32_t kind = 0;
  const std::uint8_t* block = nullptr;  // 26 rows of 13 entries of 20 bytes
  const std::int32_t* entry = nullptr;
  std::int32_t rowCount = 0;
  std::int32_t row = 0;
  std::int32_t step = 0;
  std::uint8_t active = 0;
};

// A running timed effect (free when the key is 0).
struct TimedEffectRecord {
  std::uint32_t key;
  std::int32_t kind;
  float time;
  float value;
  std::int32_t effect;
  std::int32_t handle;
};
static_assert(sizeof(TimedEffectRecord) == 24);

// A timed-effect definition of the game data (40 bytes): the inline cue name
// fills the rest of the record and may lack its terminator.
struct TimedEffectDef {
  std::uint32_t key;
  std::int32_t kind;
  float value;
  std::int32_t seconds;  // 0: applied once
  std::int32_t effect;   // -1 none
  std::uint32_t bone;
  char cue[16];
};
static_assert(sizeof(TimedEffectDef) == 40);

struct CombatWords {
  static constexpr int kObjectHandles = 32;
  // Handles from here on are the last objects of the melee entries.
  static constexpr int kMeleeHandleFirst = 10;
  static constexpr int kTimedEffectRecords = 32;
  static constexpr int kAbilityBytes = 18;

  DealtHitRecord dealtHits{};
  std::int32_t attackLanded[2] = {};
  float pendingCameraImpulse = -1.0f;
  std::int32_t hitDirectionClass = 0;
  std::int32_t reactionParameter = 0;
  std::int32_t recoveryCounter = 0;
  CCharacter* lastAttacker = nullptr;
  CCharacter* guardedBy = nullptr;
  std::int32_t attackElement = -1, weakElement = -1, resistedElement = -1;
  std::int32_t hitLock = 0;
  // The armour of the running action (code 0 none, 1, 2) and its level.
  std::int32_t armourCode = 0;
  float armourLevel = 0.0f;
  // Chance (percent) and time (seconds) of statuses 0, 3 and 5 that this
  // character's hits inflict.
  float statusChances[6] = {};
  std::int16_t noDamage = 0;
  // Called once when the character is defeated by a hit (the owner of an
  // enemy body sets it).
  void (*deathCallback)(void* argument, int value) = nullptr;
  void* deathArgument = nullptr;
  TimedEffectRecord timedEffects[kTimedEffectRecords]{};
  // The charged attack: the level reached (0 to 5), the time toward the next
  // level and the gauge the charge rates fill.
  std::int32_t chargeLevel = 0;
  float chargeTimer = 0.0f;
  float chargeGauge = 0.0f;
  AttackChainRecord chains[2];
  std::int32_t currentChain = 0;
  // Attack objects the character keeps.
  CAtkObj* objects[kObjectHandles] = {};
  std::int32_t holdFired[2] = {};
  // The position a warp event kept for a later warp back.
  Vec4 savedWarp{0, 0, 0, 1};
  // The last gauge snapshot event reached and the special gauge at that frame.
  const void* gaugeSnapshotEvent = nullptr;
  float gaugeSnapshotValue = 0.0f;
};

// Services above the characters that the hits and the timed effects use;
// unfilled entries do nothing (no number shown, no definition found).
struct CharaCombatHooks {
  // A damage number over the character at a world point.
  void (*showDamageNumber)(CCharacter* character, int damage, int critical, const Vec4& point) = nullptr;
  void (*setChargeValue)(int on, int value) = nullptr;
  void (*clearBuffIcons)() = nullptr;
  void (*showBuffIcon)(int icon, int blink) = nullptr;
  // The timed-effect definition of a key; null when none.
  const TimedEffectDef* (*findTimedEffectDef)(std::uint32_t key) = nullptr;
};
void SetCharaCombatHooks(const CharaCombatHooks& hooks);
const CharaCombatHooks& GetCharaCombatHooks();

// The frame's defeat count of enemies (the party's, read once a frame).
int GetFrameEnemyDefeats();
void ResetFrameEnemyDefeats();

// The damage of one hit: 0 for no attack, else at least 1.
float ComputeDamage(float attack, float defence, bool critical, float multiplier, int attackElement, int weakElement,
                    int resistedElement);
