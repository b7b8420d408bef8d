#pragma once
// A gimmick: a placed stage object (a barrier, a door, a crate) that comes out
// when its appear conditions hold, blocks bodies and the camera with its
// kind's collision data while it is active, and vanishes when its end record
// fires or, when breakable, when hits have worn its durability down to 0.
#include <cstdint>

#include "core/math.h"
#include "core/name_hash.h"
#include "graphics/effect_pool.h"
#include "stage/cast.h"
#include "stage/damage_ctrl.h"
#include "stage/gimmick_data.h"

class CameraManager;
class CEventCtrl;
struct CatSlot;

// Material-animation states.
enum GimmickAnimState : std::int16_t {
  kGimmickAnimNone = 0,
  kGimmickAnimIn = 1,
  kGimmickAnimLoop = 2,
  kGimmickAnimOut = 3
};

// Effect numbers by out-effect column: row 0 appear, row 1 vanish (-1 none);
// the break effect by break-effect row.
inline constexpr std::int32_t kGimmickOutEffects[2][2] = {{67, 68}, {69, -1}};
inline constexpr std::int32_t kGimmickBreakEffects[4] = {0, 0, 0, 0};
// Objects farther than this from the camera are not drawn (the square of
// 14400 units); nor are objects within 100 units of the camera unless their
// grid is marked for the camera.
inline constexpr float kGimmickDrawRangeSq = 2.0736e8f;
inline constexpr float kGimmickNearSq = 10000.0f;

class CObjectBase : public CCast {
 public:
  static constexpr int kDamageCapacity = 10;

  CObjectBase();
  ~CObjectBase() override;

  void Init() override;
  void Release() override;
  void Animate() override;
  void Draw(const Mat44& view, const Mat44& projection) override;
  void DrawPass2(const Mat44&, const Mat44&) override {}
  // Hits from anything but an enemy character, once per attack, while the
  // object is breakable; they count at the next step.
  bool ReceiveHit(CCast* attack, const Vec4& point, std::int32_t hitBits) override;
  // The one hit part's gauge is the durability: a broken object takes no
  // hit test.
  float GetGauge(int index) const override { return index == 0 ? durability_ : 0.0f; }

  // Builds the object from its record; the pack its model came from, or null
  // when its model is missing (nothing is made then).
  const CatSlot* Create(const GimmickRecord& record, const GimmickShapeParams& shape, const char* kindName);
  void Step(float step);
  void DrawNoFade(const Mat44& view, const Mat44& projection);
  void Break();
  void EndByEvent();
  void Appear();
  bool CheckAppear(const Vec4* position, CEventCtrl& events);
  // True when the end action holds at one of the players' positions (null
  // entries are skipped); a timed end advances once per call.
  bool CheckEnd(const Vec4* const* positions, int count, CEventCtrl& events);
  void ResetToPlacement();
  // True when the draw from a camera at `eye` shows the object.
  bool IsDrawnFrom(const Vec4& eye) const;

  // The kind's collision data (set by the manager).
  void SetKindData(std::int32_t grid, bool gridCamera, const std::int32_t (&meshes)[3], const bool (&meshCamera)[3]);
  void SetDurability(float value) { durability_ = durabilityMax_ = value; }
  // The camera manager whose active camera the draw measures from.
  void SetCameraManager(CameraManager* camera) { camera_ = camera; }

  bool IsAppeared() const { return appeared_; }
  bool IsActive() const { return active_; }
  bool IsVisible() const { return visible_; }
  bool IsBreakable() const { return breakable_; }
  bool IsBroken() const { return durability_ <= 0.0f; }
  bool IsBarrier() const;
  bool HasBreakEffect() const { return hasBreakEffect_; }
  std::int16_t GetBreakEffect() const { return breakEffect_; }
  bool HasOutEffectColumn() const { return hasOutColumn_; }
  std::int32_t GetOutEffectColumn() const { return outColumn_; }
  bool DrawsWithoutFade() const { return noFade_; }
  float GetDurability() const { return durability_; }
  float GetDurabilityMax() const { return durabilityMax_; }
  float GetPendingDamage() const { return pendingDamage_; }
  bool IsHitPending() const { return hitFlag_; }
  NameKey GetKindHash() const { return kindHash_; }
  std::int16_t GetAnimState() const { return animState_; }
  EffectHandle GetEffectHandle() const { return effectHandle_; }
  std::int32_t GetGridNumber() const { return grid_; }
  bool IsGridCameraMarked() const { return gridCamera_; }
  std::int32_t GetMeshNumber(int kind) const { return kind >= 0 && kind < 3 ? meshes_[kind] : -1; }
  bool IsMeshCameraMarked(int kind) const { return kind >= 0 && kind < 3 && meshCamera_[kind]; }
  const StageEventCondition& GetAppearCondition(int i) const { return i == 0 ? appear_ : appear2_; }
  const StageEventEnd& GetEnd() const { return end_; }
  const Vec4* GetFootprint() const { return footprint_; }
  CDamageCtrl& GetDamageRecord() { return damage_; }

 private:
  void ClearObjectState();
  // Row 0 appear, row 1 vanish.
  void SpawnOutEffect(int row);
  void KillEffect();
  void PlayAnimation(const void* block, std::int32_t size, std::int16_t state);
  void ApplyPendingHit();

  CDamageCtrl damage_;
  CCast* damageItems_[kDamageCapacity] = {};
  bool appeared_ = false;
  bool active_ = false;
  bool visible_ = false;
  bool breakable_ = false;
  bool hasBreakEffect_ = false;
  std::int16_t breakEffect_ = 0;
  bool hasOutColumn_ = false;
  std::int32_t outColumn_ = 0;
  bool noFade_ = false;
  float durability_ = 1.0f;
  float durabilityMax_ = 1.0f;
  float pendingDamage_ = 0;
  bool hitFlag_ = false;
  NameKey kindHash_ = 0;
  std::int16_t animState_ = kGimmickAnimNone;
  const void* animIn_ = nullptr;
  const void* animLoop_ = nullptr;
  const void* animOut_ = nullptr;
  std::int32_t animInSize_ = 0, animLoopSize_ = 0, animOutSize_ = 0;
  void* motion_ = nullptr;
  EffectHandle effectHandle_ = -1;
  Vec4 placedPosition_{0, 0, 0, 0};
  Vec4 placedRotation_{0, 0, 0, 0};
  Vec4 placedScale_{1, 1, 1, 1};
  Vec4 footprint_[4] = {};
  StageEventCondition appear_{};
  StageEventCondition appear2_{};
  StageEventEnd end_{};
  std::int32_t grid_ = -1;
  std::int32_t meshes_[3] = {-1, -1, -1};
  bool gridCamera_ = false;
  bool meshCamera_[3] = {false, false, false};
  CameraManager* camera_ = nullptr;
  float step_ = 1.0f;
};
