// The interpreter: opening and prescanning a script, the run loop, condition
// levels, parameters, table lookups and the colour tags of message texts.
#include "adv/adv_script.h"

#include <cstdio>
#include <cstring>

#include "asset/csv_table.h"
#include "base/log.h"
#include "gamedata/read_marks.h"
#include "gamedata/text_tables.h"

namespace {

// Codes the prescan runs: backgrounds, messages, portraits, pose-variant and
// variant changes, mobs. Everything else (conditions and the end included) is
// passed over, so every branch is listed.
constexpr int kPrescanCodes[] = {kAdvBackground,  kAdvMessage, kAdvShowPortrait,
                                 kAdvPoseVariant, kAdvPoseKey, kAdvShowMob};

// `size` counts the closing NUL, so at most size - 1 bytes are copied, and fewer when the cut
// would split a character. A null `src` gives an empty string; a size of 0 or less leaves `dst`
// untouched.
void CopyCut(char* dst, int size, const char* src, int length) {
  if (size <= 0) return;
  const int n = src ? AdvCutAtCharacter(src, length, size - 1) : 0;
  if (n > 0) std::memcpy(dst, src, static_cast<std::size_t>(n));
  dst[n] = '\0';
}
}  // namespace

AdvScript::AdvScript() { Init(); }

AdvScript::~AdvScript() { ReleaseAll(); }

// The object is built on the first call, which runs Init, and its destructor releases the records
// at program exit.
AdvScript& GetAdvScript() {
  static AdvScript script;
  return script;
}

void AdvInterpreter(AdvScript& script) { script.Run(); }

const char* AdvScript::LogName() const { return currentName_[0] ? currentName_ : "(none)"; }

void AdvScript::Init() {
  package_ = nullptr;
  for (const CCsvTable*& t : tables_) t = nullptr;
  ReleaseAll();
  level_ = -1;
  recordIndex_ = -1;
  currentLine_ = -1;
  conditionDepth_ = -1;
  conditionOverflow_ = 0;
  ResetLevels();
  waitCounter_ = -1;
  lastCode_ = -1;
  markFlag_ = 0;
  // Codes from kAdvCommandCount upwards and the two unused ones stay disabled, so ReadLineCode
  // answers -2 for them and Run passes over their lines.
  for (int c = 0; c < kAdvEnableCount; ++c)
    enabled_[c] = c < kAdvCommandCount && c != kAdvUnused39 && c != kAdvUnused40 ? 1 : 0;
  requests_.Init();
  scriptFade_.Reset();
  currentName_[0] = '\0';
  currentIndex_ = -1;
  readMark_ = -1;
  messageIssued_ = 0;
  backgroundRequested_ = 0;
  lastPrescanMessageId_ = -1;
  lineBuffer_[0] = '\0';
  paramCount_ = 0;
  prescanning_ = false;
}

void AdvScript::Shutdown() {
  ReleaseAll();
  package_ = nullptr;
  scriptFade_.Reset();
}

void AdvScript::SetTables(const CCsvTable* const* tables, int count) {
  // Only the pointers are kept, so the tables must stay loaded while scripts use them. Slots from
  // `count` on become null, which the lookups treat as a table without rows.
  for (int t = 0; t < kTableCount; ++t) tables_[t] = tables && t < count ? tables[t] : nullptr;
}

void AdvScript::DrawScriptCrossFade() { DrawCrossFade(); }

int AdvScript::FindByName(const char* name) const {
  if (!name) return -1;
  const std::size_t n = std::strlen(name);
  for (int i = 0; i < ScriptCount(); ++i) {
    const char* entry = package_->names ? package_->names[i] : nullptr;
    // Comparing the rest of the entry with ".TXT" makes the match exact: "A1" finds "A1.TXT" but
    // not "A10.TXT", whose rest is "0.TXT". `entry + n` is inside the string because its first n
    // bytes have just matched. Case matters, and the first match wins.
    if (entry && std::strncmp(entry, name, n) == 0 && std::strcmp(entry + n, ".TXT") == 0) return i;
  }
  return -1;
}

void AdvScript::ScriptName(int index, char* buffer, int size) const {
  if (size <= 0) return;
  buffer[0] = '\0';
  if (index < 0 || index >= ScriptCount() || !package_->names || !package_->names[index]) return;
  const char* entry = package_->names[index];
  const int length = static_cast<int>(std::strlen(entry));
  // Drops the four bytes of ".TXT": "A1.TXT" has 6 bytes and gives "A1". An entry of four bytes or
  // fewer gives an empty name.
  CopyCut(buffer, size, entry, length > 4 ? length - 4 : 0);
}

