// The compiled-script store and the compiler: the script grammar, the
// classification of one bracketed command against the keyword table, and the
// reading of one compiled line.
#include <algorithm>
#include <cstring>

#include "adv/adv_script.h"
#include "asset/csv_table.h"
#include "base/log.h"
#include "core/heap.h"
#include "core/memory_area.h"
#include "gamedata/game_vars.h"

namespace {

constexpr char kTag[] = "adv";

// Shift-JIS codes of the characters the grammar knows.
constexpr int kColon = 0x8146;       // full-width colon: parameter separator
constexpr int kSpeechOpen = 0x8175;  // corner bracket
constexpr int kSpeechClose = 0x8176;
constexpr int kThoughtOpen = 0x8169;  // full-width parenthesis
constexpr int kThoughtClose = 0x816A;

// 0xA0 to 0xDF are left out because Shift-JIS uses 0xA1 to 0xDF for single-byte half-width
// katakana.
bool IsLeadByte(unsigned char b) { return (b >= 0x80 && b <= 0x9F) || b >= 0xE0; }

// The casts matter where char is signed: without them 0x81 would turn negative and no two-byte
// code would match. Bytes 0x81 0x46 give 0x8146.
int CodeAt(const char* t, int i, int n) {
  return n == 2 ? (static_cast<unsigned char>(t[i]) << 8) | static_cast<unsigned char>(t[i + 1])
                : static_cast<unsigned char>(t[i]);
}

bool Same(const CsvCell& c, const char* text, int length) {
  if (!c.text || c.length == 0) return length == 0;
  return c.length == length && std::memcmp(c.text, text, static_cast<std::size_t>(length)) == 0;
}
bool Same(const CsvCell& a, const CsvCell& b) { return Same(a, b.text, b.text ? b.length : 0); }
bool Empty(const CsvCell& c) { return !c.text || c.length == 0; }

// Length of a name without its final full-width colon, or -1 when it has none.
int NameWithoutColon(const CsvCell& c) {
  if (Empty(c)) return -1;
  // Walks forward from the first byte, since a trail byte can look like a lead byte and stepping
  // back would misread it. A six-byte cell ending in the colon gives 4.
  int i = 0, last = -1;
  while (i < c.length) {
    last = i;
    i += AdvCharLength(c.text, i, c.length);
  }
  return AdvCharLength(c.text, last, c.length) == 2 && CodeAt(c.text, last, 2) == kColon ? last : -1;
}

// The parts of a command: split at the full-width colon, at most 7, the last
// one running to the end.
struct Parts {
  int count = 1;
  int start[AdvScript::kMaxParams] = {};
  int length[AdvScript::kMaxParams] = {};
};

// Lengths exclude the two-byte colon: four bytes, a colon and four bytes give starts 0 and 6 and
// lengths 4 and 4. Empty text still gives one part of length 0.
Parts SplitParts(const char* t, int length) {
  Parts p;
  for (int i = 0; i < length;) {
    const int n = AdvCharLength(t, i, length);
    // Once the count reaches kMaxParams, further colons stay inside the last part instead of
    // running past the arrays.
    if (n == 2 && p.count < AdvScript::kMaxParams && CodeAt(t, i, 2) == kColon) {
      p.length[p.count - 1] = i - p.start[p.count - 1];
      p.start[p.count++] = i + 2;
    }
    i += n;
  }
  p.length[p.count - 1] = length - p.start[p.count - 1];
  return p;
}

// A name matches a command: with a final colon, a command of two parts or
// more whose first part is the name without it; otherwise (two bytes or
// more) a command of exactly that one part.
bool NameMatches(const CsvCell& name, const char* t, const Parts& p) {
  const int bare = NameWithoutColon(name);
  if (bare >= 0) return p.count >= 2 && p.length[0] == bare && std::memcmp(name.text, t, bare) == 0;
  return !Empty(name) && name.length >= 2 && p.count == 1 && Same(name, t, p.length[0]);
}

// A row of -1, the result for a missing key, fails here, so an absent keyword matches no command.
bool WordIs(const CCsvTable* table, int row, const char* t, const Parts& p, int parts) {
  return table && row >= 0 && p.count == parts && Same(table->GetCell(1, row), t + p.start[0], p.length[0]);
}

// Every part found in its column of the entry table, each narrowing the group
// of rows the previous one opened.
bool MatchesEntry(const CCsvTable* table, const char* t, const Parts& p) {
  // The table needs one column more than the command has parts; that last column is not compared.
  if (!table || table->Columns() != p.count + 1) return false;
  int begin = 0, end = table->Rows();
  for (int k = 0; k < p.count; ++k) {
    int found = -1;
    for (int r = begin; r < end && found < 0; ++r)
      if (Same(table->GetCell(k, r), t + p.start[k], p.length[k])) found = r;
    if (found < 0) return false;
    // The group runs to the next filled cell of column k. With A at row 0, blanks at rows 1 and 2
    // and B at row 3, matching A limits the next part to rows 0 to 2.
    int next = found + 1;
    while (next < end && Empty(table->GetCell(k, next))) ++next;
    begin = found;
    end = next;
  }
  return true;
}

int FindKey(const CCsvTable* table, const char* key) {
  int row = -1;
  return table && table->FindRowsStr(&row, 1, 0, key) == 1 ? row : -1;
}

// The end is exclusive: a key at row 5, blanks in rows 6 and 7 and a filled row 8 give 8. A
// missing key gives -1, and loops over the block then do nothing.
int BlockEnd(const CCsvTable* table, int first) {
  if (first < 0) return -1;
  int r = first + 1;
  while (r < table->Rows() && Empty(table->GetCell(0, r))) ++r;
  return r;
}

// The command-block row whose name is `word`, -1 when none.
int CommandRowNamed(const AdvKeywords& kw, const CsvCell& word) {
  for (int r = kw.commandFirst; r >= 0 && r < kw.commandEnd; ++r)
    if (Same(kw.table->GetCell(1, r), word)) return r;
  return -1;
}

// Openers waiting for their closers and open condition openers, for the
// authoring errors the compiler reports.
class PairCheck {
 public:
  // The keywords are held by reference and the name by pointer, so both must outlive the checker.
  PairCheck(const AdvKeywords& kw, const char* name) : kw_(kw), name_(name ? name : "(unnamed)") {}

