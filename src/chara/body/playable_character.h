#pragma once
// The concrete body of every fighter on a stage: the enemy manager's bodies
// and, through the story player character, the party's. It adds the body's
// bookkeeping (voices cut at motion frames, partner, facial controller, query
// and body flags, phases, event mode) to the model side.
#include <cstdint>

#include "chara/body/character_plus.h"
#include "graphics/cvo3_ctrl.h"

// The hit-point, attack and defence factors of a scaled body (the default
// record, or the online record for the member count); false without one.
struct BodyScaling {
  float hitPoints, attack, defence;
};
using BodyScalingSource = bool (*)(BodyScaling* out);
// The game data's scaling records; unfilled, no body is scaled and none
// keeps its reaction words.
void SetBodyScalingSource(BodyScalingSource source);
// The ground kind 0 to 7 of a surface's attribute bits.
int ReduceGroundKind(std::uint32_t attribute);

class CPlayableCharacter;
// Told once when a body's hit points fall below 40% (the party's voice and
// HUD feed fill it).
void SetBodyLowHitPointsHook(void (*hook)(CPlayableCharacter* body, int setupFlag));

class CPlayableCharacter : public virtual CCharacterPlus {
 public:
  static constexpr int kBodyVoices = 16;

  CPlayableCharacter();
  ~CPlayableCharacter() override;

  // ---- own table (23 operations) ----
  virtual void ReturnToNeutral();
  virtual void ReturnToNeutralAlt();
  virtual void ResetHook() {}
  virtual void ModeHook(int) {}
  virtual void SetEventWord(int word) { own_.eventWord = word; }
  virtual void AnimateHook() {}
  virtual CPlayableCharacter* GetPartner() const { return own_.partner; }
  virtual void SetPartner(CPlayableCharacter* partner) { own_.partner = partner; }
  virtual void BeginEventMode();
  virtual int ComputePhase() const { return 0; }
  virtual void CheckPhaseChange() {}
  virtual float GetPhaseStep() const { return 1.0f; }
  virtual void TryEnterModeTwo();
  virtual void EndEventMode(int modeBit, int, int, bool stopVoices, bool force);
  virtual float GetExtraFactor() const { return 0.0f; }
  virtual Mat44* GetFirstAttachMatrix();
  virtual const Mat44* GetBoneMatrixByName(int slot, const char* bone) const;
  virtual bool EnterEventState(int action, const Vec4* position, const Vec4* rotation);
  virtual void StopVoicesInWindow(float from, float to);
  virtual void ProbeGround();
  virtual void AfterTimersHook() {}
  virtual void SetPhaseIndex(int) {}
  virtual void SetEquipRecord(const std::int32_t* pair, const std::int32_t* programSlots);

  // ---- overrides of the character's table ----
  void Init() override;
  void Release() override;
  void Update(float step) override;
  void Slot7() override {}  // IdleHook
  void Animate() override;
  void Slot11() override;  // AfterAnimateHook
  void Draw(const Mat44& view, const Mat44& projection) override;
  void DrawPass2(const Mat44& view, const Mat44& projection) override;  // DrawHook: blob shadow
  void DrawPass3(const Mat44& view, const Mat44& projection) override;  // DrawAgain
  void DrawPass4(const Mat44&, const Mat44&) override {}                // DrawExtra
  void DrawOutline(const Mat44& view, const Mat44& projection) override;
  void CallDraw(const Mat44& view, const Mat44& projection) override;  // DrawForward
  void UpdateWorldMatrix() override;                                   // BuildWorldMatrix
  void OnSlotEvaluated(int slot, int option) override;                 // SlotMotionHook
  void GetModelNodeMatrix(Mat44& out, int slot, int bone) const override;
  bool IsDrawable() const override;  // IsDrawableActive
  void DrawModels(const Mat44& view, const Mat44& projection) override;
  void Spawn() override;
  void ClearRuntimeState() override;
  void RefillGauges() override;
  void StartScriptedWalk() override;
  void StopScriptedWalk() override;
  void OnEventCue(int, int, int, int, int, int) override {}
  void OnAttackHit(CCast* target, CAtkObj* attack) override;
  void Despawn(int argument) override;
  bool IsOutOfPlay() const override { return own_.despawned == 1; }
  float GetSpecialCost() const override;
  float GetSpecialCostBase() const override;
  void AddToPartGauge(int part, float amount) override;
  bool IsQueryFlagA() const override { return own_.queryFlags[0] != 0; }
  bool IsQueryFlagB() const override { return own_.queryFlags[1] != 0; }
  bool IsQueryFlagC() const override { return own_.queryFlags[2] != 0; }
  bool GetShotOrigin(int entry, Vec4* origin, Vec4* direction) const override;
  void Think() override;
  void ResetStats(int useScaling) override;
  void OnShown() override {}
  CCharacter* GetPartnerCharacter() const override { return own_.partner; }
  void RequestMove(const Vec4& direction) override;
  bool CanStartPairSpecial() const override;
  bool CanRequestBitOne() const override;
  void OnStateEntered(int state, int subState) override;
  void ApplyPendingDamage() override;
  int UpdateStateNine() override;
  void AltUpdate() override;
  void UpdateHoldInputs() override;
  bool IsNotHittable(int attackKind) const override;
  float GetAttackPower(int attackKind) const override;
  int GetAttachedModelSlot(int attachment) const override;
  FacialController* GetFacialController() const override { return own_.facial; }
  bool IsFacialActive() const override;
  float GetCriticalRate() const override { return CCharacter::GetCriticalRate(); }
  void ApplyPendingPhase() override;
  void SetPhase(int) override {}
  void StepPhaseBack() override {}
  void SetPartOption(int part, int option) override;
  int GetPartOption(int part) const override;
  void SpawnCharacterEffect(int kind) override;