void AdvScript::Open(const char* name, bool mark) {
  if (!name) name = "";
  if (mark) SetGameVar(name, 3);
  markFlag_ = mark ? 1 : 0;
  PrescanAndStart(FindByName(name));
  CopyCut(currentName_, kNameSize, name, static_cast<int>(std::strlen(name)));
}

void AdvScript::CompileInto(const char* text, int length, const char* name) {
  recordIndex_ = Compile(text, length, tables_[0], tables_[1], tables_[2], name);
}

// Compiles the script and runs it once to the end with only the listing commands enabled,
// gathering the portraits, mobs and backgrounds it names into the scan lists. It then rewinds, so
// that the next Run starts the script proper. An index outside the package returns before anything
// is changed.
void AdvScript::PrescanAndStart(int index) {
  if (index < 0 || index >= ScriptCount()) return;
  // A script started while another one runs takes the other's place: its
  // record is released first, so the store does not fill up.
  if (recordIndex_ >= 0) ReleaseRecord(recordIndex_);
  recordIndex_ = -1;
  level_ = 0;
  ResetLevels();
  conditionDepth_ = -1;
  conditionOverflow_ = 0;
  currentLine_ = -1;
  char name[kNameSize];
  ScriptName(index, name, sizeof name);
  CompileInto(package_->data ? package_->data[index] : nullptr, package_->sizes ? package_->sizes[index] : 0, name);

  requests_.ClearScanLists();
  messageIssued_ = 0;
  lastPrescanMessageId_ = -1;
  std::uint8_t saved[kAdvEnableCount];
  // The caller's enable flags are put back after the loop; the prescan overwrites the whole array
  // in between.
  std::memcpy(saved, enabled_, sizeof saved);
  std::memset(enabled_, 0, sizeof enabled_);
  for (int code : kPrescanCodes) enabled_[code] = 1;
  // The fade is not stepped during the prescan, so the fade rule is left out
  // there: a line waiting for it would never run.
  prescanning_ = true;
  waitCounter_ = -1;
  while (!IsAtEnd()) {
    // Each Run stops when a command ends it, so the requests are collected after every run and
    // cleared before the next. Left in place, they would be listed again.
    Run();
    for (const AdvPortraitCommand& p : requests_.portraits)
      if (p.inUse) requests_.AddPortraitScan(p.slot, p.chara, p.poseKey);
    for (const AdvQueuedChange& e : requests_.poseVariants.entries)
      if (e.inUse) requests_.AddPortraitScan(e.slot, e.chara, e.poseKey);
    for (const AdvQueuedChange& e : requests_.variants.entries)
      if (e.inUse) requests_.AddPortraitScan(e.slot, e.chara, e.poseKey);
    for (const AdvMobCommand& m : requests_.mobs)
      if (m.inUse) requests_.AddMobScan(m.mob);
    if (requests_.background.requested && requests_.background.mode == 0)
      requests_.AddBackgroundScan(requests_.background.number);
    if (messageIssued_) lastPrescanMessageId_ = requests_.message.id;
    requests_.ResetPortraitCommands();
    requests_.ResetMobCommands();
    requests_.poseVariants.Clear();
    requests_.variants.Clear();
    requests_.ClearBackgroundRequest();
    messageIssued_ = 0;
    // Run returns at once while the counter is 0 or more. Without this reset a command that sets a
    // wait would keep the line from advancing and this loop would never end.
    waitCounter_ = -1;
  }
  prescanning_ = false;
  std::memcpy(enabled_, saved, sizeof saved);
  level_ = 0;
  currentLine_ = -1;

  ScriptName(index, currentName_, kNameSize);
  currentIndex_ = index;
  readMark_ = FindReadMarkScript(currentName_);
}

bool AdvScript::IsPastEnd() const { return currentLine_ >= LineCount(recordIndex_); }

bool AdvScript::IsAtEnd() const { return level_ == -1 || IsPastEnd(); }

void AdvScript::Pop() {
  if (recordIndex_ >= 0) ReleaseRecord(recordIndex_);
  recordIndex_ = -1;
  // Level -1 makes IsAtEnd true, so later calls of Run do nothing until a script is started again.
  level_ = -1;
}

// Moves to `line` and loads its text and parameters for ParamText. The result is the code to
// execute, -1 for a negative line, -2 for a line to pass over, or the end code for a line past the
// last.
int AdvScript::ReadLineCode(int line) {
  currentLine_ = line;
  if (line < 0) return -1;
  if (line >= LineCount(recordIndex_)) return kAdvEndScript;
  const int code = ReadCell(recordIndex_, line, lineBuffer_, paramOffsets_, &paramCount_);
  lastCode_ = code;
  if (!Enabled(code)) return -2;
  // Opening, closing and testing conditions get through even in a false region. Otherwise nested
  // openings would not be counted and a close would end the wrong level.
  if (IsSkipping() && code != kAdvOpenCondition && code != kAdvCloseCondition && code != kAdvTestCondition &&
      code != kAdvEndScript)
    return -2;
  return code;
}

