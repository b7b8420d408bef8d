/*
 * Turns an action row or a cue number into a playing voice. A row names a few line indexes, one of
 * them is drawn, the line maps to a cue, and bank plus cue form the id given to the sound engine.
 * The voice-set tables are built on first use and shared by the players, which sit in fixed pools
 * and are claimed through GetActionVoicePlayer. UpdateActionVoicePlayers has to run regularly,
 * because its Refresh calls notice finished voices and count the cooldowns down.
 */
#include "sound/action_voice.h"

#include <array>
#include <cstdio>

#include "core/random.h"
#include "sound/cue_sheets.h"
#include "sound/positional_sound.h"
#include "sound/sound_layer.h"

namespace {

// ---------------------------------------------------------------- voice-set tables
//
// A player set's line n is cue n + 4 of its own sheet; its special line n is cue
// 100 + n. Enemy lines are cues 190 to 203 of "ACTSE". Rows list line indexes.

constexpr int kPlayerLines = 89;
constexpr int kSpecialLines = 25;
constexpr int kEnemyLines = 14;

// Filled at compile time, so entry i is simply base + i: base 4 with 89 lines covers cues 4 to 92,
// and base 100 with 25 lines covers 100 to 124.
template <int N>
struct CueMap {
  std::uint16_t cues[N];
  constexpr explicit CueMap(int base) : cues() {
    for (int i = 0; i < N; ++i) cues[i] = static_cast<std::uint16_t>(base + i);
  }
};
constexpr CueMap<kPlayerLines> kPlayerLineCues(4);
constexpr CueMap<kSpecialLines> kSpecialLineCues(100);
constexpr CueMap<kEnemyLines> kEnemyLineCues(190);

// Each use is its own lambda with its own static array, so the pointer kept in the VoiceRow stays
// valid for the whole run. The count is taken from the array, which cannot be empty; an empty row
// is therefore written as VoiceRow{nullptr, 0}.
#define ROW(...)                                   \
  [] {                                             \
    static const std::int32_t l[] = {__VA_ARGS__}; \
    return VoiceRow{l, sizeof l / sizeof l[0]};    \
  }()

// The position in the table is the row number PlayAction receives, so the order must not change.
// Only rows 0 to 22 exist here; the pair rows 24 and 25 have to be replaced before the lookup.
const VoiceRow* PlayerRows(bool second) {
  static const VoiceRow first[23] = {ROW(74, 75, 76),
                                     ROW(59, 60, 61, 62, 63, 64, 65, 66, 67, 68),
                                     ROW(69, 70, 71, 72, 73),
                                     ROW(16, 17, 18, 19, 20),
                                     ROW(21, 22, 23, 24, 25),
                                     ROW(6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                                     ROW(26, 27, 28, 29, 30),
                                     ROW(31, 32, 33),
                                     ROW(34, 35, 36),
                                     ROW(37, 38, 39, 40),
                                     ROW(42, 43, 44),
                                     ROW(45, 46, 47),
                                     ROW(48, 49, 50),
                                     ROW(51, 52, 53),
                                     ROW(54, 55, 56),
                                     ROW(57, 58),
                                     ROW(0, 1, 2),
                                     ROW(3, 4, 5),
                                     ROW(77, 78, 79, 80),
                                     ROW(81, 82, 83, 84),
                                     ROW(88),
                                     ROW(85, 86, 87),
                                     ROW(41)};
  // The second table differs only in row 15, which is empty.
  static const std::array<VoiceRow, 23> secondTable = [] {
    std::array<VoiceRow, 23> t{};
    for (int i = 0; i < 23; ++i) t[static_cast<std::size_t>(i)] = first[i];
    t[15] = VoiceRow{nullptr, 0};
    return t;
  }();
  return second ? secondTable.data() : first;
}

const VoiceRow* SpecialRows(bool onlySpecial) {
  static const VoiceRow full[8] = {ROW(0, 1, 2),
                                   ROW(3),
                                   ROW(4, 5, 6),
                                   ROW(7, 8, 9),
                                   ROW(10, 11, 12, 13, 14),
                                   ROW(15, 16, 17, 18, 19),
                                   ROW(20, 21, 22, 23, 24),
                                   VoiceRow{nullptr, 0}};
  static const VoiceRow only[8] = {VoiceRow{nullptr, 0}, VoiceRow{nullptr, 0}, VoiceRow{nullptr, 0},
                                   VoiceRow{nullptr, 0}, VoiceRow{nullptr, 0}, VoiceRow{nullptr, 0},
                                   ROW(6, 7, 8),         ROW(0, 1, 2)};
  return onlySpecial ? only : full;
}

const VoiceRow* EnemyRows(int table) {
  static const VoiceRow a[7] = {ROW(0, 1), ROW(2, 3), ROW(4, 5), ROW(6), ROW(7, 8), ROW(9, 10, 11), ROW(12, 13)};
  static const VoiceRow b[7] = {ROW(0), ROW(2, 3), ROW(4), ROW(6), ROW(7, 8), ROW(9), ROW(12, 13)};
  static const VoiceRow c[7] = {ROW(1), ROW(3), ROW(5), ROW(6), ROW(8), ROW(10, 11), ROW(13)};
  return table == 0 ? a : table == 1 ? b : c;
}
#undef ROW

// tableP and tableS point into pairP and pairS of the same object, so a copy would still refer to
// the original's arrays. Tables() keeps the single instance and hands out a const reference.
struct VoiceSetTables {
  VoiceSetRecord players[kPlayerVoiceSets];
  VoiceSetRecord enemies[kEnemyVoiceSets];
  PairLine pairP[28][8];
  PairLine pairS[kPlayerVoiceSets][2];
  PairTable tableP[kPlayerVoiceSets];
  PairTable tableS[kPlayerVoiceSets];

  VoiceSetTables() {
    char name[16];
    for (int i = 0; i < kPlayerVoiceSets; ++i) {
      // Places 0 to 13 become n00 to n13, 14 to 27 become g00 to g13, and 28 to 34 count down from
      // n99 to n93; place 30, for example, is 99 - 2 = n97. The place also serves as character id
      // in the pair tables, so reordering the names changes who answers whom.
      if (i < 14)
        std::snprintf(name, sizeof name, "n%02d", i);
      else if (i < 28)
        std::snprintf(name, sizeof name, "g%02d", i - 14);
      else
        std::snprintf(name, sizeof name, "n%02d", 99 - (i - 28));
      VoiceSetRecord& r = players[i];
      r.key = NameHash(name);
      const bool onlySpecial = i >= 28;
      const bool secondRows = i == 8 || i == 9 || i == 27;  // n08, n09, g13
      // A null cue list makes PlayAction return at its first check, while PlaySpecial still works
      // because the special fields below are filled for every player set.
      r.lineCues = onlySpecial ? nullptr : kPlayerLineCues.cues;
      r.rows = onlySpecial ? nullptr : PlayerRows(secondRows);
      r.rowCount = onlySpecial ? 0 : 23;
      r.specialLineCues = kSpecialLineCues.cues;
      r.specialRows = SpecialRows(onlySpecial);
      r.specialRowCount = 8;
    }
    struct Family {
      const char* prefix;
      int first, count, table;
    };
    // The counts add up to exactly 80, the size of the enemies array. A further variant needs a
    // larger kEnemyVoiceSets, otherwise the bound in the loop drops the last names without notice.
    static const Family kFamilies[] = {{"en00", 0, 5, 0}, {"en01", 0, 10, 0}, {"en05", 0, 3, 0}, {"en06", 0, 3, 0},
                                       {"en09", 0, 1, 0}, {"en10", 0, 2, 0},  {"en11", 0, 2, 0}, {"en12", 0, 2, 0},
                                       {"en13", 0, 4, 0}, {"en14", 0, 4, 0},  {"en15", 0, 5, 0}, {"en18", 0, 3, 0},
                                       {"en19", 0, 5, 0}, {"en22", 0, 3, 0},  {"en28", 0, 3, 1}, {"en29", 0, 3, 1},
                                       {"en30", 0, 3, 1}, {"en31", 0, 3, 1},  {"en32", 0, 3, 1}, {"en33", 0, 1, 2},
                                       {"en34", 0, 1, 2}, {"en35", 0, 1, 2},  {"en36", 0, 2, 2}, {"en37", 0, 1, 2},
                                       {"en38", 0, 1, 2}, {"en39", 0, 1, 2},  {"en40", 0, 1, 2}, {"en45", 0, 1, 2},
                                       {"en46", 0, 1, 2}, {"en47", 0, 1, 2},  {"en48", 0, 1, 2}};
    int n = 0;
    for (const Family& f : kFamilies)
      for (int k = 0; k < f.count && n < kEnemyVoiceSets; ++k) {
        // Prefix and number join into the key name: "en01" with k = 3 gives "en01_03".
        std::snprintf(name, sizeof name, "%s_%02d", f.prefix, f.first + k);
        VoiceSetRecord& r = enemies[n++];
        r.key = NameHash(name);
        r.lineCues = kEnemyLineCues.cues;
        r.rows = EnemyRows(f.table);
        r.rowCount = 7;
      }
    // Pair lines: each of the first 28 characters answers four partners after it.
    for (int c = 0; c < kPlayerVoiceSets; ++c) {
      tableP[c] = {0, nullptr};
      tableS[c] = {0, nullptr};
      if (c < 28) {
        for (int k = 0; k < 4; ++k) {
          // The partners wrap around within the first 28 places: character 26 answers 27, 0, 1 and
          // 2.
          const auto partner = static_cast<std::uint8_t>((c + 1 + k) % 28);
          // Both groups share one table and are told apart by the key, which is the row number
          // PlayAction looks for. Cues 93 to 96 follow directly after the player lines, and 125 to
          // 128 directly after the special lines.
          pairP[c][k] = {static_cast<std::uint16_t>(93 + k), 24, partner, 0};
          pairP[c][4 + k] = {static_cast<std::uint16_t>(125 + k), 25, partner, 0};
        }
        tableP[c] = {8, pairP[c]};
      }
      // Places 0 to 14 and 24 to 26 get two special pair lines each, keyed by special row 5; the
      // others keep the empty table set above.
      if (c < 15 || (c >= 24 && c <= 26)) {
        for (int k = 0; k < 2; ++k)
          pairS[c][k] = {static_cast<std::uint16_t>(130 + k), 5, static_cast<std::uint8_t>((c + 1 + k) % 28),
                         static_cast<std::uint16_t>(k)};
        tableS[c] = {2, pairS[c]};
      }
    }
  }
};

// The static is constructed on the first lookup, and the language guarantees this happens once
// even if several threads arrive together.
const VoiceSetTables& Tables() {
  static const VoiceSetTables tables;
  return tables;
}

// Indexed by event number, giving the row for PlayAction. Event 2 leads characters to pair row 25,
// while enemies, which have no pair lines, get row 5.
constexpr int kCharacterEventRows[13] = {5, 6, 25, 7, 3, 1, 2, 8, 9, 12, 10, 4, 0};
constexpr int kEnemyEventRows[13] = {5, 6, 5, 5, 5, 1, 2, 5, 5, 5, 5, 4, 0};

bool (*g_online)() = nullptr;
int (*g_chara_id)(NameKey) = nullptr;
void (*g_show_pair_text)(const void*, int) = nullptr;
void (*g_show_line_text)(const void*, int, int) = nullptr;

// Used for pair lines only while online; offline the player's own partnerId decides.
int g_partners[4];
int g_partner_count = 0;

CCharaActVoiceM g_party[6];
CCharaActVoiceM g_other_chara;
CCharaActVoiceE g_enemies[8];
// Stands in when no player fits, so callers always get a usable pointer whose play calls return
// -1.
CCharaActVoice g_nobody;

bool IsOnline() { return g_online && g_online(); }
// The database's character ids; before it is bound, the places of the voice sets
// (the same order as its character keys).
int CharaIdOf(NameKey key) { return g_chara_id ? g_chara_id(key) : FindVoiceCharaId(key); }

// A line of a row: none for an empty row or one beyond the table.
int PickLine(const VoiceRow* rows, int rowCount, int row, bool alwaysDraw) {
  // Rows come from callers and from the pair fallbacks, so they can lie outside a shorter table
  // such as the seven enemy rows. The answer is then -1, which callers treat as nothing to play.
  if (!rows || row < 0 || row >= rowCount) return -1;
  const VoiceRow& r = rows[row];
  if (r.count == 0 || !r.lines) return -1;
  // Characters take a random number only when there is a choice. Enemies pass alwaysDraw and take
  // one even for a single line, so changing this alters how many numbers the generator hands out.
  if (r.count == 1 && !alwaysDraw) return r.lines[0];
  return r.lines[GetRandomGen().RangeI(0, r.count - 1)];
}

Vec3 Xyz(const Vec4& v) { return {v.x, v.y, v.z}; }

}  // namespace

const VoiceSetRecord* FindPlayerVoiceSet(NameKey key) {
  for (const VoiceSetRecord& r : Tables().players)
    if (r.key == key) return &r;
  return nullptr;
}

const VoiceSetRecord* FindEnemyVoiceSet(NameKey key) {
  for (const VoiceSetRecord& r : Tables().enemies)
    if (r.key == key) return &r;
  return nullptr;
}

int FindVoiceCharaId(NameKey key) {
  for (int i = 0; i < kPlayerVoiceSets; ++i)
    if (Tables().players[i].key == key) return i;
  return -1;
}

// Ids 28 to 34 are valid and give a table with count 0; only ids outside 0 to 34 give null.
const PairTable* GetActionPairTable(int id) {
  return id >= 0 && id < kPlayerVoiceSets ? &Tables().tableP[id] : nullptr;
}
const PairTable* GetSpecialPairTable(int id) {
  return id >= 0 && id < kPlayerVoiceSets ? &Tables().tableS[id] : nullptr;
}

void SetCharaIdSource(int (*charaId)(NameKey)) { g_chara_id = charaId; }

void SetActionVoiceHooks(bool (*online)(), void (*showPairText)(const void*, int),
                         void (*showLineText)(const void*, int, int)) {
  // All three hooks are replaced together, so a null argument removes the hook that was set
  // before.
  g_online = online;
  g_show_pair_text = showPairText;
  g_show_line_text = showLineText;
}

// ---------------------------------------------------------------- the do-nothing player

void CCharaActVoice::InitPlayer(int, NameKey) {}
std::int32_t CCharaActVoice::PlayLine(int, const VoiceSource*, int) { return -1; }
std::int32_t CCharaActVoice::PlayAction(int, const VoiceSource*, int, bool) { return -1; }
std::int32_t CCharaActVoice::PlayVoice(SoundCueId, const VoiceSource*, int) { return -1; }
// Goes through the virtual PlayVoice, so a class that overrides only that one, as the enemy player
// does, keeps its own checks for plain voices too.
std::int32_t CCharaActVoice::PlayVoicePlain(SoundCueId id, const VoiceSource* source, int priority) {
  return PlayVoice(id, source, priority);
}
void CCharaActVoice::StopLine() {}
bool CCharaActVoice::IsSpeaking() { return false; }
int CCharaActVoice::GetEventRow(int) { return -1; }
bool CCharaActVoice::UpdatePosition(const VoiceSource*) { return false; }
void CCharaActVoice::SetVoiceSet(NameKey) {}
void CCharaActVoice::SetPartner(NameKey) {}
std::int32_t CCharaActVoice::PlaySpecial(int, const VoiceSource*, int, const void*, int) { return -1; }

// ---------------------------------------------------------------- character player

void CCharaActVoiceM::InitPlayer(int m, NameKey name) {
  // GetActionVoicePlayer calls this on every lookup. Without the early return, each lookup of an
  // active player would forget its current line, cooldown and partner.
  if (active) return;
  SetVoiceSet(name);
  mode = static_cast<std::uint8_t>(m);
  ClearLine();
  active = 1;
  partnerKey = 0;
  partnerId = -1;
}

void CCharaActVoiceM::ClearLine() {
  // This only forgets the line; no sound is stopped here.
  cueId = -1;
  voice = -1;
  cooldown = 0;
}

void CCharaActVoiceM::SetVoiceSet(NameKey name) {
  nameKey = name;
  // A player set is tried first and the enemy sets after it. The bank is looked up once, at this
  // call, and falls back to slot 2 when no sheet slot belongs to the name.
  voiceSet = FindPlayerVoiceSet(name);
  if (voiceSet) {
    enemySet = 0;
    const int slot = FindCueSheetSlot(name);
    bank = slot >= 0 ? slot : 2;
    const int id = CharaIdOf(name);
    pairP = GetActionPairTable(id);
    pairS = GetSpecialPairTable(id);
  } else {
    // Enemy sets have no pair tables and no special rows. Row 24 therefore falls back to 16 or 17,
    // past the seven enemy rows, and nothing plays. If the enemy search fails as well, voiceSet is
    // null and the play methods that need a set return -1.
    enemySet = 1;
    voiceSet = FindEnemyVoiceSet(name);
    bank = ActionSeSlot();
    pairP = pairS = nullptr;
  }
}

void CCharaActVoiceM::SetPartner(NameKey name) {
  partnerKey = name;
  // Key 0 means no partner. The resulting -1 can never match a pair entry, whose partner is an
  // unsigned byte.
  partnerId = static_cast<std::int16_t>(name ? CharaIdOf(name) : -1);
}

std::int32_t CCharaActVoiceM::PlayVoice(SoundCueId id, const VoiceSource* source, int prio) {
  if (id < 0) return -1;
  // A running line gives way only to a different cue of strictly higher priority: at priority 3, a
  // request with 3 is refused and one with 4 cuts in. The same cue never restarts itself, whatever
  // its priority.
  if (IsSpeaking() && (priority >= prio || id == cueId)) return -1;
  if (IsSpeaking()) StopCue(cueId, 0);
  cueId = id;
  priority = static_cast<std::uint16_t>(prio);
  // Remembered so that UpdatePosition moves only a voice that was started in 3D.
  positional = source ? source->positional : 0;
  voice = positional ? PlayCharacterVoice3D(id, kSoundKindVoice, source)
                     : PlayCue(id, kSoundKindVoice, nullptr, 1.0f, 0);
  // The start can fail, for instance when the speaker is out of range. Clearing the cue keeps
  // IsSpeaking false, so the failed request does not block the next one.
  if (voice < 0) cueId = -1;
  return voice;
}

// Plays beside the tracked line: neither cueId nor voice is stored, so the sound ignores
// priorities, and StopLine and UpdatePosition do not reach it.
std::int32_t CCharaActVoiceM::PlayVoicePlain(SoundCueId id, const VoiceSource* source, int) {
  if (id < 0) return -1;
  if (source && source->positional) return PlayCharacterVoice3D(id, kSoundKindVoice, source);
  return PlayCueIdAs(id, kSoundKindVoice);
}

// Takes a cue number of the sheet directly, not a line index, and so bypasses the rows and the
// cooldown.
std::int32_t CCharaActVoiceM::PlayLine(int cue, const VoiceSource* source, int prio) {
  if (!voiceSet) return -1;
  return PlayVoice(MakeSoundCueId(bank, cue), source, prio);
}

// Reports two things: found tells whether a line exists for the present partner, the result tells
// whether it started. Callers need both to choose between giving up and falling back to an
// ordinary row.
std::int32_t CCharaActVoiceM::PlayPair(const PairTable* table, int key, const VoiceSource* source, int prio,
                                       const PairLine** found) {
  *found = nullptr;
  if (!table) return -1;
  if (!IsOnline()) {
    for (int i = 0; i < table->count && !*found; ++i)
      if (table->entries[i].key == key && table->entries[i].partner == partnerId) *found = &table->entries[i];
  } else {
    // The partner list is the outer loop, so the partner added first wins when several have a
    // line.
    for (int p = 0; p < g_partner_count && !*found; ++p)
      for (int i = 0; i < table->count && !*found; ++i)
        if (table->entries[i].key == key && table->entries[i].partner == g_partners[p]) *found = &table->entries[i];
  }
  if (!*found) return -1;
  const std::int32_t v = PlayVoice(MakeSoundCueId(bank, (*found)->cue), source, prio);
  // A pair line also holds back rows 1 and 2 for the next 30 Refresh calls.
  if (v >= 0) cooldown = 30;
  return v;
}

std::int32_t CCharaActVoiceM::PlayAction(int row, const VoiceSource* source, int prio, bool plain) {
  // Row -1 is what GetEventRow answers for an unknown event, so its result can be passed on
  // unchecked.
  if (row == -1 || !voiceSet || !voiceSet->lineCues) return -1;
  if ((row == 1 || row == 2) && cooldown > 0) return -1;
  const PairLine* pair;
  if (row == 25) {
    const std::int32_t v = PlayPair(pairP, 25, source, prio, &pair);
    // An existing pair line settles the request even when PlayVoice refused it; the common row is
    // used only if this partner has no line. Row 25 then becomes 13, and row 24 becomes 17 online
    // or 16 offline.
    if (pair) return v;
    row = 13;
  } else if (row == 24) {
    const std::int32_t v = PlayPair(pairP, 24, source, prio, &pair);
    if (pair) return v;
    row = IsOnline() ? 17 : 16;
  }
  const int line = PickLine(voiceSet->rows, voiceSet->rowCount, row, false);
  if (line < 0 || line >= kPlayerLines) return -1;
  // Recorded before the attempt, so lastCue holds the chosen cue even when it did not start.
  lastCue = voiceSet->lineCues[line];
  const SoundCueId id = MakeSoundCueId(bank, lastCue);
  const std::int32_t v = plain ? PlayVoicePlain(id, source, prio) : PlayVoice(id, source, prio);
  // Only a line that really started begins the cooldown; a refused one may be tried again at once.
  if (v >= 0 && (row == 1 || row == 2)) cooldown = 30;
  return v;
}

std::int32_t CCharaActVoiceM::PlaySpecial(int row, const VoiceSource* source, int prio, const void* speaker,
                                          int textKind) {
  if (row == 5) {
    const PairLine* pair;
    const std::int32_t v = PlayPair(pairS, 5, source, prio, &pair);
    // Unlike in PlayAction, a pair line that was found but did not start falls through to the
    // ordinary row 5. The text is shown only once the voice is running.
    if (pair && v >= 0) {
      if (g_show_pair_text) g_show_pair_text(speaker, pair->textLine);
      return v;
    }
  }
  if (!voiceSet || !voiceSet->specialRows || !voiceSet->specialLineCues) return -1;
  const int line = PickLine(voiceSet->specialRows, voiceSet->specialRowCount, row, false);
  if (line < 0 || line >= kSpecialLines) return -1;
  const std::int32_t v = PlayVoice(MakeSoundCueId(bank, voiceSet->specialLineCues[line]), source, prio);
  // The hook receives the special line index, 0 to 24, and not the cue number.
  if (v >= 0 && g_show_line_text) g_show_line_text(speaker, line, textKind);
  return v;
}

void CCharaActVoiceM::StopLine() {
  // The voice and cue stay recorded after the stop request; Refresh clears them once the engine no
  // longer plays that cue on that voice.
  if (IsSpeaking()) StopCue(cueId, 0);
}

// Reflects the recorded state and does not ask the engine, so a voice that has ended still counts
// as speaking until the next Refresh.
bool CCharaActVoiceM::IsSpeaking() { return voice != -1 && cueId != -1; }

int CCharaActVoiceM::GetEventRow(int event) { return event >= 0 && event < 13 ? kCharacterEventRows[event] : -1; }

// The result says whether a line is current, not whether it was moved: a voice without a position
// still returns true.
bool CCharaActVoiceM::UpdatePosition(const VoiceSource* source) {
  if (!IsSpeaking()) {
    cueId = -1;
    voice = -1;
    return false;
  }
  if (positional && source && source->positional) {
    const Vec3 p = Xyz(source->position);
    UpdateSoundPosition(voice, &p, nullptr);
  }
  return true;
}

void CCharaActVoiceM::Refresh() {
  // The cue is checked along with the voice, so a voice that has gone on to another cue is not
  // mistaken for this line.
  if (voice != -1 && !IsVoicePlayingCue(voice, cueId)) {
    cueId = -1;
    voice = -1;
  }
  if (cooldown > 0) --cooldown;
}

// ---------------------------------------------------------------- enemy player

void CCharaActVoiceE::InitPlayer(int, NameKey name) {
  if (active) return;
  nameKey = name;
  ClearEntries();
  voiceSet = FindEnemyVoiceSet(name);
  // Enemy cues live in the "ACTSE" sheet. If no slot is owned under that name yet, the fixed
  // action slot is assumed.
  const int slot = FindCueSheetSlot(NameHash("ACTSE"));
  bank = slot >= 0 ? slot : ActionSeSlot();
  damper = 0;
  active = 1;
}

void CCharaActVoiceE::ClearEntries() {
  for (Speech& s : entries) s = Speech{};
}

std::int32_t CCharaActVoiceE::PlayVoice(SoundCueId id, const VoiceSource* source, int prio) {
  if (IsEnemyVoiceBlocked()) return -1;
  const std::int32_t speaker = source ? source->speakerKey : 0;
  Speech* free = nullptr;
  // Every entry is examined even after a free one is found, because any voice of another speaker
  // refuses the request. One speaker may overlap itself in up to eight entries; a request without
  // a source counts as speaker 0.
  for (Speech& s : entries) {
    if (s.voice != -1 && s.speakerKey != speaker) return -1;
    if (!free && s.voice == -1) free = &s;
  }
  if (!free) return -1;
  free->cueId = id;
  free->priority = static_cast<std::int16_t>(prio);
  std::int32_t v;
  if (source && source->positional) {
    const Vec3 p = Xyz(source->position), f = Xyz(source->direction);
    v = PlaySe3DNow(id, 1, &p, &f);
  } else {
    v = PlaySe3DNow(id, 1, nullptr, nullptr);
  }
  // A result of -1 leaves the entry free, since voice alone marks it as used.
  free->voice = v;
  free->speakerKey = speaker;
  return v;
}

std::int32_t CCharaActVoiceE::PlayLine(int cue, const VoiceSource* source, int prio) {
  if (IsEnemyVoiceBlocked()) return -1;
  return PlayVoice(MakeSoundCueId(bank, cue), source, prio < 0 ? 0 : prio);
}

std::int32_t CCharaActVoiceE::PlayAction(int row, const VoiceSource* source, int prio, bool) {
  if (row == -1 || !voiceSet || !voiceSet->lineCues || IsEnemyVoiceBlocked()) return -1;
  if (row == 7) {
    if (ChancePercent(damper)) return -1;
    damper = damper + 30 > 100 ? 100 : damper + 30;
  }
  // Rows beyond the set's table play nothing.
  const int line = PickLine(voiceSet->rows, voiceSet->rowCount, row, true);
  if (line < 0 || line >= kEnemyLines) return -1;
  return PlayVoice(MakeSoundCueId(bank, voiceSet->lineCues[line]), source, prio);
}

int CCharaActVoiceE::GetEventRow(int event) { return event >= 0 && event < 13 ? kEnemyEventRows[event] : -1; }

bool CCharaActVoiceE::UpdatePosition(const VoiceSource* source) {
  const std::int32_t speaker = source ? source->speakerKey : 0;
  for (Speech& s : entries) {
    // Only the first active entry of this speaker is moved, and true means that one was found.
    if (s.voice == -1 || s.speakerKey != speaker) continue;
    if (source && source->positional) {
      const Vec3 p = Xyz(source->position);
      UpdateSoundPosition(s.voice, &p, nullptr);
    }
    return true;
  }
  return false;
}

void CCharaActVoiceE::Refresh() {
  if (damper > 0) --damper;
  for (Speech& s : entries) {
    // If two voices end together, the second is cleared by the next call and keeps other speakers
    // waiting until then.
    if (s.voice == -1 || IsVoiceIndexActive(s.voice)) continue;
    s.voice = -1;
    break;  // one entry a frame
  }
}

// ---------------------------------------------------------------- the pool

CCharaActVoice* GetPartyVoicePlayer(int slot) { return slot >= 0 && slot < 6 ? &g_party[slot] : &g_nobody; }

CCharaActVoice* GetActionVoicePlayer(int other, NameKey name) {
  CCharaActVoice* player = &g_nobody;
  // The active players are searched completely before a free one is taken. In a single pass, an
  // early free place could be claimed while the same name was already active further on. A full
  // pool yields g_nobody.
  auto pick = [name](auto& pool) -> CCharaActVoice* {
    for (auto& p : pool)
      if (p.active && p.nameKey == name) return &p;
    for (auto& p : pool)
      if (!p.active) return &p;
    return &g_nobody;
  };
  // Zero selects the party pool whatever the name is; otherwise the name's voice set decides, and
  // an unknown name stays with g_nobody.
  if (other == 0)
    player = pick(g_party);
  else if (FindPlayerVoiceSet(name))
    player = &g_other_chara;
  else if (FindEnemyVoiceSet(name))
    player = pick(g_enemies);
  player->InitPlayer(other, name);
  return player;
}

CCharaActVoice* GetNullVoicePlayer() { return &g_nobody; }

void UpdateActionVoicePlayers() {
  for (CCharaActVoiceM& p : g_party)
    if (p.active) p.Refresh();
  if (g_other_chara.active) g_other_chara.Refresh();
  for (CCharaActVoiceE& p : g_enemies)
    if (p.active) p.Refresh();
}

void ResetActionVoicePlayerStates() {
  // Forgets running lines without stopping them; the players stay claimed by their names.
  for (CCharaActVoiceM& p : g_party) p.ClearLine();
  g_other_chara.ClearLine();
  for (CCharaActVoiceE& p : g_enemies) p.ClearEntries();
}

void ClearPartnerList() { g_partner_count = 0; }
void AddPartner(int id) {
  // A fifth partner is ignored.
  if (g_partner_count < 4) g_partners[g_partner_count++] = id;
}

std::int32_t PlayCharacterVoice3D(SoundCueId id, std::int32_t kind, const VoiceSource* source) {
  if (!source) return -1;
  const Vec3 p = Xyz(source->position), f = Xyz(source->direction);
  // Checked before the cue is started, so a speaker out of range costs no voice and the caller
  // gets -1.
  if (IsBeyondSoundRange(&p)) return -1;
  return PlayCue3D(id, &p, &f, nullptr, kind, nullptr, 1.0f, 0);
}

void FreeAllActionVoicePlayers() {
  // Clearing the flag only returns the players to the pool. Voices already running are not
  // stopped, and the old fields stay until InitPlayer sets them again.
  for (CCharaActVoiceM& p : g_party) p.active = 0;
  FreeEnemyActionVoicePlayers();
}

void FreeEnemyActionVoicePlayers() {
  g_other_chara.active = 0;
  for (CCharaActVoiceE& p : g_enemies) p.active = 0;
}
