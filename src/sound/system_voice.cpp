/*
 * Speaks short system lines by joining a speaker prefix and a line name into a cue name and
 * playing it into one shared handle, which the finished test and the stop then use. A second path
 * plays cues by number: a row and a column become a cue index in the tracked bank, and the cue id
 * is remembered so that it can be stopped. The quest announcement has a handle of its own, so
 * stopping a system line leaves that handle alone. Party talk keeps just the chosen set and a
 * state. An out-of-range speaker or row plays nothing.
 */
#include "sound/system_voice.h"

#include <cstdio>

#include "core/random.h"
#include "sound/positional_sound.h"
#include "sound/sound_layer.h"

namespace {

const char* const kSpeakersD[kSystemVoiceSpeakers] = {
    "n00", "n01", "n02", "n03", "n04", "n05", "n06", "n07", "n08", "n09", "n10", "n11", "n12", "n13",
    "g00", "g01", "g02", "g03", "g04", "g05", "g06", "g07", "g08", "g09", "g10", "g11", "g12", "g13"};
// As D, with the second forms of 08, 09 and 13 speaking as their first.
const char* const kSpeakersR[kSystemVoiceSpeakers] = {
    "n00", "n01", "n02", "n03", "n04", "n05", "n06", "n07", "n08", "n09", "n10", "n11", "n12", "n13",
    "g00", "g01", "g02", "g03", "g04", "g05", "g06", "g07", "n08", "n09", "g10", "g11", "g12", "n13"};

struct LineGroup {
  int group, count, step;
};
// "sysGGGNNN": groups of lines numbered from 10 in steps of 10.
constexpr LineGroup kLineGroups[] = {{1, 4, 10}, {2, 34, 10}, {3, 4, 10}, {4, 3, 10},
                                     {5, 3, 10}, {6, 40, 10}, {7, 3, 10}, {8, 3, 10}};

struct LineTable {
  char names[kSystemVoiceLines][12];
  LineTable() {
    // n runs on through all groups, so their counts must add up to kSystemVoiceLines (4 + 34 + 4 +
    // 3 + 3 + 40 + 3 + 3 = 94). The groups start at indices 0, 4, 38, 42, 45, 48, 88 and 91, and
    // the bare numbers given to LineAt below depend on that order.
    int n = 0;
    for (const LineGroup& g : kLineGroups)
      for (int i = 0; i < g.count; ++i)
        std::snprintf(names[n++], sizeof names[0], "sys%03d%03d", g.group, (i + 1) * g.step);
  }
};
// Built on the first call and kept until exit, so the name pointers handed out stay valid.
const LineTable& Lines() {
  static const LineTable table;
  return table;
}

// The speaker rows: the first row of each form as the sheet was authored, the
// rest of our sheets laid out after them (rows 22, 23 and 27 are rows 8, 9, 13).
constexpr int kFirstFormOffsets[kSpeakerRowColumns] = {1, 2, 3, 4, 9, 10, 11, 13};
constexpr int kSecondFormOffsets[kSpeakerRowColumns] = {1, 2, 3, 4, 5, 6, 7, 9};

SoundHandle g_handle = {-1, -1, 0};
char g_last_cue[32] = "";
int g_tracked_bank = 2;
SoundCueId g_tracked_cue = -1;
std::int32_t g_tracked_voice = -1;
// Stays -1 except while PlayRandomSpeakerRowCue or PlayCharaRowCue is running.
int g_current_row = -1;
SoundHandle g_announcement = {-1, -1, 0};
int g_party_talk_set = -1;
int g_party_talk_state = 0;

std::int32_t Speak(const char* prefix, const char* line) {
  std::snprintf(g_last_cue, sizeof g_last_cue, "%s%s", prefix, line);
  return PlayVoiceByName(g_last_cue, &g_handle);
}

bool ValidSpeaker(int speaker) { return speaker >= 0 && speaker < kSystemVoiceSpeakers; }

const char* LineAt(int index) { return SystemVoiceLineName(index); }

}  // namespace

const char* SystemVoiceSpeakerD(int speaker) { return ValidSpeaker(speaker) ? kSpeakersD[speaker] : nullptr; }
const char* SystemVoiceSpeakerR(int speaker) { return ValidSpeaker(speaker) ? kSpeakersR[speaker] : nullptr; }
const char* SystemVoiceLineName(int line) {
  return line >= 0 && line < kSystemVoiceLines ? Lines().names[line] : nullptr;
}

