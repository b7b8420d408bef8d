#pragma once
// One fighter of the party as the player sees it: a person in up to two
// forms (normal and transformed), each its own character, of which only the
// active one is on the stage. The member hands its brain to the active form,
// swaps the forms in a timed change, counts a respawn down after the active
// form goes down and lets a resting member regain hit points.
#include <cstdint>

#include "core/math.h"

class CBrainPad;
class CStoryPlayable;
struct CharaSaveRecord;

class PartyMember {
 public:
  // Frames of the form change, and the frame the forms swap at.
  static constexpr float kFormChangeFrames = 52.0f;
  static constexpr float kFormSwapFrame = 12.0f;
  // Frames a member of an online party lies down before it respawns.
  static constexpr float kOnlineRespawnFrames = 1800.0f;
  // A resting member regains this share of its maximum per frame.
  static constexpr float kRestingShare = 1.0f / 6000.0f;

  // Forms, brain and partner gone. The quest reset also clears the respawn
  // and form-change clocks; the release leaves them.
  void Clear(bool clocksToo);
  void SetForm(int i, CStoryPlayable* character);
  void SelectForm(int i);
  CStoryPlayable* GetForm(int i) const { return i == 0 || i == 1 ? forms_[i] : nullptr; }
  CStoryPlayable* GetCharacter() const { return active_; }
  void SetPartner(PartyMember* partner) { partner_ = partner; }
  PartyMember* GetPartner() const { return partner_; }
  // No active form counts as down.
  bool IsDown() const;
  bool IsTransformActive() const { return formIndex_ == 1; }

  // Offline: levels and form halves from the member's copy of its save
  // record (the forms already bound).
  void SetupFromSave(const CharaSaveRecord& record);
  void ApplyStart();
  void RefreshPartner();
  void SetBrain(CBrainPad* brain);
  CBrainPad* GetBrain() const { return brain_; }
  void Place(const Vec4& position, const Vec4& rotation);
  void ApplyQuestFlag(int k, bool on);
  std::int32_t SumDefeats() const;
  // Level and experience of the forms into the save record (form 1 last:
  // both forms share the record).
  void WriteBack(CharaSaveRecord* record) const;
  // The active form gives its place, stance, combo and clock to the form
  // now active (a form change, or a partner switch with the outgoing
  // member's character).
  void HandOver(CStoryPlayable* from);

  // Per frame. The active member's clocks (respawn, form change), then its
  // character's update.
  void UpdateActive(float step);
  void StepClocks(float step);
  void UpdateStandby(float step);

  void SetRespawnLimit(float frames) { respawnLimit_ = frames; }
  float GetRespawnElapsed() const { return respawnElapsed_; }
  float GetRespawnLimit() const { return respawnLimit_; }
  bool IsChangingForm() const { return formChange_ != 0; }
  float GetFormChangeClock() const { return formClock_; }
  const Vec4& GetStartPosition() const { return startPosition_; }

 private:
  void UpdateOnStage(float step);
  void RespawnStep(float step);
  void Respawn();
  void StartFormChange();
  void FormChangeStep(float step);
  void SwapForms();

  Vec4 startPosition_{0, 0, 0, 0};
  Vec4 startRotation_{0, 0, 0, 0};
  CStoryPlayable* forms_[2] = {};
  CStoryPlayable* active_ = nullptr;
  PartyMember* partner_ = nullptr;
  CBrainPad* brain_ = nullptr;
  std::int32_t formIndex_ = 0;
  float respawnLimit_ = 0.0f;
  float respawnElapsed_ = 0.0f;
  std::int32_t formChange_ = 0;
  float formClock_ = 0.0f;
  float formClockPrevious_ = 0.0f;
};
