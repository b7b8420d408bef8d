/*
 * Reads, writes and resets named values packed into four byte banks, and picks story events whose
 * conditions those values meet. Installing the FLAG table gives its definitions a key and a slot;
 * later accesses go from name to hash to definition to a position in a bank. Bank 1 lies inside
 * the save record, bank 2 in the system record and the other two in the run-time area. Event
 * conditions are parsed on demand against current values, so the FLAG table has to be installed
 * before events are selected. Both tables are borrowed pointers into the caller's blocks, kept in
 * file-level state.
 */
#include "gamedata/game_vars.h"

#include <algorithm>
#include <cstring>

#include "base/log.h"
#include "core/key_index.h"
#include "core/random.h"
#include "gamedata/game_record.h"
#include "gamedata/runtime_area.h"
#include "gamedata/system_record.h"

namespace {
GameVarDef* g_defs = nullptr;
int g_defCount = 0;
// Scripts, menus and the story flow read variables by name every frame.
FirstKeyIndex g_defIndex;
const EventRecord* g_events = nullptr;
int g_eventCount = 0;

// Bank byte offsets of each kind's region.
constexpr int kPairWordBase = 0x40;
// The pair base above counts 32-bit words, so its 0x40 is byte 0x100; the bases from here on are
// bytes. The regions touch: 2048 bits end at 0x100, 1024 pairs at 0x200, and the int8 region at
// 0x1A00 + 1024 = 7680, the bank size. Raising one capacity would overlap the next region.
constexpr int kInt32Base = 0x200;
constexpr int kInt16Base = 0x1200;
constexpr int kInt8Base = 0x1A00;

// Numbers outside 1..3 fold to bank 0, so a lookup by bank number gives a bank for whatever is
// passed.
int BankIndex(int bank) { return (bank == 1 || bank == 2 || bank == 3) ? bank : 0; }

uint32_t ReadWord(const uint8_t* bank, int word) {
  uint32_t v;
  std::memcpy(&v, bank + word * 4, 4);
  return v;
}
void WriteWord(uint8_t* bank, int word, uint32_t v) { std::memcpy(bank + word * 4, &v, 4); }

int32_t ReadValue(const GameVarDef& def) {
  const uint8_t* bank = GetGameVarBank(def.bank);
  const int s = def.slot;
  switch (def.kind) {
    // Slot 37 is bit 5 of word 1.
    case kGameVarBit: return static_cast<int32_t>((ReadWord(bank, s >> 5) >> (s & 31)) & 1u);
    // Sixteen pairs share a word: slot 18 sits in word 0x41 at shift 4.
    case kGameVarPair: return static_cast<int32_t>((ReadWord(bank, kPairWordBase + (s >> 4)) >> ((s & 15) * 2)) & 3u);
    case kGameVarInt32: {
      int32_t v;
      std::memcpy(&v, bank + kInt32Base + 4 * s, 4);
      return v;
    }
    case kGameVarInt16: {
      int16_t v;
      std::memcpy(&v, bank + kInt16Base + 2 * s, 2);
      return v;
    }
    // The cast restores the sign, so byte 0xFF reads as -1.
    default: return static_cast<int8_t>(bank[kInt8Base + s]);
  }
}

// Reduces a value too wide for its kind instead of rejecting it: 300 in an int8 reads back as 44,
// 40000 in an int16 as -25536, and 5 in a pair as 1. Bits and pairs rewrite a whole word, so the
// neighbours' bits are read first and put back.
void WriteValue(const GameVarDef& def, int32_t value) {
  uint8_t* bank = GetGameVarBank(def.bank);
  const int s = def.slot;
  switch (def.kind) {
    case kGameVarBit: {
      uint32_t w = ReadWord(bank, s >> 5);
      const uint32_t bit = 1u << (s & 31);
      WriteWord(bank, s >> 5, value != 0 ? (w | bit) : (w & ~bit));
      break;
    }
    case kGameVarPair: {
      const int word = kPairWordBase + (s >> 4);
      const int shift = (s & 15) * 2;
      uint32_t w = ReadWord(bank, word) & ~(3u << shift);
      WriteWord(bank, word, w | ((static_cast<uint32_t>(value) & 3u) << shift));
      break;
    }
    case kGameVarInt32: std::memcpy(bank + kInt32Base + 4 * s, &value, 4); break;
    case kGameVarInt16: {
      int16_t v = static_cast<int16_t>(value);
      std::memcpy(bank + kInt16Base + 2 * s, &v, 2);
      break;
    }
    default: bank[kInt8Base + s] = static_cast<uint8_t>(value); break;
  }
}

bool Empty(const char* field) { return field[0] == '\0'; }

// The length test rejects names of 24 characters or more, so a record whose name field has no
// terminator matches nothing.
bool EventNameEquals(const EventRecord& e, const char* name) {
  return std::strncmp(e.name, name, sizeof e.name) == 0 && std::strlen(name) < sizeof e.name;
}

// Copies a fixed-size text field so that an unterminated one stays bounded.
template <size_t N>
void FieldText(char (&out)[N + 1], const char (&field)[N]) {
  std::memcpy(out, field, N);
  out[N] = '\0';
}
}  // namespace

