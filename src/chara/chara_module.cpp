#include "chara/chara_module.h"

#include "chara/chara_state_hash.h"
#include "asset/load_queue.h"
#include "chara/chara_resources.h"
#include "chara/character.h"
#include "chara/enemy/enemy_manager.h"
#include "chara/enemy/enemy_stage.h"
#include "chara/hit_stop.h"
#include "chara/pad_actions.h"
#include "chara/body/playable_character.h"
#include "chara/body/shading_inputs.h"
#include "chara/party/party.h"
#include "chara/party/party_voices.h"
#include "gamedata/pad_layer.h"
#include "graphics/camera/camera_world.h"
#include "graphics/cvo3_ctrl.h"
#include "stage/event_hooks.h"
#include "stage/shot.h"
#include "stage/stage_hooks.h"
#include "stage/stage_scene_hooks.h"

namespace {
const CCharacter* Chara(const CCast* c) { return FilterCharacterCast(c); }

bool IsCharacter(const CCast* c) { return Chara(c) != nullptr; }
int HitPoints(const CCast* c) { return static_cast<int>(Chara(c)->GetHitPoints()); }
int ClassWord(const CCast* c) { return Chara(c)->GetClassWord(); }
bool IsInState(const CCast* c, int state, int subState) { return Chara(c)->IsInState(state, subState); }
bool GetLockOn(const CCast* c, CCast** target, int* point) { return Chara(c)->GetLockOn(target, point); }
void TargetPoint(const CCast* c, int index, Vec4& out) { Chara(c)->GetTargetPoint(index, out); }
bool PointGaugeKey(const CCast* c, int index, std::uint32_t* key) { return Chara(c)->GetPointGaugeKey(index, key); }
int FindGauge(const CCast* c, std::uint32_t key) { return Chara(c)->FindGauge(key); }
float Gauge(const CCast* c, int index) { return Chara(c)->GetGauge(index); }
void PublishLockTarget(const CCast* c, const Vec4& point, std::uint32_t key) {
  const_cast<CCharacter*>(Chara(c))->PublishLockTarget(point, key);
}
int FindJoint(const CCast* c, const char* name) { return Chara(c)->FindJoint(name); }
void JointMatrix(const CCast* c, Mat44& out, int joint) { Chara(c)->GetJointMatrix(out, joint); }
float MainMotionFrame(const CCast* c) { return Chara(c)->GetMainMotionFrame(); }
bool IsMainMotionEnding(const CCast* c) { return Chara(c)->IsMainMotionEnding(); }
void ScenePlacement(const CCast* c, Vec4& position, Vec4& rotation) { Chara(c)->GetScenePlacement(position, rotation); }
bool HasEnemyManager() { return GetEnemyManager() != nullptr; }
CCast* FilterCharacter(CCast* c) { return FilterCharacterCast(c); }
CCast* PartySlotCharacter(int slot) { return PartySlotGetCast(slot); }
int MainModelSlot(const CCast* c) { return Chara(c) ? Chara(c)->GetMainModelSlot() : 0; }
CCast* LocalPlayer() { return GetLocalPlayerCharacter(); }
// Pickups fly to the local player's chest: the node "thorax" of its model
// slot 2, or half its body height above its feet when it has no such node.
bool PickupPoint(Vec4* out) {
  CCast* c = LocalPlayer();
  if (!c || !out) return false;
  const int node = c->FindBoneByName(2, "thorax");
  if (node >= 0) {
    Mat44 m;
    c->GetModelNodeMatrix(m, 2, node);
    *out = Vec4(m.r[3].x, m.r[3].y, m.r[3].z, 1.0f);
  } else {
    const Vec4& p = *c->GetPosition();
    *out = Vec4(p.x, p.y + c->GetHalfBodyHeight(), p.z, 1.0f);
  }
  return true;
}
// A pickup's common effect: the body's character effect of that kind (3 and
// 4 are the two looks' effects on the back).
void PlayCommonEffect(CCast* c, int kind) {
  if (CCharacter* chara = FilterCharacterCast(c)) chara->SpawnCharacterEffect(kind);
}
// A stage event's status on a character: its timed effect.
void ApplyStatusEffect(CCast* c, NameKey key) {
  if (CCharacter* chara = FilterCharacterCast(c)) chara->ApplyTimedEffect(key);
}
// A row of the action-voice player; a negative priority is the usual 10.
void PlayActionVoice(CCast* c, int row, int priority) {
  if (CCharacter* chara = FilterCharacterCast(c)) chara->PlayVoice(row, priority < 0 ? 10 : priority, 0);
}
// The stage's hit passes: an attack's conditions against the character it
// touches, its owner's drain (a defeated owner is not raised by its last
// hits), the gauges, the counters and the cone search's answers.
bool HitConditionAccepts(CCast* owner, const void* table, std::int32_t index, CCast* target) {
  const CCharacter* c = Chara(owner);
  return !c || c->HitConditionAccepts(table, index, Chara(target));
}
float DrainPercent(CCast* owner) {
  const CCharacter* c = Chara(owner);
  return c && !c->IsDefeated() ? c->GetDrainPercent() : 0.0f;
}
void AddGauge(CCast* c, float amount, std::int32_t gauge) {
  if (CCharacter* chara = FilterCharacterCast(c)) chara->AddToPartGauge(gauge, amount);
}
float ElapsedCounter(const CCast* c) { return Chara(c) ? Chara(c)->GetElapsedEffective() : 0.0f; }
bool IsDefeated(const CCast* c) { return Chara(c) && Chara(c)->IsOutOfPlay(); }
std::int32_t AutoTargetAnswer(const CCast* c) { return Chara(c) ? Chara(c)->GetDefeatRecordRank() : 0; }
// What shots ask of the characters: the stage's time scale for plain
// objects, the party's first member and the enemies as homing targets, the
// shooter's lock-on and the target points, and whether the shooter is the
// camera's character (the burst's shake follows it).
float ShotTimeScale() { return GetObjectTimeScale(nullptr); }
int ShotEnemyCount() {
  const EnemyManager* m = GetEnemyManager();
  return m ? m->GetActiveCount() : 0;
}
CCast* ShotEnemyCast(int id) {
  const EnemyManager* m = GetEnemyManager();
  if (!m || id < 0 || id >= EnemyManager::kSlots) return nullptr;
  return m->LiveBody(id);
}
bool ShotLockOn(const CCast* owner, CCast** target, int* point) {
  const CCharacter* c = Chara(owner);
  return c && c->GetLockOn(target, point) && *target;
}
bool ShotTargetPoint(const CCast* cast, int point, Vec4* out) {
  const CCharacter* c = Chara(cast);
  if (!c || !out) return false;
  c->GetTargetPoint(point, *out);
  return true;
}
bool ShotCameraTarget(const CCast* cast) {
  const CCharacter* c = Chara(cast);
  return c && c->IsCameraTarget();
}
}  // namespace