  void Opener(int code, int line) { Push(commands_, commandCount_, code, line); }
  // Command pairs may cross: the matched opener is taken from anywhere in the stack, not just the
  // top. A closer with no waiting opener changes nothing.
  void Closer(int code) {
    // the most recent opener this closer closes
    for (int k = commandCount_ - 1; k >= 0; --k) {
      // Codes are relative to commandFirst, so the opener's code is turned back into a table row
      // to read its partner's name.
      const int closer = CommandRowNamed(kw_, kw_.table->GetCell(2, kw_.commandFirst + commands_[k].code));
      if (closer - kw_.commandFirst != code) continue;
      std::copy(commands_ + k + 1, commands_ + commandCount_, commands_ + k);
      --commandCount_;
      return;
    }
  }
  void ConditionOpener(int row, int line) { Push(conditions_, conditionCount_, row, line); }
  // Conditions must nest strictly. Classify gives an opener and its closer the same table row, so
  // comparing with the top entry is enough. A mismatch leaves the stack as it was.
  void ConditionCloser(int row, int line) {
    if (conditionCount_ > 0 && conditions_[conditionCount_ - 1].code == row) {
      --conditionCount_;
      return;
    }
    LOG_WARN(kTag, "script %s line %d: the condition closer does not close the innermost condition", name_, line);
  }
  void Finish() {
    for (int k = 0; k < commandCount_; ++k)
      LOG_WARN(kTag, "script %s line %d: an opening command without its closing command", name_, commands_[k].line);
    for (int k = 0; k < conditionCount_; ++k)
      LOG_WARN(kTag, "script %s line %d: a condition opener without its closer", name_, conditions_[k].line);
  }

