#pragma once
// The player character of the party: a playable body with the character's
// own facial record, its counters for the quest (defeats, combo), the
// accessories and the form and program slots it was built with.
#include <cstdint>

#include "chara/body/display_model.h"
#include "chara/body/facial_controller.h"
#include "chara/body/playable_character.h"
#include "chara/chara_data.h"
#include "gamedata/chara_params.h"
#include "graphics/model_object.h"

struct FormHalf;

// The level record a form is built with: level, experience and four bytes
// (the hit-point, attack and defence point counts, then the level word that
// opens the chain's level conditions), as the save record keeps them.
struct FormLevel {
  std::int32_t level = 1;
  std::int32_t experience = 0;
  std::uint8_t bytes[4] = {};
};

// The placement a part record of the story player starts with, as its
// 40-byte record holds it: the attach point, a flag word, the offset, the
// rotation in radians and the scale.
struct PartPlacement {
  std::int16_t attachPoint;
  std::uint16_t flags;
  float offset[3];
  float rotation[3];
  float scale[3];
};
static_assert(sizeof(PartPlacement) == 40);

// The part records' placement before anything is built: the five
// accessories, then the six attachments.
constexpr int kPartRecordCount = kAccessoryCount + DisplayModelGroup::kRecords;
extern const PartPlacement kDefaultPartPlacement[kPartRecordCount];

class CStoryPlayable : public CPlayableCharacter {
 public:
  static constexpr int kFormHalfBytes = 136;
  static constexpr int kProgramSlotBytes = 12;

  CStoryPlayable();
  ~CStoryPlayable() override;

  // ---- overrides of the body's own table ----
  void BeginEventMode() override;
  void EndEventMode(int modeBit, int a, int b, bool stopVoices, bool force) override;
  // formHalf: the 136-byte form half (word 0 the equipment record key, word 1 the equipment word).
  void SetEquipRecord(const std::int32_t* formHalf, const std::int32_t* programSlots) override;
  // ---- new operations appended to the body's table ----
  virtual void ResetQuestCounters();
  // The stats from the form half, level, point counts, the programs active
  // after `elapsed` seconds of the quest and the pair's bond; the gauges
  // carry over. `keep` (or a key with no character index) leaves the body's
  // own parameters.
  virtual void ComputeParameters(int keep, float elapsed);
  // A situation line (the kind is the voice cue; the context flag its
  // priority); the mouth opens while it plays. False when nothing started.
  virtual int PlaySituationVoice(int kind, int contextFlag, int alternate);
  virtual void GetLevelRange(int* outMax, int* outMin) const;

  // The accessories' models, the first model and texture of each loaded
  // accessory archive in turn (the first without a model ends them), each
  // shown through a display record at the attach point of its "POSINFO"
  // bone with that record's offset, rotation and scale.
  void CreateAccessoryModels();
  // The form data's accessory placements onto the accessories' records.
  void ApplyAccessorySettings();
  int GetAccessoryCount() const { return accessoryCount_; }
  const DisplayModelRecord& GetAccessoryRecord(int i) const { return accessoryRecords_[i]; }
  // The six attachment records; the body draws the attachment models
  // itself, so these hold only their placement.
  const DisplayModelRecord& GetAttachmentRecord(int i) const { return attachmentRecords_.records[i]; }

  // ---- overrides of the character's table ----
  void Init() override;
  void Slot11() override;
  void Draw(const Mat44& view, const Mat44& projection) override;
  const void* GetCommonAttackTable() const override { return commonAttackTable_; }
  void Spawn() override;
  void Despawn(int argument) override;
  void RefillGauges() override;
  void ResetStats(int useScaling) override;
  // Voices need a voice player handed in; kind 0 always speaks at 25; the
  // lock word keeps kinds 0, 4, 11 and 14-19 quiet and a mute all but kinds
  // 0 and 14-19.
  bool PlayVoice(int kind, int priority, int flag) override;
  void SetUpVoice() override;
  // A line of the character's named voices (the party's comments and idle
  // lines); false when it has no voice or the line did not play.
  bool SayNamed(int kind, int priority);
  void ApplyPendingDamage() override;
  void OnSpecialAttackStart() override;
  void DrawModels(const Mat44& view, const Mat44& projection) override;
  void GetVoiceEmitter(void* emitter) const override;

  // The form's half, level record and program slots (null: none equipped).
  void BuildForm(const FormHalf& half, const FormLevel& level, const std::uint8_t* programSlots = nullptr);
  // The member's voice player (null: the character stays silent).
  void SetVoice(CCharaActVoice* player);
  // Another form's or member's place, stance and running combo.
  void TakeOverFrom(CStoryPlayable& from);
  // Enemy defeats of a frame, counted up to 9999.
  void CreditDefeats(int n);
  void SetVoiceLockWord(std::int32_t word) { work_.voiceWord = word; }
  std::int32_t GetLevel() const { return level_; }
  std::int32_t GetExpToNextLevel() const { return expToNextLevel_; }

  void SetCommonAttackTable(const void* table) { commonAttackTable_ = table; }
  void SetSetupFromRoom(bool fromRoom) { setupFromRoom_ = fromRoom ? 1 : 0; }
  std::int32_t GetDefeatCount() const { return defeatCount_; }
  std::int32_t GetComboTracker() const { return comboTracker_; }
  std::int32_t GetExperience() const { return experience_; }
  std::int32_t GetWeaponKey() const;
  const std::uint8_t* GetProgramSlots() const { return programSlots_; }

 protected:
  // The parameter block's words into the body's stats.
  void ApplyParamBlock(const CharaParamBlock& block);

  std::int32_t expToNextLevel_ = 0;
  std::int32_t experience_ = 0;
  std::int32_t defeatCount_ = 0;
  std::int32_t comboTracker_ = 0;
  const void* commonAttackTable_ = nullptr;
  FacialController facialRecord_;
  std::uint8_t formHalf_[kFormHalfBytes] = {};
  std::uint8_t programSlots_[kProgramSlotBytes] = {};
  std::uint8_t setupFromRoom_ = 0;
  std::int32_t level_ = 1;
  std::int32_t voiceFlag_ = 0;
  std::uint8_t levelBytes_[4] = {};
  ModelObject accessoryModels_[kAccessoryCount];
  DisplayModelRecord accessoryRecords_[kAccessoryCount];
  DisplayModelGroup attachmentRecords_;
  int accessoryCount_ = 0;
};
