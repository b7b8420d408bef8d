#pragma once
// One fighter of the party as the player sees it: a person in up to two
// forms (normal and transformed), each its own character, of which only the
// active one is on the stage. The member hands its brain to the active form,
// swaps the forms in a timed change, counts a respawn down after the active
// form goes down and lets a resting member regain hit points.
#include <cstdint>

#include "core/math.h"

class CameraManager;
class CBrainPad;
class CCharaActVoice;
class CStoryPlayable;
struct CharaSaveRecord;
struct FormHalf;
struct FormLevel;

// Turns the manager's follow camera to look the way `rotation` faces (its
// yaw; the camera keeps its pitch). Nothing without a manager.
void TurnCameraBehind(CameraManager* camera, const Vec4& rotation);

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

  // Offline: levels, form halves and each form's weapon programs from the
  // member's copy of its save record (the forms already bound).
  void SetupFromSave(const CharaSaveRecord& record);
  // Online: form 0 from a room member's setup.
  void SetupFromRoom(const FormHalf& form, const FormLevel& level, const std::uint8_t* programSlots);
  void SetRoomFlag(bool fromRoom);
  // The voice player of player index `player` speaks for the forms, started
  // for form 0.
  void SetupVoice(int player);
  CCharaActVoice* GetVoicePlayer() const { return voice_; }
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

  // The quest's stopwatch of down time runs while the member lies down.
  void TimerStep();

  // Upgrade programs switch on at their activation times (seconds of the
  // quest): the times of each form's programs, ascending; cleared for a
  // member of an empty slot. Running one recomputes the form's parameters,
  // at most one activation per form and frame. At the end the consumable
  // programs of each form's weapon are used up.
  void BuildProgramTimers();
  void ClearProgramTimers();
  void RunProgramTimers();
  void FinishPrograms();
  int GetProgramTimerCount(int form) const { return form == 0 || form == 1 ? programTimers_[form].count : 0; }
  int GetProgramTimerNext(int form) const { return form == 0 || form == 1 ? programTimers_[form].next : 0; }
  std::int32_t GetProgramTime(int form, int i) const;

  // The active form's lines: a result line of its action rows, a named hit
  // or comment line; the voice's emitter; whether the voice player is idle.
  void SayResult(int kind);
  void SayHit(int kind);
  void SayComment(int kind);
  void VoiceHook(void* context) const;
  bool VoiceIdle() const;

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

  static constexpr int kProgramTimes = 6;
  struct ProgramTimer {
    std::int32_t times[kProgramTimes];
    std::int32_t next;
    std::int32_t count;
  };

  Vec4 startPosition_{0, 0, 0, 0};
  Vec4 startRotation_{0, 0, 0, 0};
  CStoryPlayable* forms_[2] = {};
  CStoryPlayable* active_ = nullptr;
  PartyMember* partner_ = nullptr;
  CBrainPad* brain_ = nullptr;
  CCharaActVoice* voice_ = nullptr;
  ProgramTimer programTimers_[2] = {};
  std::int32_t formIndex_ = 0;
  float respawnLimit_ = 0.0f;
  float respawnElapsed_ = 0.0f;
  std::int32_t formChange_ = 0;
  float formClock_ = 0.0f;
  float formClockPrevious_ = 0.0f;
};