void RegisterCharaModule() {
  RegisterCharaStateHashes();
  RegisterLoadKind(kLoadCharaResource, CharaResourceLoadStep, false);
  // Hit-stop and slow motion steer the time of the plain objects' effects.
  SetEffectTimeScaleSource([](const CCast* cast) { return GetPlainObjectTimeScale(cast); });
  // The stage's hit passes and target search see the characters through
  // these.
  StageCharacterHooks stage;
  stage.filterCharacter = FilterCharacter;
  stage.hitConditionAccepts = HitConditionAccepts;
  stage.drainPercent = DrainPercent;
  stage.addGauge = AddGauge;
  stage.elapsedCounter = ElapsedCounter;
  stage.isDefeated = IsDefeated;
  stage.autoTargetAnswer = AutoTargetAnswer;
  SetStageCharacterHooks(stage);
  ShotCharacterHooks shots;
  shots.timeScale = ShotTimeScale;
  shots.partyCast = PartySlotCharacter;
  shots.enemyCount = ShotEnemyCount;
  shots.enemyCast = ShotEnemyCast;
  shots.lockOn = ShotLockOn;
  shots.targetPoint = ShotTargetPoint;
  shots.isCameraTarget = ShotCameraTarget;
  SetShotCharacterHooks(shots);
  // The party and the hit-stop as the quest stage runs them.
  StagePartyHooks party = GetStagePartyHooks();
  FillPartyStageHooks(&party);
  party.resetHitStop = ResetHitStop;
  party.updateHitStop = UpdateHitStop;
  // The stage's pause, menu, item window and shortcuts follow the pad's
  // pressed action.
  party.decodePadAction = [] { return DecodePadAction(); };
  party.localPlayer = LocalPlayer;
  party.pickupPoint = PickupPoint;
  party.playCommonEffect = PlayCommonEffect;
  party.playActionVoice = PlayActionVoice;
  party.objectTimeScale = GetObjectTimeScale;
  // The stage's events see the party's positions, the enemies and their
  // appearance scenes through these.
  StageEventHooks events = GetStageEventHooks();
  FillEnemyStageHooks(&party, &events);
  SetStagePartyHooks(party);
  events.partyMember = PartySlotCharacter;
  events.isPartyAllDown = party.isAllDown;
  events.fillSpecialGauges = PartyGrantFormChange;
  // A stage event's hold on the party's pad: the field pad frozen with the
  // input state cleared, and lifted.
  events.resetPadInput = FreezeFieldPad;
  events.unfreezePartyInput = UnfreezeFieldPad;
  events.mainModelSlot = MainModelSlot;
  events.applyStatus = ApplyStatusEffect;
  SetStageEventHooks(events);
  // A party body falling under 40% of its hit points tells the party.
  // Material events of the motions reach the models' effect channels.
  SetMaterialEffectHooks(ModelMaterialEffectHooks());
  SetBodyLowHitPointsHook([](CPlayableCharacter*, int setupFlag) { PartyModeOneHook2(setupFlag != 0); });
  CameraCharaHooks hooks;
  hooks.isCharacter = IsCharacter;
  hooks.hitPoints = HitPoints;
  hooks.classWord = ClassWord;
  hooks.isInState = IsInState;
  hooks.getLockOn = GetLockOn;
  hooks.targetPoint = TargetPoint;
  hooks.pointGaugeKey = PointGaugeKey;
  hooks.findGauge = FindGauge;
  hooks.gauge = Gauge;
  hooks.publishLockTarget = PublishLockTarget;
  hooks.findJoint = FindJoint;
  hooks.jointMatrix = JointMatrix;
  hooks.mainMotionFrame = MainMotionFrame;
  hooks.isMainMotionEnding = IsMainMotionEnding;
  hooks.scenePlacement = ScenePlacement;
  hooks.countEnemiesNear = CountEnemiesNear;
  hooks.hasEnemyManager = HasEnemyManager;
  hooks.resetViewedMember = ResetViewedMember;
  hooks.selectViewedMember = SelectViewedMember;
  hooks.viewedMemberPoint = GetViewedMemberPoint;
  hooks.viewedMemberPosition = GetViewedMemberPosition;
  hooks.viewedMemberFocus = GetViewedMemberFocus;
  hooks.setViewPointFlag = SetViewPointFlag;
  SetCameraCharaHooks(hooks);
}