// Writes key and slot into the block, which must stay writable during the call and alive until the
// table is uninstalled or replaced. A null or too short block leaves the previous table in place.
void InstallGameVarTable(void* block, int length) {
  if (!block) return;
  if (length < 4) {
    LOG_ERROR("gamedata", "FLAG table: block of %d bytes has no count", length);
    return;
  }
  int32_t count;
  std::memcpy(&count, block, 4);
  // With 84 bytes, (84 - 4) / 40 = 2 definitions fit, so a count of 3 is cut to 2.
  const int fits = (length - 4) / static_cast<int>(sizeof(GameVarDef));
  if (count < 0 || count > fits) {
    LOG_ERROR("gamedata", "FLAG table: count %d does not fit %d bytes; cut to %d", count, length, count < 0 ? 0 : fits);
    count = count < 0 ? 0 : fits;
  }
  auto* defs = reinterpret_cast<GameVarDef*>(static_cast<uint8_t*>(block) + 4);
  int used[kGameVarBankCount][5] = {};
  int valid = 0;
  for (; valid < count; ++valid) {
    GameVarDef& d = defs[valid];
    // These limits also guard the indexing of used and kGameVarCapacity below.
    if (d.kind < 0 || d.kind > 4 || d.bank < 0 || d.bank > 3) {
      LOG_ERROR("gamedata", "FLAG table: definition %d has kind %d bank %d; table cut there", valid, d.kind, d.bank);
      break;
    }
    // Hashing and logging the name below both read up to its terminator.
    if (std::memchr(d.name, 0, sizeof d.name) == nullptr || d.name[0] == '\0') {
      LOG_ERROR("gamedata", "FLAG table: definition %d has no terminated name; table cut there", valid);
      break;
    }
    int& n = used[d.bank][d.kind];
    if (n >= kGameVarCapacity[d.kind]) {
      LOG_ERROR("gamedata", "FLAG table: \"%s\" exceeds bank %d capacity of kind %d; table cut there", d.name, d.bank,
                d.kind);
      break;
    }
    d.key = NameHash(d.name);
    // Slots are numbered in table order, separately per bank and kind. Inserting or removing a
    // definition therefore shifts the later ones of the same bank and kind, and existing saves
    // would then read bank 1 values from the wrong slots.
    d.slot = static_cast<int16_t>(n++);
  }
  g_defs = defs;
  g_defCount = valid;
  g_defIndex.Build(valid, [defs](int i) { return defs[i].key; });
}

// Call before the block is released; the definitions and pointers handed out by the lookups point
// into it.
void UninstallGameVarTable() {
  g_defs = nullptr;
  g_defCount = 0;
  g_defIndex.Clear();
}

