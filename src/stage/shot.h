#pragma once
// Shots: projectiles fired by the characters' ranged actions. A shot is an
// effect that flies, may home in on a target, falls under gravity, bounces
// off or stops at the field, carries an attack object along its path and may
// end in a burst (a second effect, a camera shake, a sound and a lingering
// attack). All shots of a stage live in one pool of 100 records.
#include <cstdint>

#include "core/math.h"
#include "graphics/effect_pool.h"

class CAtkCtrl;
class CAtkObj;
class CCast;
class CFieldCtrl;
class CameraManager;

// The shot's part of an attack object's values.
struct ShotAttackValues {
  std::int32_t basePower = 0;
  float critRate = 0;
  std::int32_t actionId = 0;
  std::int32_t hitsLeft = 1;
  float rearmInterval = 0;
  std::int32_t persistent = 0;
  std::int32_t power2Unlimited = 0;
  std::int32_t power3Unlimited = 0;
  std::int32_t reactionKind = 0;
  std::int32_t knockRelative = 0;
  Vec4 knockVector{0, 0, 0, 0};
  float knockValue = 1.0f;
  std::int32_t knockKind = -1;
  const std::int32_t* hitSound = nullptr;
  const std::int32_t* hitSoundSet = nullptr;
  std::int32_t hitEffect1 = -1;
  std::int32_t hitEffect2 = -1;
  std::int32_t takenValue1Rule = 0;
  float takenValue2Rule = 0;
  float statusValues[6] = {};
};

// Kinds 0 and 3 hit as spheres, 2 and 4 as capsules between the offsets;
// any other kind as a sphere.
struct ShotHitShape {
  std::int32_t kind = 0;
  float sweepRadius = 50.0f;  // the body radius of the shot's field sweeps
  float hitRadius = 50.0f;
  Vec4 offsetA{0, 0, 0, 0};
  Vec4 offsetB{0, 0, 0, 0};
};

struct ShotParams {
  std::int32_t effectKey = -1;
  float life = 30.0f;
  Vec4 position{0, 0, 0, 1};
  Vec4 direction{0, 0, 1, 0};  // unit
  float speed = 0;
  std::int32_t gravity = 0;
  std::int32_t endOnContact = 1;
  std::int32_t attackInFlight = 1;
  ShotAttackValues attack;
  Vec4 homing{0, 0, 0, 0};  // x turn rate, z search range, in degrees
  float homingCone = 0;     // degrees
  std::int32_t homingPreference = 0;
  ShotHitShape shape;
  std::int32_t hitTag = -1;
};

struct ShotBurstParams {
  std::int32_t effectKey = -1;
  std::int32_t shakeKind = 0;
  float life = 0;
  std::int32_t basePower = 0;
  float critRate = 0;
  std::int32_t hitsLeft = 1;
  float rearmInterval = 0;
  std::int32_t power2Unlimited = 0;
  std::int32_t power3Unlimited = 0;
  std::int32_t reactionKind = 0;
  std::int32_t knockRelative = 0;
  Vec4 knockVector{0, 0, 0, 0};
  float knockValue = 1.0f;
  std::int32_t knockKind = -1;
  const std::int32_t* hitSound = nullptr;
  const std::int32_t* hitSoundSet = nullptr;
  std::int32_t hitEffect1 = -1;
  std::int32_t hitEffect2 = -1;
  std::int32_t takenValue1Rule = 0;
  float takenValue2Rule = 0;
  std::int32_t hitShapeKind = 0;
  float hitRadius = 50.0f;
  Vec4 offsetA{0, 0, 0, 0};
  Vec4 offsetB{0, 0, 0, 0};
};

struct ShotRecord {
  std::int32_t active;
  std::int32_t phase;  // 0 flight, 1 burst; anything else frees the record
  std::int32_t effectKey;
  EffectHandle effectHandle;
  std::int32_t gravity;
  std::int32_t endOnContact;
  std::int32_t attackInFlight;
  CAtkCtrl* attackCtrl;
  CAtkObj* attack;
  CFieldCtrl* fieldCtrl;  // null: the fixed box is the field
  CameraManager* cameraManager;
  std::int32_t hitCount;
  std::int32_t rearm;
  float rearmTimer;
  Vec4 position, rotation, scale;
  Vec4 velocity;  // units per frame
  float life;
  float initialLife;
  ShotAttackValues values;
  ShotHitShape shape;
  Vec4 homing;  // x turn rate, z search range, both in radians
  float homingCone;
  std::int32_t homingPreference;
  std::int32_t hasBurst;
  ShotBurstParams burst;
  CCast* owner;
  std::int32_t hitTag;
  float powerScale;
  float step;

  void Clear();
  void Start(CCast* owner, const ShotParams& p, const ShotBurstParams* b, float powerScale);
  bool SpawnAttack();
  void Update(float s);
  void OnAttackHit(const CAtkObj* attack);
  void EndIfOwner(const CCast* owner);
  void PlaceEffect();

 private:
  void Free();
  void Home();
  bool Move();  // true when the flight ended
  std::uint32_t SweepField(const Vec4& from, const Vec4& to, Vec4* point, Vec4* normal) const;
  void StartBurst(const Vec4* facing);
  void EndFlight(const Vec4* facing);
  void KillAttack();
  int HomingScore(const CCast* cast, bool partyMember) const;
};

// What shots ask of the characters above the stage; unfilled entries answer
// as a stage without characters (time scale 1, no party, no enemies, no
// lock-on, the position as target point, never the camera's target).
struct ShotCharacterHooks {
  float (*timeScale)() = nullptr;
  CCast* (*partyCast)(int slot) = nullptr;
  int (*enemyCount)() = nullptr;
  // The active character cast of the enemy with that id (0 to 43), or null.
  CCast* (*enemyCast)(int id) = nullptr;
  bool (*lockOn)(const CCast* owner, CCast** target, int* point) = nullptr;
  bool (*targetPoint)(const CCast* cast, int point, Vec4* out) = nullptr;
  bool (*isCameraTarget)(const CCast* cast) = nullptr;
};
void SetShotCharacterHooks(const ShotCharacterHooks& hooks);

// The characters' value rules the shots' attack values go through.
float ValueByKind(std::int32_t kind, float base);
float ValueByCode(float code, float base);

// Direction to Euler angles: pitch = normalised y x -pi/2, yaw = atan2(x, z).
Vec4 RotationFromDirection(const Vec4& direction);

inline constexpr int kShotPoolSize = 100;

void ShotPoolAdd(CCast* owner, CAtkCtrl* attackCtrl, const ShotParams& params, const ShotBurstParams* burst,
                 float powerScale);
bool ShotPoolAlloc();
void ShotPoolFree();
void ShotPoolResetGlobals();
void ShotPoolSetField(CFieldCtrl* field);
void ShotPoolSetCamera(CameraManager* camera);
void ShotPoolUpdate(float step);
void ShotPoolFrozenStep();
void ShotPoolNotifyHit(const CAtkObj* attack);
void ShotPoolEndOwner(const CCast* owner);
void ShotPoolHideEffects();
void ShotPoolShowEffects();
// The pool (null when no stage is wired) and the count of records believed active.
ShotRecord* GetShotPool();
int GetLiveShotCount();