int SpeakerRowCue(int row, int column) {
  if (row < 0 || row >= kSystemVoiceSpeakers || column < 0 || column >= kSpeakerRowColumns) return -1;
  // Row 22 becomes row 8, so its column 0 is 8 * 11 + 1 = 89. The remaining second-form rows start
  // from 158 and lie ten cues apart: row 16, column 3 is 158 + 20 + 4 = 182.
  if (row == 22 || row == 23 || row == 27) row -= 14;
  if (row < 14) return row * 11 + kFirstFormOffsets[column];
  return 158 + (row - 14) * 10 + kSecondFormOffsets[column];
}

int GetCurrentSpeakerRow() { return g_current_row; }

std::int32_t PlaySystemVoiceLine(const char* line, int speaker) {
  return ValidSpeaker(speaker) && line ? Speak(kSpeakersD[speaker], line) : 0;
}
// List R holds n08, n09 and n13 twice, so two of the 28 indices lead to each of them.
std::int32_t PlayRandomSpeakerLine(const char* line) { return line ? Speak(kSpeakersR[RandBelow(28)], line) : 0; }
std::int32_t PlayRandomHeroineLine(const char* line) { return line ? Speak(kSpeakersD[RandBelow(14)], line) : 0; }
std::int32_t PlaySpeakerLine(const char* line, int speaker) {
  return ValidSpeaker(speaker) && line ? Speak(kSpeakersR[speaker], line) : 0;
}

std::int32_t PlayTitleVoice(int row) {
  // The old line is stopped before the row is checked, so an unknown row still silences it.
  StopSystemVoice();
  if (row == 0) return Speak(kSpeakersR[RandBelow(28)], LineAt(0));
  // The rows do not follow the line order: row 4 takes index 5, "sys002020".
  constexpr int kTitleLines[4] = {4, 6, 7, 5};
  if (row >= 1 && row <= 4) return Speak(kSpeakersD[RandBelow(14)], LineAt(kTitleLines[row - 1]));
  return 0;
}

std::int32_t PlayStoryMenuVoice(int row) {
  StopSystemVoice();
  return row >= 0 && row <= 4 ? Speak(kSpeakersD[2], LineAt(8 + row)) : 0;
}

std::int32_t PlayStoryMenuSpeakerVoice(int speaker, bool fixed) {
  StopSystemVoice();
  if (!ValidSpeaker(speaker)) return 0;
  // Group 3 fills indices 38 to 41: fixed takes its last line, otherwise one of the first three is
  // drawn.
  return Speak(kSpeakersD[speaker], LineAt(fixed ? 41 : 38 + RandBelow(3)));
}

std::int32_t PlayCharaSelectVoice(int speaker) {
  return ValidSpeaker(speaker) ? Speak(kSpeakersR[speaker], LineAt(42 + RandBelow(3))) : 0;
}

std::int32_t PlayResultVoice(int speaker, int type) {
  if (!ValidSpeaker(speaker)) return 0;
  // Types 0 to 2 have three variants each and types 3 to 6 have one: type 2 draws from 54 to 56,
  // type 6 gives 60.
  if (type >= 0 && type <= 2) return Speak(kSpeakersD[speaker], LineAt(48 + type * 3 + RandBelow(3)));
  if (type >= 3 && type <= 6) return Speak(kSpeakersD[speaker], LineAt(57 + type - 3));
  return 0;
}

std::int32_t PlayResultRankVoice(int speaker) {
  return ValidSpeaker(speaker) ? Speak(kSpeakersD[speaker], LineAt(88 + RandBelow(3))) : 0;
}

std::int32_t PlaySetupVoice(int speaker) {
  return ValidSpeaker(speaker) ? Speak(kSpeakersD[speaker], LineAt(91 + RandBelow(3))) : 0;
}

std::int32_t PlaySetupTypeVoice(int type) {
  if (!ValidSpeaker(type)) return 0;
  int line;
  if (type == 3)
    line = 91 + RandBelow(2);
  else if (type == 2)
    line = RandBelow(2) == 0 ? 91 : 93;
  else
    line = 91 + RandBelow(3);
  return Speak(kSpeakersD[type], LineAt(line));
}