bool AdvScript::IsSkipping() const {
  // With no level open, level 0 is still looked at, the same one CondLevel hands out then.
  const int top = conditionDepth_ < 0 ? 0 : conditionDepth_;
  for (int i = 0; i <= top; ++i)
    if (levels_[i].isFalse) return true;
  if (conditionOverflow_ > kOverflowLevels) return true;
  for (int i = 0; i < conditionOverflow_; ++i)
    if (overflowLevels_[i].isFalse) return true;
  return false;
}

// Unlike IsSkipping, this leaves out the innermost level: at depth 2 it looks at levels 0 and 1,
// and with 3 overflow openings at all five levels and the first two overflow ones.
bool AdvScript::InFalseBranch() const {
  // Inside the overflow levels every one of the five levels encloses the current one.
  const int enclosing = conditionOverflow_ > 0 ? kConditionLevels : conditionDepth_;
  for (int i = 0; i < enclosing; ++i)
    if (levels_[i].isFalse) return true;
  if (conditionOverflow_ > kOverflowLevels) return true;
  for (int i = 0; i + 1 < conditionOverflow_; ++i)
    if (overflowLevels_[i].isFalse) return true;
  return false;
}

AdvConditionLevel& AdvScript::CondLevel() {
  // The overflow count is one-based: the first opening past the fifth level uses
  // overflowLevels_[0].
  if (conditionOverflow_ > 0 && conditionOverflow_ <= kOverflowLevels) return overflowLevels_[conditionOverflow_ - 1];
  return levels_[conditionDepth_ < 0 ? 0 : conditionDepth_];
}

void AdvScript::ClearCondLevel(int i) {
  if (i < 0 || i >= kConditionLevels) return;
  levels_[i].isFalse = 0;
  levels_[i].tests[0] = levels_[i].tests[1] = ParsedCondition{-1, 0, 0};
}

// The overflow levels are not cleared here. Init and PrescanAndStart set conditionOverflow_ to 0
// as well, which keeps IsSkipping from reading them.
void AdvScript::ResetLevels() {
  for (int i = 0; i < kConditionLevels; ++i) ClearCondLevel(i);
}

void AdvScript::Run() {
  // A counter of 0 holds the script too; only a negative one lets it run.
  if (waitCounter_ >= 0) return;
  messageIssued_ = 0;
  backgroundRequested_ = 0;
  int executed = 0;
  while (!IsAtEnd()) {
    const int code = ReadLineCode(currentLine_ + 1);
    // The second check is needed for the end code, which ReadLineCode returns for a line past the
    // last without looking at the enable flags.
    if (code < 0 || !Enabled(code)) continue;
    const AdvStep step = Execute(code, ++executed);
    if (step == AdvStep::kContinue) continue;
    if (step == AdvStep::kDefer) currentLine_ -= 1;
    break;
  }
}

void AdvScript::ParamText(int i, char* buffer, int size, int* length) const {
  int begin = 0, n = 0;
  if (i >= 0 && i < paramCount_) {
    begin = paramOffsets_[i];
    // The next offset lies behind the two-byte full-width colon, which is taken off. With "ab", a
    // colon and "cd", the offsets are 0, 4 and 6, so parameter 0 ends at 2. The last parameter has
    // no separator and runs to the final offset.
    const int end = i + 1 < paramCount_ ? paramOffsets_[i + 1] - 2 : paramOffsets_[paramCount_];
    n = end > begin ? end - begin : 0;
  }
  CopyCut(buffer, size, lineBuffer_ + begin, n);
  if (length) *length = size > 0 ? static_cast<int>(std::strlen(buffer)) : 0;
}

std::int32_t AdvScript::ParamInt(int i) const {
  char text[kLineBufferSize];
  int n = 0;
  ParamText(i, text, sizeof text, &n);
  // A missing or empty parameter reads as -1, while an empty table cell in TableValue reads as 0.
  return n == 0 ? -1 : ParseDecimalN(text, n);
}

int AdvScript::FindInTable(int table, const char* text, int length, int column) const {
  // Tables pad short rows with empty cells: an empty key would find the first
  // of them, so a missing parameter would name whatever row happens to be short.
  if (length <= 0) return -1;
  const CCsvTable* t = Table(table);
  int row = -1;
  return t && text && t->FindRows(&row, 0, 1, column, text, length) == 1 ? row : -1;
}