 private:
  struct Open {
    int code;
    int line;
  };
  static constexpr int kDepth = 32;
  // Entries past kDepth are dropped to stay within the arrays; this affects the warnings alone,
  // not the compiled lines.
  void Push(Open* stack, int& count, int code, int line) {
    if (count < kDepth) stack[count++] = {code, line};
  }
  const AdvKeywords& kw_;
  const char* name_;
  Open commands_[kDepth];
  int commandCount_ = 0;
  Open conditions_[kDepth];
  int conditionCount_ = 0;
};

// Runs the grammar over a script: counts its lines, writes them to `out` when
// given, and reports authoring errors when `check` is given.
int ScanScript(const char* text, int length, const AdvKeywords& kw, AdvLineCell* out, PairCheck* check) {
  // Compile runs this twice with the same text and keywords, first to count and then to write. The
  // output has no capacity argument, so both passes must arrive at the same number of lines.
  AdvScriptState state = AdvScriptState::kOutside;
  char pending = 0;  // ']' inside a command, '\n' inside a comment
  bool escaped = false;
  int commandStart = 0, commandLine = 1, line = 1, lines = 0;
  for (int i = 0; i < length;) {
    const int n = AdvCharLength(text, i, length);
    const int c = CodeAt(text, i, n);
    // A backslash covers exactly one following character. In a doubled backslash the second is
    // inert and escapes nothing. A 0x5C trail byte has n == 2 and is not taken for an escape.
    const bool inert = escaped;
    escaped = n == 1 && c == '\\' && !inert;
    // Counted before any branch, so newlines inside commands and comments also advance the number.
    if (n == 1 && c == '\n') ++line;
    if (pending) {
      if (!inert && n == 1 && c == pending) {
        if (pending == ']') {
          const char* command = text + commandStart;
          const int commandLength = i - commandStart;
          const AdvClassified k = AdvScript::Classify(command, commandLength, state, kw);
          switch (k.kind) {
            case AdvCommandClass::kBegin: state = AdvScriptState::kInBlock; break;
            case AdvCommandClass::kEnd: state = AdvScriptState::kOutside; break;
            case AdvCommandClass::kCommand:
            case AdvCommandClass::kOpener:
            case AdvCommandClass::kCloser:
              // Offsets count from the start of the script. A ten-byte command starting at 100
              // with a four-byte name has paramOffset 6, so the cell holds offset 106 and length
              // 4.
              if (out)
                out[lines] = {k.code, static_cast<std::uint32_t>(commandStart + k.paramOffset),
                              commandLength - k.paramOffset};
              ++lines;
              if (check && k.kind == AdvCommandClass::kOpener) check->Opener(k.code, commandLine);
              if (check && k.kind == AdvCommandClass::kCloser) check->Closer(k.code);
              break;
            case AdvCommandClass::kConditionOpener:
              if (check) check->ConditionOpener(k.code, commandLine);
              break;
            case AdvCommandClass::kConditionCloser:
              if (check) check->ConditionCloser(k.code, commandLine);
              break;
            default: break;
          }
        }
        pending = 0;
      }
      i += n;
      continue;
    }
    if (!inert && n == 1 && c == '/' && i + 1 < length && text[i + 1] == '/') {
      pending = '\n';
      i += 2;
      continue;
    }
    if (!inert && n == 1 && c == '[') {
      pending = ']';
      commandStart = i + 1;
      // A command may span newlines; warnings cite the line of its opening bracket.
      commandLine = line;
    } else if (!inert && n == 2) {
      // Speech and thought are entered only from the block and left only by their own closer, so a
      // parenthesis inside speech stays ordinary text.
      if (state == AdvScriptState::kInBlock && c == kSpeechOpen)
        state = AdvScriptState::kInSpeech;
      else if (state == AdvScriptState::kInBlock && c == kThoughtOpen)
        state = AdvScriptState::kInThought;
      else if (state == AdvScriptState::kInSpeech && c == kSpeechClose)
        state = AdvScriptState::kInBlock;
      else if (state == AdvScriptState::kInThought && c == kThoughtClose)
        state = AdvScriptState::kInBlock;
    }
    i += n;
  }
  if (check) check->Finish();
  return lines;
}

}  // namespace

// A lead byte at the end of the text, or before a byte below 0x40, counts as one byte. That keeps
// reads inside the length and lets a newline after a stray lead byte still be seen.
int AdvCharLength(const char* text, int i, int length) {
  if (i + 1 < length && IsLeadByte(static_cast<unsigned char>(text[i])) &&
      static_cast<unsigned char>(text[i + 1]) >= 0x40)
    return 2;
  return 1;
}

// Three two-byte characters cut to 5 bytes give 4, since the third would end at 6.
int AdvCutAtCharacter(const char* text, int length, int max) {
  if (length <= max) return length;
  int i = 0;
  while (i < length) {
    const int n = AdvCharLength(text, i, length);
    if (i + n > max) break;
    i += n;
  }
  return i;
}

