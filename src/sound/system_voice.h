#pragma once
// System voice lines: menus, result screens, the loading screen and the stage greet
// the player with short lines of one of the playable characters, from the
// "SYS_VOICE" sheet (slot 2). A cue name is a speaker prefix and a line name
// ("n00" + "sys001020"). Also the speaker-row cues played by index and the
// stage's quest announcement.
#include <cstdint>

constexpr int kSystemVoiceSpeakers = 28;
constexpr int kSystemVoiceLines = 94;
constexpr int kSpeakerRowColumns = 8;

const char* SystemVoiceSpeakerD(int speaker);
const char* SystemVoiceSpeakerR(int speaker);
const char* SystemVoiceLineName(int line);
// The cue index of a speaker row's column (rows in the order of list D); -1 outside.
int SpeakerRowCue(int row, int column);
int GetCurrentSpeakerRow();

std::int32_t PlaySystemVoiceLine(const char* line, int speaker);
std::int32_t PlayRandomSpeakerLine(const char* line);
std::int32_t PlayRandomHeroineLine(const char* line);
std::int32_t PlaySpeakerLine(const char* line, int speaker);
std::int32_t PlayTitleVoice(int row);
std::int32_t PlayStoryMenuVoice(int row);
std::int32_t PlayStoryMenuSpeakerVoice(int speaker, bool fixed);
std::int32_t PlayCharaSelectVoice(int speaker);
std::int32_t PlayResultVoice(int speaker, int type);
std::int32_t PlayResultRankVoice(int speaker);
std::int32_t PlaySetupVoice(int speaker);
std::int32_t PlaySetupTypeVoice(int type);
std::int32_t PlayRandomSystemVoice(int row);
std::int32_t PlayLoadingVoice(int speaker);
std::int32_t PlayOptionsVoice();
bool IsSystemVoiceFinished();
void StopSystemVoice();
// The cue name the last line operation played (empty when none).
const char* LastSystemVoiceCueName();

void SelectTrackedBank();
void PlayTrackedCue(int cue);
bool IsTrackedCuePlaying();
void StopTrackedCue();
void PlaySpeakerRowCue(int column);
void PlayRandomSpeakerRowCue(int column);
void PlayCharaRowCue(int chara, bool secondForm, int column);
void PlayUnlockVoice(int chara, bool secondForm);
void PlayRandomUnlockVoice();

std::int32_t PlayQuestAnnouncement(int index, bool secondSpeaker);
bool IsQuestAnnouncementPlaying();
void ResetQuestAnnouncement();

// Party talk: the characters' requests only choose the talk set that a later
// talk would use; nothing here plays it. A selection refuses (false) the set
// already chosen unless forced, and otherwise records the set with state 2.
bool SelectPartyTalk(int set, bool forced);
void RequestPartyTalkA();  // set 9, 10 or 11
void RequestPartyTalkB();  // set 15, 16 or 17
void RequestPartyTalkC();  // set 24, 25 or 26
int GetPartyTalkSet();     // -1 before any selection
int GetPartyTalkState();   // 0 before any selection
void ResetPartyTalk();