  // ---- not in the tables ----
  int FindFirstModeBit() const;
  int FindFirstLowModeBit() const;
  void ClearLowModeBits();
  bool CanAct() const;
  void ReviveFull();
  void RecordDefeat();
  bool TestBodyFlag(int bit) const { return (own_.bodyFlags >> bit & 1u) != 0; }
  void SetBodyFlag(int bit) { own_.bodyFlags |= 1u << bit; }
  void ClearBodyFlag(int bit) { own_.bodyFlags &= ~(1u << bit); }
  void SetFacialController(FacialController* facial) { own_.facial = facial; }
  void SetQueryFlag(int i, int value) {
    if (i >= 0 && i < 3) own_.queryFlags[i] = value;
  }
  void SetStepVector(const Vec4& v) { own_.stepVector = v; }
  int GetGroundKind() const { return own_.groundKind; }
  int GetPhaseIndex() const { return own_.phaseIndex; }
  int GetPendingPhase() const { return own_.pendingPhase; }
  int GetDespawnedFlag() const { return own_.despawned; }
  std::int16_t GetReactionWord(int i) const { return i == 0 || i == 1 ? reactionWords_[i] : -1; }
  std::int32_t GetEnemyWord() const { return enemyWord_; }
  std::int32_t GetEquipmentWord() const { return own_.equipmentWord; }
  // The weapon record `SetEquipRecord` looked up; null before any.
  const void* GetEquipmentRecord() const { return equipmentRecord_; }
  float GetSizeValueA() const { return sizeValueA_; }
  float GetSizeValueB() const { return sizeValueB_; }
  float GetShadowScale() const { return shadowScale_; }
  std::int8_t GetAbilityByte(int i) const { return GetStatusCounter(i); }
  float GetHitPointRatio() const { return HitPointRatio(); }
  // A voice the body cuts at a motion frame (or keeps past the event mode).
  void SetVoiceRecord(int i, std::int32_t handle, std::int32_t keep, float stopFrame) {
    if (i < 0 || i >= kBodyVoices) return;
    own_.voices[i].handle = handle;
    own_.voices[i].keep = keep;
    own_.voices[i].stopFrame = stopFrame;
  }
  std::int32_t GetVoiceHandle(int i) const { return i >= 0 && i < kBodyVoices ? own_.voices[i].handle : -1; }

 protected:
  // Cleared as one piece by the constructor, the destructor and Init.
  struct OwnBlock {
    std::int32_t equipmentWord;
    std::int32_t eventWord;
    std::int32_t groundKind;
    struct {
      std::int32_t handle;
      std::int32_t keep;
      float stopFrame;
    } voices[kBodyVoices];
    Vec4 stepVector;
    std::int32_t queryFlags[3];
    std::uint32_t bodyFlags;
    FacialController* facial;
    CPlayableCharacter* partner;
    std::int32_t phaseIndex, pendingPhase, despawned;
  };
  void ClearOwnBlock();

  float HitPointRatio() const;

  OwnBlock own_;
  std::int16_t reactionWords_[2] = {-1, -1};
  std::int32_t enemyWord_ = 0;
  float sizeValueA_ = 0.0f, sizeValueB_ = 0.0f, shadowScale_ = 0.0f;
  EffectSpawnRequest effectRequest_;
  const void* equipmentRecord_ = nullptr;
};