AdvKeywords FindAdvKeywords(const CCsvTable* table0, const CCsvTable* table1, const CCsvTable* table2) {
  AdvKeywords kw;
  kw.table = table0;
  kw.speakers = table1;
  kw.inlines = table2;
  if (!table0) return kw;
  kw.beginRow = FindKey(table0, "BEGIN");
  kw.endRow = FindKey(table0, "END");
  kw.voiceRow = FindKey(table0, "VOICE");
  kw.shiftRow = FindKey(table0, "SHIFT");
  kw.waitRow = FindKey(table0, "WAIT");
  kw.commandFirst = FindKey(table0, "GAME");
  kw.commandEnd = BlockEnd(table0, kw.commandFirst);
  kw.conditionFirst = FindKey(table0, "JUMP");
  kw.conditionEnd = BlockEnd(table0, kw.conditionFirst);
  return kw;
}

// The steps run in order of priority and the first match returns, so a command-block name wins
// over a speaker or inline entry that reads the same.
AdvClassified AdvScript::Classify(const char* t, int length, AdvScriptState state, const AdvKeywords& kw) {
  AdvClassified r;
  const CCsvTable* table = kw.table;
  const Parts p = SplitParts(t, length);
  if (state == AdvScriptState::kOutside) {
    r.kind = WordIs(table, kw.beginRow, t, p, 1) ? AdvCommandClass::kBegin : AdvCommandClass::kIgnored;
    return r;
  }
  // 1. The command block, row by row.
  for (int row = kw.commandFirst; row >= 0 && row < kw.commandEnd; ++row) {
    const CsvCell name = table->GetCell(1, row);
    if (!NameMatches(name, t, p)) continue;
    // The distance from the block's first row is the AdvCommandCode: the fourth row gives 3,
    // kAdvMessage. Inserting a row in the table would renumber those after it.
    r.code = row - kw.commandFirst;
    // A name with a final colon matches only two parts or more, so start[1] exists. Otherwise the
    // offset is the full length, which leaves empty parameter text.
    r.paramOffset = NameWithoutColon(name) >= 0 ? p.start[1] : length;
    const CsvCell partner = table->GetCell(2, row);
    // Column 2 names the closing command. An opener whose partner is not in the block yields no
    // line, so PairCheck can rely on finding the partner's row.
    if (!Empty(partner)) {
      r.kind = CommandRowNamed(kw, partner) >= 0 ? AdvCommandClass::kOpener : AdvCommandClass::kUnrecognised;
      return r;
    }
    r.kind = AdvCommandClass::kCommand;
    // A closer has no mark of its own; it is known by some row naming it in column 2.
    for (int other = kw.commandFirst; other < kw.commandEnd; ++other)
      if (Same(table->GetCell(2, other), name)) r.kind = AdvCommandClass::kCloser;
    return r;
  }
  r.code = -1;
  // 2. Entry tables: speakers in a block, inline entries in a message.
  if (state == AdvScriptState::kInBlock ? MatchesEntry(kw.speakers, t, p) : MatchesEntry(kw.inlines, t, p)) {
    r.kind = state == AdvScriptState::kInBlock ? AdvCommandClass::kSpeakerEntry : AdvCommandClass::kInlineEntry;
    return r;
  }
  // 3., 4. Voice and timing marks.
  if (WordIs(table, kw.voiceRow, t, p, 2)) {
    r.kind = AdvCommandClass::kVoiceMark;
    return r;
  }
  if (WordIs(table, kw.shiftRow, t, p, 2) || WordIs(table, kw.waitRow, t, p, 2)) {
    r.kind = AdvCommandClass::kTimingMark;
    r.value = ParseDecimalN(t + p.start[1], p.length[1]);
    return r;
  }
  // 5. The condition block.
  for (int row = kw.conditionFirst; row >= 0 && row < kw.conditionEnd; ++row) {
    if (NameMatches(table->GetCell(1, row), t, p)) {
      r.kind = AdvCommandClass::kConditionOpener;
      // Here the code is the table row itself, not a distance from the block's first row.
      r.code = row;
      return r;
    }
    const CsvCell closer = table->GetCell(2, row);
    if (!Empty(closer) && p.count == 1 && Same(closer, t, p.length[0])) {
      r.kind = AdvCommandClass::kConditionCloser;
      r.code = row;
      return r;
    }
  }
  // 6. The block closer, in a block only.
  if (WordIs(table, kw.endRow, t, p, 1)) {
    // Inside speech or thought the end word does not leave the block; the message must be closed
    // first.
    r.kind = state == AdvScriptState::kInBlock ? AdvCommandClass::kEnd : AdvCommandClass::kUnrecognised;
    return r;
  }
  r.kind = AdvCommandClass::kUnrecognised;
  return r;
}