const GameVarDef* FindGameVarDefByHash(NameKey key) {
  if (key == 0) return nullptr;
  const int i = g_defIndex.Find(key);
  return i >= 0 ? &g_defs[i] : nullptr;
}

const GameVarDef* FindGameVarDef(const char* name) { return FindGameVarDefByHash(NameHash(name)); }

// A negative bank indexes the whole table; otherwise i counts only that bank's definitions. With
// banks 0, 1, 1 and i = 1, bank = 1, the first match lowers i to 0 and the second is returned.
const GameVarDef* GetGameVarDefAt(int i, int bank) {
  if (i < 0) return nullptr;
  if (bank < 0) return i < g_defCount ? &g_defs[i] : nullptr;
  for (int k = 0; k < g_defCount; ++k)
    if (g_defs[k].bank == bank && i-- == 0) return &g_defs[k];
  return nullptr;
}

int CountGameVarDefs(int bank) {
  if (bank < 0) return g_defCount;
  int n = 0;
  for (int k = 0; k < g_defCount; ++k) n += g_defs[k].bank == bank;
  return n;
}

bool IsGameVarDefined(const char* name) { return FindGameVarDef(name) != nullptr; }

// An unknown key gives -1, because 0 is a real kind (bit).
int GetGameVarKindByHash(NameKey key) {
  const GameVarDef* d = FindGameVarDefByHash(key);
  return d ? d->kind : -1;
}
int GetGameVarKind(const char* name) { return GetGameVarKindByHash(NameHash(name)); }

int GetGameVarDefault(const char* name) {
  const GameVarDef* d = FindGameVarDef(name);
  return d ? d->defaultValue : 0;
}

uint8_t* GetGameVarBank(int bank) {
  switch (BankIndex(bank)) {
    case 1: return GetGameRecord()->storyBank;
    case 2: return GetSystemRecord()->systemBank;
    case 3: return GetRunTimeArea()->bank3;
    default: return GetRunTimeArea()->bank0;
  }
}

// An undefined variable reads as 0, which callers cannot tell from a stored 0.
int32_t GetGameVarByHash(NameKey key) {
  const GameVarDef* d = FindGameVarDefByHash(key);
  return d ? ReadValue(*d) : 0;
}
int32_t GetGameVar(const char* name) { return GetGameVarByHash(NameHash(name)); }

// A pair is true by its high bit alone: value 1, unlocked but not on, gives false here although
// GetGameVarByHash returns 1.
bool GetGameVarBoolByHash(NameKey key) {
  const GameVarDef* d = FindGameVarDefByHash(key);
  if (!d) return false;
  const int32_t v = ReadValue(*d);
  return d->kind == kGameVarPair ? (v & 2) != 0 : v != 0;
}
bool GetGameVarBool(const char* name) { return GetGameVarBoolByHash(NameHash(name)); }

// Only a pair can be locked; other kinds and undefined names count as unlocked.
bool IsGameVarUnlocked(const char* name) {
  const GameVarDef* d = FindGameVarDef(name);
  if (!d || d->kind != kGameVarPair) return true;
  return (ReadValue(*d) & 1) != 0;
}

void SetGameVarByHash(NameKey key, int32_t value) {
  if (const GameVarDef* d = FindGameVarDefByHash(key)) WriteValue(*d, value);
}
void SetGameVar(const char* name, int32_t value) { SetGameVarByHash(NameHash(name), value); }

// Walks the definitions rather than clearing bytes, so slots without a definition keep their
// contents. With keepMarked, definitions with a non-zero keepMark also keep their value.
void ResetGameVarBank(int bank, bool keepMarked) {
  for (int i = 0; i < g_defCount; ++i) {
    const GameVarDef& d = g_defs[i];
    if (d.bank != bank) continue;
    if (keepMarked && d.keepMark != 0) continue;
    WriteValue(d, d.defaultValue);
  }
}

