#pragma once
// Records a character shares with the stage, its brains and its bodies: the
// set-up record a body is built with, the gauge nodes, the blocks that are
// cleared as one piece (received hits, attack results, links) and the timed
// lists of a running action as the character data lays them out.
#include <cstddef>
#include <cstdint>

#include "core/math.h"
#include "core/offset_ptr.h"

class CameraManager;
class CCharacter;

// What every body build receives from its creator (the party or the enemy
// manager); the body keeps the flag byte for its stat reset.
struct BodySetupRecord {
  CameraManager* cameraManager = nullptr;
  std::int32_t zero = 0;
  std::uint8_t flag = 1;
  std::int32_t word = 1;
  std::int32_t word2 = 0;
};

// One node of a part gauge. A linked node reads and writes through its link,
// so two parts can share one gauge.
struct LinkedValue {
  LinkedValue* link = nullptr;
  const float* factor = nullptr;  // multiplies values set through SetScaled
  float value = 0.0f;

  float Get() const { return link ? link->Get() : value; }
  // Writes through the link and keeps the value here too.
  void Set(float v) {
    if (link) link->Set(v);
    value = v;
  }
  // A linked node takes the factor of the node it is linked to.
  void SetScaled(float v) {
    if (link)
      link->SetScaled(v);
    else
      Set(factor ? v * *factor : v);
  }
};

// One part of the character's body; part 0 is the body itself (its current
// value is the hit points).
struct PartGauge {
  const void* definition = nullptr;  // part record of the parts block; null: no such part
  LinkedValue maximum;
  LinkedValue current;
};

// The hits gathered during the stage's hit pass; the next update applies and
// clears them.
struct ReceivedHitRecord {
  std::int32_t hitThisFrame;
  std::int32_t flinchWithoutPush;
  Vec4 knockBackVelocity;
  float knockBackDecay;
  float knockBackStrength;
  Vec4 attackPosition;
  Vec4 attackRotation;
  std::uint32_t kindsReceived;
  std::int32_t reactionKind;  // -1 none
  CCharacter* attacker;
  std::int32_t fromObject;
  std::int32_t attackerFlag;
  float statusBuildUp[6];
  float breakSum;
  float hitStop;
  float cameraShake;
  std::int32_t damagingHits;
  std::int32_t source;
  float damageSum;
  float rawAttackSum;
  std::uint8_t critical;
  Vec4 hitPoint;
  std::int32_t hitMask;  // one bit per touching part of the last hit
  // Chance (percent) and time (seconds) of statuses 0, 3 and 5.
  float statusChances[6];
};

// The attacker's side of its hits of the frame.
struct AttackResultRecord {
  std::int32_t hitFlag;
  std::int32_t knockBackScore;
  float bestTiming;
  float lastHitStop;
  float damageDealt;
  float lastDamage;
  std::int32_t spare;
  CCharacter* defeatedTargets[6];
  std::int32_t defeatCount;
  std::int32_t hitCount;
  std::int32_t lastAttackKind;
};

// Link entries of the link triggers: set ready by a match, taken once.
struct LinkBlock {
  std::int32_t count;
  std::int32_t parameters[4];
  std::int32_t values[4];
  std::uint8_t ready[4];
  std::uint8_t used[4];
  std::uint8_t triggered[4];
};

// One timed list of an action record: a count and the 32-bit offset of its
// entries inside the character data image.
struct ActionList {
  std::int32_t count;
  OffsetPtr<const void> entries;
};

// The timed lists of one action row (74 words in the character data): the
// data flag, 36 lists and a final word.
struct ActionEventRecord {
  static constexpr int kListCount = 36;
  std::int32_t dataFlag;
  ActionList lists[kListCount];
  std::int32_t last;
};
static_assert(sizeof(ActionEventRecord) == 296);

// Lists of the action record that the frame update reads (0-based list
// numbers): the move windows and the hidden-frame windows.
constexpr int kActionMoveList = 7;
constexpr int kActionHiddenList = 19;