std::int32_t PlayRandomSystemVoice(int row) {
  if (row < 0 || row > 2) return 0;
  return Speak(kSpeakersR[RandBelow(28)], LineAt(1 + row));
}

std::int32_t PlayLoadingVoice(int speaker) { return ValidSpeaker(speaker) ? Speak(kSpeakersD[speaker], LineAt(3)) : 0; }

std::int32_t PlayOptionsVoice() {
  StopSystemVoice();
  return Speak(kSpeakersD[2], LineAt(1));
}

bool IsSystemVoiceFinished() { return IsSoundHandleFinished(&g_handle); }
void StopSystemVoice() { StopSoundHandle(&g_handle); }
const char* LastSystemVoiceCueName() { return g_last_cue; }

void SelectTrackedBank() { g_tracked_bank = 2; }

void PlayTrackedCue(int cue) {
  // The id stays set after the cue ends, so the -1 tests below matter only before the first play.
  g_tracked_cue = MakeSoundCueId(g_tracked_bank, cue);
  g_tracked_voice = PlayCue(g_tracked_cue, kSoundKindSe, nullptr, 1.0f, 0);
}

bool IsTrackedCuePlaying() { return g_tracked_cue != -1 && IsCuePlaying(g_tracked_cue); }

void StopTrackedCue() {
  if (g_tracked_cue != -1) StopCue(g_tracked_cue, 0);
}

void PlaySpeakerRowCue(int column) {
  // The row must be set beforehand; the two functions below do so and clear it again afterwards.
  if (g_current_row < 0) return;
  const int cue = SpeakerRowCue(g_current_row, column);
  if (cue >= 0) PlayTrackedCue(cue);
}

void PlayRandomSpeakerRowCue(int column) {
  g_current_row = GetRandomGen().RangeI(0, 21);
  // Must come before the new play, which overwrites the remembered id and leaves the old cue out
  // of reach.
  StopTrackedCue();
  PlaySpeakerRowCue(column);
  g_current_row = -1;
}

void PlayCharaRowCue(int chara, bool secondForm, int column) {
  StopTrackedCue();
  // Second forms lie 14 rows after the first ones: character 8 gives row 22, which SpeakerRowCue
  // leads back to row 8.
  g_current_row = secondForm ? chara + 14 : chara;
  PlaySpeakerRowCue(column);
  g_current_row = -1;
}

void PlayUnlockVoice(int chara, bool secondForm) { PlayCharaRowCue(chara, secondForm, 3); }
void PlayRandomUnlockVoice() { PlayRandomSpeakerRowCue(7); }

std::int32_t PlayQuestAnnouncement(int index, bool secondSpeaker) {
  // Only index 0 chooses between two speakers' cues; another index gives cue 0.
  const int cue = index == 0 ? (secondSpeaker ? 2724 : 2566) : 0;
  g_announcement.cueId = MakeSoundCueId(g_tracked_bank, cue);
  g_announcement.voice = PlayEmitterSound(g_announcement.cueId, 4, nullptr, nullptr);
  return g_announcement.voice;
}

bool IsQuestAnnouncementPlaying() { return IsSoundHandlePlaying(&g_announcement); }

void ResetQuestAnnouncement() { g_announcement = {-1, -1, 0}; }

bool SelectPartyTalk(int set, bool forced) {
  if (set == g_party_talk_set && !forced) return false;
  g_party_talk_set = set;
  g_party_talk_state = 2;
  return true;
}

// The draw can land on the set already chosen; the selection is then refused and set and state
// stay as they are.
void RequestPartyTalkA() { SelectPartyTalk(9 + RandBelow(3), false); }
void RequestPartyTalkB() { SelectPartyTalk(15 + RandBelow(3), false); }
void RequestPartyTalkC() { SelectPartyTalk(24 + RandBelow(3), false); }
int GetPartyTalkSet() { return g_party_talk_set; }
int GetPartyTalkState() { return g_party_talk_state; }

void ResetPartyTalk() {
  // With -1 here, the set chosen last can be selected again without forcing.
  g_party_talk_set = -1;
  g_party_talk_state = 0;
}