void ResetStoryBank(bool keepMarked) { ResetGameVarBank(1, keepMarked); }

// ---- events ----

void InstallEventTable(const void* block, int length) {
  if (!block) return;
  if (length < 4) {
    LOG_ERROR("gamedata", "EVENT table: block of %d bytes has no count", length);
    return;
  }
  int32_t count;
  std::memcpy(&count, block, 4);
  const int fits = (length - 4) / static_cast<int>(sizeof(EventRecord));
  if (count < 0 || count > fits) {
    LOG_ERROR("gamedata", "EVENT table: count %d does not fit %d bytes; cut", count, length);
    count = count < 0 ? 0 : fits;
  }
  // Unlike the FLAG table, the records are not checked one by one, so text fields may lack a
  // terminator and the readers below have to bound them.
  g_events = reinterpret_cast<const EventRecord*>(static_cast<const uint8_t*>(block) + 4);
  g_eventCount = count;
}

void UninstallEventTable() {
  g_events = nullptr;
  g_eventCount = 0;
}

int GetEventCount() { return g_eventCount; }

// Scans in table order, so the first of several records with the same name wins.
int FindEventIndex(const char* name) {
  if (!name) return -1;
  for (int i = 0; i < g_eventCount; ++i)
    if (EventNameEquals(g_events[i], name)) return i;
  return -1;
}

const EventRecord* FindEvent(const char* name) {
  const int i = FindEventIndex(name);
  return i < 0 ? nullptr : &g_events[i];
}

const EventRecord* GetEvent(int index) {
  if (index < 0 || index >= g_eventCount) return nullptr;
  return &g_events[index];
}

// Expects all n characters to be digits after an optional minus: "-12" with n = 3 gives -12, while
// "12x" gives -1. That failure value equals a parsed "-1".
int32_t ParseDecimalN(const char* text, int n) {
  if (!text || n <= 0) return -1;
  int i = 0;
  bool negative = false;
  if (text[0] == '-') {
    negative = true;
    i = 1;
  }
  if (i >= n) return -1;
  int64_t v = 0;
  for (; i < n; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    v = v * 10 + (text[i] - '0');
    if (v > 0x7FFFFFFF) v = 0x7FFFFFFF;  // keep an overlong number from overflowing
  }
  return static_cast<int32_t>(negative ? -v : v);
}

// Stops at the first character that is not a hex digit and keeps what it has: "1Fz" gives 31.
// Beyond eight digits the earliest ones are shifted out.
int32_t ParseHexN(const char* text, int n) {
  if (!text) return 0;
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) {
    const char c = text[i];
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      break;
    v = (v << 4) | static_cast<uint32_t>(d);
  }
  return static_cast<int32_t>(v);
}

namespace {
// Splits "<op><number>": the operator is everything before the first digit or
// '-', the number every digit or '-' after it.
void SplitCondition(const char* t, char* opText, int opSize, char* numText, int numSize) {
  int i = 0, o = 0, n = 0;
  // ">=10" splits into ">=" and "10". Both copies stop one short of the buffer size, leaving room
  // for the terminators.
  while (t[i] && !(t[i] >= '0' && t[i] <= '9') && t[i] != '-') {
    if (o < opSize - 1) opText[o++] = t[i];
    ++i;
  }
  for (; t[i]; ++i)
    if (((t[i] >= '0' && t[i] <= '9') || t[i] == '-') && n < numSize - 1) numText[n++] = t[i];
  opText[o] = '\0';
  numText[n] = '\0';
}
}  // namespace