// Four bytes, a colon and three bytes give offsets 0 and 6, and unused entries are 0. Empty text
// counts as one empty parameter.
int AdvScript::SplitParams(std::int32_t* offsets, int n, const char* text, int length) {
  if (n <= 0) return 0;
  offsets[0] = 0;
  for (int k = 1; k < n; ++k) offsets[k] = 0;
  int count = 1;
  for (int i = 0; i < length && count < n;) {
    const int w = AdvCharLength(text, i, length);
    if (w == 2 && CodeAt(text, i, 2) == kColon) offsets[count++] = i + 2;
    i += w;
  }
  return count;
}

// ---- the store ----

int AdvScript::CreateStore(MemoryArea* area) { return InitStore(kStoreRecords, kStorePayload, area); }

// Returns the block's size in bytes, or 0 on failure. The old store is released first, so a
// failure leaves no store at all.
int AdvScript::InitStore(int count, int payloadSize, MemoryArea* area) {
  ReleaseAll();
  if (count <= 0) return 0;
  if (payloadSize < 0) payloadSize = 0;
  // Rounds up to a multiple of 16, as 100 becomes 112, so the payloads start aligned behind the
  // records.
  const std::int64_t recordBytes = (static_cast<std::int64_t>(count) * sizeof(AdvScriptRecord) + 15) & ~15ll;
  const std::int64_t total = recordBytes + static_cast<std::int64_t>(count) * payloadSize;
  if (total > 0x7FFFFFFF) {
    LOG_ERROR(kTag, "script store of %d records of %d bytes is too large", count, payloadSize);
    return 0;
  }
  void* block = area ? AreaAlloc(area, static_cast<std::int32_t>(total), 1) : AlignedAlloc(total, 16);
  if (!block) {
    LOG_ERROR(kTag, "no memory for a script store of %lld bytes", static_cast<long long>(total));
    return 0;
  }
  // Zero bytes make each record free: null source, no references, no owned payload.
  std::memset(block, 0, static_cast<std::size_t>(total));
  storeBlock_ = area ? nullptr : block;  // a block in an area goes with the area
  storeArea_ = area;
  records_ = static_cast<AdvScriptRecord*>(block);
  recordCount_ = count;
  auto* payloads = static_cast<std::uint8_t*>(block) + recordBytes;
  for (int i = 0; i < count; ++i) {
    records_[i].payload = payloadSize > 0 ? payloads + static_cast<std::int64_t>(i) * payloadSize : nullptr;
    records_[i].payloadSize = payloadSize;
  }
  return static_cast<int>(total);
}

// Only the pointer is kept, so the package must stay alive while it is bound.
void AdvScript::BindPackage(const AdvScriptPackage* package) { package_ = package; }

int AdvScript::ScriptCount() const { return package_ ? std::max(package_->count, 0) : 0; }

// Forgets the store without freeing anything; ReleaseAll frees first and then calls this.
void AdvScript::ResetStore() {
  records_ = nullptr;
  recordCount_ = 0;
  storeBlock_ = nullptr;
  storeArea_ = nullptr;
}

// Owned payloads go first, because the records naming them lie inside the store block. With a
// store in an area, this must run while the area's memory is still valid.
void AdvScript::ReleaseAll() {
  for (int i = 0; i < recordCount_; ++i)
    if (records_[i].ownsPayload) AlignedFree(records_[i].payload);
  if (storeBlock_) AlignedFree(storeBlock_);
  ResetStore();
}

const AdvScriptRecord* AdvScript::Record(int index) const {
  return records_ && index >= 0 && index < recordCount_ ? &records_[index] : nullptr;
}

int AdvScript::LineCount(int index) const {
  const AdvScriptRecord* r = Record(index);
  return r ? r->lineCount : 0;
}

// The payload stays with the record for the next script. The count is clamped at 0, so releasing a
// free record leaves it free.
void AdvScript::ReleaseRecord(int index) {
  if (!records_ || index < 0 || index >= recordCount_) return;
  AdvScriptRecord& r = records_[index];
  if (--r.references < 1) {
    r.references = 0;
    r.source = nullptr;
    r.sourceLength = 0;
    r.lineCount = 0;
  }
}