// Lists of an action record that locomotion, turning and gravity read: the
// turn locks, the motion's own yaw and the homing turn toward the lock-on
// target, and the gravity windows.
constexpr int kActionMotionYawList = 0;
constexpr int kActionHomingTurnList = 1;
constexpr int kActionTurnLockList = 8;
constexpr int kActionGravityList = 10;
// Lists of an action record whose cues locomotion fires: camera shakes,
// facial expressions, screen blurs and camera overrides.
constexpr int kActionBlurList = 9;
constexpr int kActionCameraOverrideList = 11;
constexpr int kActionCameraShakeList = 16;
constexpr int kActionFacialList = 24;
// The list of the action's start offsets (moved and turned when the action
// starts); the record's last word is its snap flag.
constexpr int kActionOffsetList = 15;

// No turning while the main motion frame lies in [start, end] (a negative
// start never, a negative end reads as 100000).
struct ActionTurnLockEntry {
  float start, end;
  std::int32_t unused;
};
static_assert(sizeof(ActionTurnLockEntry) == 12);

// A turn per frame (radians) while the frame lies in [start, end].
struct ActionTurnEntry {
  float start, end, perFrame;
  std::int32_t unused;
};
static_assert(sizeof(ActionTurnEntry) == 16);

// While the frame lies in [start, end] gravity is scaled (0 holds the body).
struct ActionGravityEntry {
  std::int32_t unused;
  float start, end, scale;
};
static_assert(sizeof(ActionGravityEntry) == 16);

// One start offset: a move (x, y, z) in the character's facing and a turn in
// degrees.
struct ActionOffsetEntry {
  std::int32_t unused;
  float x, y, z, turn;
};
static_assert(sizeof(ActionOffsetEntry) == 20);

// A camera shake when the main motion frame reaches `time`: its strength
// code gives the shake's frames; `cameraTargetOnly` keeps it to the
// character the camera follows.
struct ActionShakeEntry {
  std::int32_t condition;
  float time;
  std::int32_t strength;
  std::int32_t cameraTargetOnly;
};
static_assert(sizeof(ActionShakeEntry) == 16);

// An expression (by key) the face takes when the frame reaches `time`.
struct ActionFacialEntry {
  std::int32_t condition;
  std::int32_t expression;
  float time;
  std::int32_t eyeFlag;
};
static_assert(sizeof(ActionFacialEntry) == 16);

// A screen blur from `start` lasting until `end`; the two parameters go to
// the blur unchanged.
struct ActionBlurEntry {
  float start, end;
  float parameters[2];
  std::int32_t unused;
};
static_assert(sizeof(ActionBlurEntry) == 20);

// A request to the camera while [start, end] is being played: kind 0 moves
// the eye by (x, y, z), 1 holds the view, 2 moves the target, 3 sets the
// override's ease; the two parameters go to the camera unchanged.
struct ActionCameraOverrideEntry {
  std::int32_t condition;
  float start, end;
  std::int32_t kind;
  float x, y, z;
  std::int32_t parameters[2];
};
static_assert(sizeof(ActionCameraOverrideEntry) == 36);

// A move window: while the main motion frame lies in [from, to] (a negative
// "to" reads as 100000), kind 1 adds (x, y, z) turned by the yaw, the other
// kinds steer toward the lock-on target.
struct ActionMoveEntry {
  float from;
  float to;
  std::int32_t kind;
  float x, y, z;
};
static_assert(sizeof(ActionMoveEntry) == 24);

// A hidden-frame window: the character is not drawn while the main motion
// frame lies in it (a negative bound reads as 16777216).
struct ActionHiddenEntry {
  float from;
  float to;
};
static_assert(sizeof(ActionHiddenEntry) == 8);

// The character data image an action record lies in; its lists resolve
// against it.
struct ActionImage {
  const void* base = nullptr;
  std::size_t size = 0;
};

// Entries of list `list` of the record, or null (count 0) when the list is
// empty or does not lie inside the image.
template <class T>
const T* ActionListEntries(const ActionEventRecord* record, const ActionImage& image, int list, int* count) {
  *count = 0;
  if (!record || list < 0 || list >= ActionEventRecord::kListCount) return nullptr;
  const ActionList& l = record->lists[list];
  if (l.count <= 0) return nullptr;
  const T* entries = ResolveOffset<T>(image.base, image.size, l.entries.offset, static_cast<std::size_t>(l.count));
  if (entries) *count = l.count;
  return entries;
}