// The order of the tests matters: the two character variables first, then pair words, then ON and
// OFF, then quest names, and comparison operators last. An undefined variable enters with value 0
// and kind -1.
ParsedCondition ParseEventCondition(const char* variable, const char* text) {
  ParsedCondition c{-1, 0, 0};
  if (!variable || !text) return c;
  c.value = GetGameVar(variable);
  const int kind = GetGameVarKind(variable);
  char opText[24], numText[24];
  SplitCondition(text, opText, sizeof opText, numText, sizeof numText);
  const int numLen = static_cast<int>(std::strlen(numText));

  const bool select = std::strcmp(variable, "SelectChara") == 0;
  if (select || std::strcmp(variable, "NSelectChara") == 0) {
    c.op = select ? 6 : 7;
    // The number picks a bit to test: "3" gives mask 8. The & 31 keeps the shift in range even
    // when parsing returns -1.
    c.operand = static_cast<int32_t>(1u << (ParseDecimalN(numText, numLen) & 31));
    return c;
  }
  // OFF tests that the high bit is clear, so both 0 and 1 pass it. Other texts, such as ">=2",
  // fall through to the operators.
  if (kind == kGameVarPair) {
    struct {
      const char* word;
      int op;
      int operand;
    } const pairWords[] = {{"ON", 6, 2}, {"OFF", 7, 2}, {"UNLOCK", 6, 1}, {"LOCK", 7, 1}};
    for (const auto& w : pairWords)
      if (std::strcmp(text, w.word) == 0) {
        c.op = w.op;
        c.operand = w.operand;
        return c;
      }
  }
  if (std::strcmp(text, "ON") == 0) {
    // For wider kinds ON means at least 1, so a count of 5 passes and a negative value does not.
    c.op = kind == kGameVarBit ? 0 : 3;
    c.operand = 1;
    return c;
  }
  if (std::strcmp(text, "OFF") == 0) {
    c.op = 0;
    c.operand = 0;
    return c;
  }
  if (text[0] == 'a') {  // a quest name such as "act_s012", compared by key
    c.op = 0;
    c.operand = static_cast<int32_t>(NameHash(text));
    return c;
  }
  if (text[0] == '\0') return c;
  struct {
    const char* text;
    int op;
  } const ops[] = {{"==", 0}, {"=", 0}, {">", 1}, {"<", 2}, {">=", 3}, {"<=", 4}, {"!=", 5}, {"<>", 5}};
  int op = -1;
  for (const auto& o : ops)
    if (std::strcmp(opText, o.text) == 0) op = o.op;
  // A bare number such as "3" has no operator and means equality; without a number the slot is
  // ignored.
  if (op < 0) op = numLen > 0 ? 0 : -1;
  c.op = op;
  if (op >= 0) c.operand = ParseDecimalN(numText, numLen);
  return c;
}

bool EvaluateCondition(const ParsedCondition& c) {
  switch (c.op) {
    case 0: return c.value == c.operand;
    case 1: return c.value > c.operand;
    case 2: return c.value < c.operand;
    case 3: return c.value >= c.operand;
    case 4: return c.value <= c.operand;
    case 5: return c.value != c.operand;
    case 6: return (c.value & c.operand) != 0;
    case 7: return (c.value & c.operand) == 0;
    default: return true;  // ignored slot
  }
}

// Slots are joined by AND, and one with an empty variable or text is skipped, so an event without
// conditions passes.
bool CheckEventConditions(const EventRecord* event) {
  if (!event) return false;
  for (const EventCondition& slot : event->conditions) {
    char variable[21], text[21];
    FieldText<20>(variable, slot.variable);
    FieldText<20>(text, slot.text);
    if (Empty(variable) || Empty(text)) continue;
    if (!EvaluateCondition(ParseEventCondition(variable, text))) return false;
  }
  return true;
}

namespace {
// An event's state is held in the variable of the same name; without such a variable it is 0.
int32_t EventVarValue(const EventRecord& e) {
  char name[25];
  FieldText<24>(name, e.name);
  return GetGameVar(name);
}
}  // namespace