int AdvScript::Compile(const char* text, int length, const CCsvTable* table0, const CCsvTable* table1,
                       const CCsvTable* table2, const char* name) {
  if (!records_ || !text || length < 0) return -1;
  const char* logName = name ? name : "(unnamed)";
  for (int i = 0; i < recordCount_; ++i) {
    AdvScriptRecord& r = records_[i];
    // Scripts are matched by address and length, not content, and the tables are not compared: a
    // hit keeps the lines compiled earlier and adds a reference for ReleaseRecord to give back.
    if (r.source == text && r.sourceLength == length && r.references > 0) {
      ++r.references;
      return i;
    }
  }
  int index = -1;
  for (int i = 0; i < recordCount_ && index < 0; ++i)
    if (!records_[i].source || records_[i].references < 1) index = i;
  if (index < 0) {
    LOG_WARN(kTag, "script %s: every compiled-script record is in use", logName);
    return -1;
  }
  AdvScriptRecord& r = records_[index];
  const AdvKeywords kw = FindAdvKeywords(table0, table1, table2);
  const int lines = ScanScript(text, length, kw, nullptr, nullptr);
  const std::int64_t needed = static_cast<std::int64_t>(lines) * sizeof(AdvLineCell);
  // Only an owned block can be swapped for a larger one; a laid-out block is part of the store's
  // single allocation and cannot be freed alone.
  if (r.ownsPayload && needed > r.payloadSize) {
    AlignedFree(r.payload);
    r.payload = nullptr;
    r.ownsPayload = 0;
    r.payloadSize = 0;
  }
  if (!r.payload) {
    // A record laid out without a payload block gets one of the size the script needs.
    r.payload = static_cast<std::uint8_t*>(AlignedAlloc(std::max<std::int64_t>(needed, 16), 16));
    if (!r.payload) {
      LOG_ERROR(kTag, "script %s: no memory for %d lines", logName, lines);
      return -1;
    }
    r.ownsPayload = 1;
    r.payloadSize = static_cast<std::int32_t>(std::max<std::int64_t>(needed, 16));
  }
  // Only a block laid out by InitStore can still be too small here; 100 lines need 1200 bytes.
  if (needed > r.payloadSize) {
    LOG_ERROR(kTag, "script %s: %d lines do not fit the %d lines of a compiled-script record", logName, lines,
              r.payloadSize / static_cast<int>(sizeof(AdvLineCell)));
    return -1;
  }
  // Filled in after the last failure exit, so a failed compile leaves the record free. The text is
  // not copied and must outlive the record's use.
  r.source = text;
  r.sourceLength = length;
  r.references = 1;
  PairCheck check(kw, logName);
  r.lineCount = ScanScript(text, length, kw, r.Lines(), &check);
  return index;
}

int AdvScript::ReadCell(int index, int line, char* buffer, std::int32_t* offsets, int* count) const {
  // The outputs hold one empty parameter before any check, so they are readable even after -1. The
  // buffer needs kLineBufferSize bytes and the offsets kMaxParams + 1 entries.
  buffer[0] = '\0';
  *count = SplitParams(offsets, kMaxParams, buffer, 0);
  offsets[*count] = 0;
  const AdvScriptRecord* r = Record(index);
  if (!r || !r->source || line < 0 || line >= r->lineCount) return -1;
  const AdvLineCell& cell = r->Lines()[line];
  if (cell.length < 0 || cell.offset > static_cast<std::uint32_t>(r->sourceLength) ||
      static_cast<std::int64_t>(cell.offset) + cell.length > r->sourceLength)
    return -1;
  const char* text = r->source + cell.offset;
  const int copied = AdvCutAtCharacter(text, cell.length, kLineBufferSize - 1);
  if (copied < cell.length)
    LOG_WARN(kTag, "script %s line %d: %d bytes of parameters cut to %d", LogName(), line, cell.length, copied);
  std::memcpy(buffer, text, static_cast<std::size_t>(copied));
  buffer[copied] = '\0';
  *count = SplitParams(offsets, kMaxParams, buffer, copied);
  // The extra entry marks the end of the last parameter. Earlier ones end two bytes before the
  // next offset, because the colon stays in the buffer.
  offsets[*count] = copied;
  return cell.code;
}