std::int32_t AdvScript::TableValue(int t, int column, int row) const {
  const CCsvTable* table = Table(t);
  if (!table) return 0;
  const CsvCell c = table->GetCell(column, row);
  return !c.text || c.length == 0 ? 0 : ParseDecimalN(c.text, c.length);
}

int AdvScript::FindParamIn(int table, int column, int i) const {
  char key[kLineBufferSize];
  int n = 0;
  ParamText(i, key, sizeof key, &n);
  // The key goes through a 64-byte buffer: a longer one is no key of any table.
  if (n >= kKeyBufferSize) return -1;
  return FindInTable(table, key, n, column);
}

// An opening colour tag becomes byte 7, 'c' and eight hex digits; a closing one becomes byte 7 and
// 'r'. Other bracketed tags are dropped.
void AdvScript::FormatColour(const char* src, char* dst) const {
  constexpr int kMax = kAdvMessageTextSize - 1;
  const int length = src ? static_cast<int>(strnlen(src, kAdvMessageTextSize)) : 0;
  int out = 0, i = 0, after = 0;  // after: the position following the previous tag
  while (i < length) {
    const auto b = static_cast<unsigned char>(src[i]);
    if ((b >= 0x7F && b <= 0x9F) || b >= 0xE0) {
      const int n = i + 1 < length ? 2 : 1;
      // A two-byte character is written whole or not at all, so a full buffer never ends in half
      // of one.
      if (out + n > kMax) break;
      std::memcpy(dst + out, src + i, static_cast<std::size_t>(n));
      out += n;
      i += n;
      continue;
    }
    if (b != '<') {
      if (out + 1 > kMax) break;
      dst[out++] = static_cast<char>(b);
      ++i;
      continue;
    }
    const void* found = std::memchr(src + after, '>', static_cast<std::size_t>(length - after));
    const int close = found ? static_cast<int>(static_cast<const char*>(found) - src) : -1;
    if (close < i) break;  // no closing bracket: the text ends here
    if (i + 1 < close && src[i + 1] == 'c') {
      // The name lies between "<c" and ">": in "<cred>" at position 0 the bracket is at 5, which
      // gives 5 - 2 = 3 bytes.
      const int nameLength = close - (i + 2);
      // Names of 32 bytes or more do not fit the name buffer: they take row 0 as unknown names do.
      int row = nameLength < 32 ? FindInTable(11, src + i + 2, nameLength, 0) : -1;
      if (row < 0) row = 0;
      const std::uint32_t v = static_cast<std::uint32_t>(TableValue(11, 1, row));
      // The ten bytes are checked together, so a colour code is never cut short.
      if (out + 10 > kMax) break;
      dst[out++] = 7;
      dst[out++] = 'c';
      char hex[9];
      // The low 24 bits of the cell are written high byte first, followed by a fixed ff: 1056816
      // is 0x102030 and gives "102030ff".
      std::snprintf(hex, sizeof hex, "%02x%02x%02x%02x", (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF, 0xFFu);
      std::memcpy(dst + out, hex, 8);
      out += 8;
    } else if (i + 2 < close && src[i + 1] == '/' && src[i + 2] == 'c') {
      if (out + 2 > kMax) break;
      dst[out++] = 7;
      dst[out++] = 'r';
    }
    i = after = close + 1;
  }
  dst[out] = '\0';
}

void AdvScript::TickWait(float step) {
  if (waitCounter_ <= 0) return;
  // The step is cut to a whole number from 1 to 3: 2.5 takes off 2, and 0.5 still takes off 1.
  const int whole = step >= 3.0f ? 3 : step >= 2.0f ? 2 : 1;
  waitCounter_ -= whole;
  // A finished wait goes to -1, not 0, because Run holds at 0. From 2, a step of 3 would leave -1
  // and from 3 it would leave 0; both end as -1.
  if (waitCounter_ <= 0) waitCounter_ = -1;
}

void AdvScript::SpeakerName(std::int32_t number, char* buffer, int size) const {
  char key[32];
  // The number is padded to two digits: 7 looks up "LOG_NAME_07". A null text leaves the buffer
  // empty.
  std::snprintf(key, sizeof key, "LOG_NAME_%02d", number);
  const char* text = SystemTextByKey(key, 0);
  CopyCut(buffer, size, text, text ? static_cast<int>(std::strlen(text)) : 0);
}

// Null and words other than the two exact, upper-case ones give 0.
int AdvScript::SoundVerb(const char* word) {
  if (!word) return 0;
  if (std::strcmp(word, "STOP") == 0) return 1;
  if (std::strcmp(word, "VOL") == 0) return 2;
  return 0;
}

const char* AdvScript::MessageText(int* length) const {
  if (length) *length = requests_.message.length;
  return requests_.message.text;
}
