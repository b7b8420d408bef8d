#pragma once
// Character action voices: a character asks its player to voice an action row; the
// player picks one of the row's lines at random from the character's voice set,
// keeps one line at a time with a priority, damps repetition and places the voice
// at the speaker. Party and support characters speak from their own voice sheet;
// enemies speak cues of the "ACTSE" sheet.
#include <cstdint>

#include "core/math.h"
#include "core/name_hash.h"
#include "sound/sound_engine.h"

// The speaker as the character code keeps it.
struct VoiceSource {
  Vec4 position;
  Vec4 direction;
  std::int32_t speakerKey;
  std::uint8_t positional;
};

struct VoiceRow {
  const std::int32_t* lines;
  std::uint16_t count;
};

struct VoiceSetRecord {
  NameKey key;
  const std::uint16_t* lineCues;
  const VoiceRow* rows;
  const std::uint16_t* specialLineCues;
  const VoiceRow* specialRows;
  int rowCount;
  int specialRowCount;
};

struct PairLine {
  std::uint16_t cue;
  std::uint8_t key;
  std::uint8_t partner;
  std::uint16_t textLine;  // special pairs only
};
struct PairTable {
  int count;
  const PairLine* entries;
};

constexpr int kPlayerVoiceSets = 35;
constexpr int kEnemyVoiceSets = 80;

const VoiceSetRecord* FindPlayerVoiceSet(NameKey key);
const VoiceSetRecord* FindEnemyVoiceSet(NameKey key);
// The character id of a player voice-set name (its place in the player list); -1.
int FindVoiceCharaId(NameKey key);
// The character id of a key for the pair tables (the database's); unset: the
// voice-set places.
void SetCharaIdSource(int (*charaId)(NameKey));
const PairTable* GetActionPairTable(int charaId);
const PairTable* GetSpecialPairTable(int charaId);

// Hooks into the layers above: the online flag of the quest, and the HUD's text
// of a pair line or an action line. Unset: offline, no text shown.
void SetActionVoiceHooks(bool (*online)(), void (*showPairText)(const void* speaker, int textLine),
                         void (*showLineText)(const void* speaker, int line, int textKind));

class CCharaActVoice {
 public:
  virtual ~CCharaActVoice() = default;
  virtual void InitPlayer(int mode, NameKey name);
  virtual std::int32_t PlayLine(int cue, const VoiceSource* source, int priority);
  virtual std::int32_t PlayAction(int row, const VoiceSource* source, int priority, bool plain);
  virtual std::int32_t PlayVoice(SoundCueId id, const VoiceSource* source, int priority);
  virtual std::int32_t PlayVoicePlain(SoundCueId id, const VoiceSource* source, int priority);
  virtual void StopLine();
  virtual bool IsSpeaking();
  virtual int GetEventRow(int event);
  virtual bool UpdatePosition(const VoiceSource* source);
  virtual void SetVoiceSet(NameKey name);
  virtual void SetPartner(NameKey name);
  virtual std::int32_t PlaySpecial(int row, const VoiceSource* source, int priority, const void* speaker, int textKind);
};

class CCharaActVoiceM : public CCharaActVoice {
 public:
  void InitPlayer(int mode, NameKey name) override;
  std::int32_t PlayLine(int cue, const VoiceSource* source, int priority) override;
  std::int32_t PlayAction(int row, const VoiceSource* source, int priority, bool plain) override;
  std::int32_t PlayVoice(SoundCueId id, const VoiceSource* source, int priority) override;
  std::int32_t PlayVoicePlain(SoundCueId id, const VoiceSource* source, int priority) override;
  void StopLine() override;
  bool IsSpeaking() override;
  int GetEventRow(int event) override;
  bool UpdatePosition(const VoiceSource* source) override;
  void SetVoiceSet(NameKey name) override;
  void SetPartner(NameKey name) override;
  std::int32_t PlaySpecial(int row, const VoiceSource* source, int priority, const void* speaker,
                           int textKind) override;
  void Refresh();
  void ClearLine();

  SoundCueId cueId = -1;
  std::int32_t voice = -1;
  const VoiceSetRecord* voiceSet = nullptr;
  const PairTable* pairP = nullptr;
  const PairTable* pairS = nullptr;
  NameKey nameKey = 0;
  NameKey partnerKey = 0;
  std::int32_t bank = 2;
  std::int32_t lastCue = -1;
  std::uint16_t priority = 0;
  std::int16_t cooldown = 0;
  std::int16_t partnerId = -1;
  std::uint8_t mode = 0;
  std::uint8_t enemySet = 0;
  std::uint8_t active = 0;
  std::uint8_t positional = 0;

 private:
  std::int32_t PlayPair(const PairTable* table, int key, const VoiceSource* source, int priority,
                        const PairLine** found);
};

class CCharaActVoiceE : public CCharaActVoice {
 public:
  void InitPlayer(int mode, NameKey name) override;
  std::int32_t PlayLine(int cue, const VoiceSource* source, int priority) override;
  std::int32_t PlayAction(int row, const VoiceSource* source, int priority, bool plain) override;
  std::int32_t PlayVoice(SoundCueId id, const VoiceSource* source, int priority) override;
  int GetEventRow(int event) override;
  bool UpdatePosition(const VoiceSource* source) override;
  void Refresh();
  void ClearEntries();

  struct Speech {
    std::int32_t speakerKey = 0;
    SoundCueId cueId = -1;
    std::int32_t voice = -1;
    std::int16_t priority = 0;
  };
  Speech entries[8];
  const VoiceSetRecord* voiceSet = nullptr;
  NameKey nameKey = 0;
  std::int32_t bank = 3;
  std::int32_t damper = 0;
  std::uint8_t active = 0;
};

CCharaActVoice* GetPartyVoicePlayer(int slot);
CCharaActVoice* GetActionVoicePlayer(int other, NameKey name);
CCharaActVoice* GetNullVoicePlayer();
void UpdateActionVoicePlayers();
void ResetActionVoicePlayerStates();
void ClearPartnerList();
void AddPartner(int id);
std::int32_t PlayCharacterVoice3D(SoundCueId id, std::int32_t kind, const VoiceSource* source);
// Every player marked unused; the enemy players and the further character player only.
void FreeAllActionVoicePlayers();
void FreeEnemyActionVoicePlayers();