// Fills out with -1, then stores matching table indices in table order. A negative group accepts
// all groups. ignoreConditions also bypasses the once test, so events whose variable is already
// set are listed too.
int CollectEvents(int* out, int max, uint64_t triggerSet, int group, bool ignoreConditions) {
  if (!out || max <= 0) return 0;
  std::fill(out, out + max, -1);
  int n = 0;
  for (int i = 0; i < g_eventCount && n < max; ++i) {
    const EventRecord& e = g_events[i];
    if (group >= 0 && group != e.group) continue;
    // Shifting a 64-bit set by a kind outside 0..63 would be undefined. A set of 0b1010 admits
    // kinds 1 and 3.
    if (e.triggerKind < 0 || e.triggerKind > 63) continue;
    if (((triggerSet >> e.triggerKind) & 1u) == 0) continue;
    if (!ignoreConditions) {
      if (e.once != 0 && EventVarValue(e) != 0) continue;
      if (!CheckEventConditions(&e)) continue;
    }
    out[n++] = i;
  }
  return n;
}

// Prefers the lowest priority number, then the lowest value of the event's variable, and draws at
// random among the remaining ties. Just the first 50 matches in table order take part.
const EventRecord* SelectEvent(uint64_t triggerSet, int group) {
  constexpr int kMax = 50;
  int indices[kMax];
  const int n = CollectEvents(indices, kMax, triggerSet, group, false);
  if (n == 0) return nullptr;
  struct Candidate {
    int index;
    int priority;
    int32_t value;
  };
  Candidate c[kMax];
  for (int i = 0; i < n; ++i) c[i] = {indices[i], g_events[indices[i]].priority, EventVarValue(g_events[indices[i]])};
  std::stable_sort(c, c + n, [](const Candidate& a, const Candidate& b) {
    return a.priority != b.priority ? a.priority < b.priority : a.value < b.value;
  });
  int run = 1;
  while (run < n && c[run].priority == c[0].priority && c[run].value == c[0].value) ++run;
  // No random number is drawn when the first candidate stands alone.
  const int pick = run > 1 ? GetRandomGen().RangeI(0, run - 1) : 0;
  return &g_events[c[pick].index];
}

// One of three counted events on gives about 33.3. Repeated names count each time here, unlike in
// the two lists below.
float GetEventCompletionPercent() {
  int counted = 0, on = 0;
  for (int i = 0; i < g_eventCount; ++i) {
    const EventRecord& e = g_events[i];
    if (!e.countsForCompletion) continue;
    char name[25];
    FieldText<24>(name, e.name);
    ++counted;
    on += GetGameVarBool(name) ? 1 : 0;
  }
  // No counted events: nothing left to complete.
  if (counted == 0) return 0.0f;
  return static_cast<float>(on) * 100.0f / static_cast<float>(counted);
}

void ListCompletionEvents(int* outCount, const char** outNames, int max) {
  int n = 0;
  for (int i = 0; i < g_eventCount && n < max; ++i) {
    const EventRecord& e = g_events[i];
    // The names are compared with strcmp, so unterminated ones are left out.
    if (!e.countsForCompletion || std::memchr(e.name, 0, sizeof e.name) == nullptr) continue;
    bool seen = false;
    for (int k = 0; k < n && !seen; ++k) seen = std::strcmp(outNames[k], e.name) == 0;
    // Stores pointers into the event block, valid as long as that block. Without outNames nothing
    // is added and the count stays 0.
    if (!seen && outNames) outNames[n++] = e.name;
  }
  if (outCount) *outCount = n;
}

// A null outEvents skips the loop and reports a count of 0.
void ListAlbumEvents(int* outCount, const EventRecord** outEvents, int max) {
  int n = 0;
  for (int i = 0; outEvents && i < g_eventCount && n < max; ++i) {
    const EventRecord& e = g_events[i];
    if (!e.countsForCompletion || std::memchr(e.name, 0, sizeof e.name) == nullptr) continue;
    bool seen = false;
    for (int k = 0; k < n && !seen; ++k) seen = std::strcmp(outEvents[k]->name, e.name) == 0;
    if (!seen) outEvents[n++] = &e;
  }
  if (outCount) *outCount = n;
}
