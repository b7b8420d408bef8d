#pragma once
// The adventure script state: the store of compiled scripts and its compiler,
// the interpreter that runs the current script a few lines per frame, the
// command set and the request records the commands leave for the scene player.
//
// Scripts are Shift-JIS text in which only the grammar is fixed (square
// brackets, the full-width colon between parameters, "//" comments, the
// backslash escape, the message brackets); every word of the language comes
// from script table 0, so a data set chooses its own words.
#include <cstdint>

#include "adv/adv_requests.h"
#include "adv/adv_script_types.h"
#include "gamedata/game_vars.h"
#include "graphics/screen_fade.h"

class CCsvTable;
struct MemoryArea;

// The scripts of a scene: data, byte length and entry name ("<name>.TXT") of
// each, in cat order. The texts stay loaded while compiled scripts use them.
struct AdvScriptPackage {
  int count = 0;
  const char* const* data = nullptr;
  const std::int32_t* sizes = nullptr;
  const char* const* names = nullptr;
};

// What the compiler needs of the keyword table, found once per compilation.
struct AdvKeywords {
  const CCsvTable* table = nullptr;     // script table 0
  const CCsvTable* speakers = nullptr;  // script table 1, entries in a block
  const CCsvTable* inlines = nullptr;   // script table 2, entries in a message
  int beginRow = -1, endRow = -1, voiceRow = -1, shiftRow = -1, waitRow = -1;
  int commandFirst = -1, commandEnd = -1;      // rows of the command block
  int conditionFirst = -1, conditionEnd = -1;  // rows of the condition block
};
AdvKeywords FindAdvKeywords(const CCsvTable* table0, const CCsvTable* table1, const CCsvTable* table2);

struct AdvConditionLevel {
  std::uint8_t isFalse;
  ParsedCondition tests[2];
};

// How a command ends its run.
enum class AdvStep { kContinue, kEnd, kDefer };

class AdvScript {
 public:
  static constexpr int kTableCount = 42;
  static constexpr int kStoreRecords = 10;
  static constexpr int kStorePayload = 16384;
  static constexpr int kLineBufferSize = 512;
  static constexpr int kMaxParams = 7;
  static constexpr int kKeyBufferSize = 64;
  static constexpr int kConditionLevels = 5;
  // Levels opened past the fifth keep a state of their own, so that a test in
  // one acts on it alone; nesting deeper still is skipped as a false region.
  static constexpr int kOverflowLevels = 27;
  static constexpr int kNameSize = 64;

  AdvScript();
  ~AdvScript();
  AdvScript(const AdvScript&) = delete;
  AdvScript& operator=(const AdvScript&) = delete;

  // ---- compiled-script store ----
  // The scene's store: 10 records of 16384 bytes, in `area` (own memory when null).
  int CreateStore(MemoryArea* area);
  // Frees a block the store owns, then lays out `count` zeroed records and
  // their payload blocks; the bytes used, 0 when count <= 0 or on failure.
  int InitStore(int count, int payloadSize, MemoryArea* area);
  void BindPackage(const AdvScriptPackage* package);
  int ScriptCount() const;
  // The record holding the compiled script, -1 when none is free, the script
  // does not fit its record or no block can be had. `name` names it in the log.
  int Compile(const char* text, int length, const CCsvTable* table0, const CCsvTable* table1, const CCsvTable* table2,
              const char* name = nullptr);
  void ReleaseRecord(int index);
  void ReleaseAll();
  void ResetStore();
  // Releases the store, forgets the package and stops the script fade.
  void Shutdown();
  int LineCount(int index) const;
  int RecordCount() const { return recordCount_; }
  const AdvScriptRecord* Record(int index) const;
  // Copies line `line` of record `index` into `buffer` (512 bytes, NUL-ended;
  // longer text is cut at a character boundary), splits it into at most 7
  // parameters (offsets: 8 entries) and gives the code; -1 for a line that is not there.
  int ReadCell(int index, int line, char* buffer, std::int32_t* offsets, int* count) const;
  static int SplitParams(std::int32_t* offsets, int n, const char* text, int length);
  static AdvClassified Classify(const char* text, int length, AdvScriptState state, const AdvKeywords& keywords);

  // ---- interpreter ----
  // Scene start: everything back to its initial state.
  void Init();
  // Script tables 0 to count - 1 (at most 42); absent ones are null.
  void SetTables(const CCsvTable* const* tables, int count);
  const CCsvTable* Table(int t) const { return t >= 0 && t < kTableCount ? tables_[t] : nullptr; }
  void Open(const char* name, bool mark);
  int FindByName(const char* name) const;
  void PrescanAndStart(int index);
  void ScriptName(int index, char* buffer, int size) const;
  bool IsAtEnd() const;
  bool IsPastEnd() const;
  void Pop();
  void CompileInto(const char* text, int length, const char* name);
  void SetLine(int line) { currentLine_ = line; }
  int ReadLineCode(int line);
  bool IsSkipping() const;
  bool InFalseBranch() const;
  AdvConditionLevel& CondLevel();
  void ClearCondLevel(int i);
  void ResetLevels();
  // Parameter i of the last line read, cut to fit `size` bytes with its NUL.
  void ParamText(int i, char* buffer, int size, int* length = nullptr) const;
  std::int32_t ParamInt(int i) const;
  int FindInTable(int table, const char* text, int length, int column) const;
  std::int32_t TableValue(int t, int column, int row) const;
  // Row of parameter i in a column of a table; keys that do not fit the
  // 64-byte key buffer are not found.
  int FindParamIn(int table, int column, int i) const;
  // Rewrites the colour tags of a message text into `dst` (512 bytes).
  void FormatColour(const char* src, char* dst) const;
  void TickWait(float step);
  void SpeakerName(std::int32_t number, char* buffer, int size) const;
  static int SoundVerb(const char* word);

  // The script fade, driven by the fade commands.
  bool IsScriptFadeRunning() const { return !scriptFade_.IsIdle(); }
  bool IsScriptFadeOpaque() const { return scriptFade_.alpha() == 1.0f; }
  void TickScriptFade(float step) { scriptFade_.Update(step); }
  void DrawScriptFade() { scriptFade_.Draw(); }
  void DrawScriptCrossFade();
  CFadeInst& ScriptFade() { return scriptFade_; }

  // One run of the current script (the interpreter's per-frame step).
  void Run();
  // Executes command `code` of the line just read; `executed` counts the
  // commands of this run including this one.
  AdvStep Execute(int code, int executed);

  // ---- state read by the scene player and tests ----
  AdvRequests& Requests() { return requests_; }
  const AdvRequests& Requests() const { return requests_; }
  const char* MessageText(int* length) const;
  const char* SpeakerDisplayName() const { return requests_.message.speakerName; }
  std::int32_t WaitCounter() const { return waitCounter_; }
  void SetWaitCounter(std::int32_t v) { waitCounter_ = v; }
  int CurrentLine() const { return currentLine_; }
  int Level() const { return level_; }
  int RecordIndex() const { return recordIndex_; }
  int ConditionDepth() const { return conditionDepth_; }
  const AdvConditionLevel& Condition(int i) const { return levels_[i]; }
  int LastCode() const { return lastCode_; }
  bool Enabled(int code) const { return code >= 0 && code < kAdvEnableCount && enabled_[code]; }
  bool MessageIssued() const { return messageIssued_; }
  void ClearMessageIssued() { messageIssued_ = 0; }
  bool BackgroundRequested() const { return backgroundRequested_; }
  std::int32_t LastPrescanMessageId() const { return lastPrescanMessageId_; }
  const char* CurrentName() const { return currentName_; }
  int CurrentIndex() const { return currentIndex_; }
  int ReadMark() const { return readMark_; }
  bool MarkFlag() const { return markFlag_ != 0; }
  bool IsNextScriptPending() const { return requests_.nextScript != 0; }
  void ClearNextScript() { requests_.nextScript = 0; }

 private:
  const char* LogName() const;
  AdvStep Background();
  AdvStep Message();
  AdvStep PortraitCommand(int code);
  AdvStep QueuedChange(int code);
  AdvStep MobCommand(int code);
  AdvStep Fade(int code);
  AdvStep TestCondition();
  AdvStep SetVariable();
  AdvStep Arithmetic();
  AdvStep Sound(int code);
  AdvStep RandomNext();
  // Row of table 3 for parameter 0 and the character number; false (logged
  // when out of range) when the line is to be ignored.
  bool FindCharacter(int* slot, int* chara) const;

  // store
  void* storeBlock_ = nullptr;
  MemoryArea* storeArea_ = nullptr;
  AdvScriptRecord* records_ = nullptr;
  int recordCount_ = 0;
  const AdvScriptPackage* package_ = nullptr;
  const CCsvTable* tables_[kTableCount] = {};

  // interpreter
  char currentName_[kNameSize] = {};
  int currentIndex_ = -1;
  int readMark_ = -1;
  std::uint8_t markFlag_ = 0;
  int level_ = -1;
  int recordIndex_ = -1;
  int currentLine_ = -1;
  int conditionDepth_ = -1;
  int conditionOverflow_ = 0;  // openings past the fifth level, so their closes pair up
  AdvConditionLevel levels_[kConditionLevels] = {};
  AdvConditionLevel overflowLevels_[kOverflowLevels] = {};
  std::uint8_t enabled_[kAdvEnableCount] = {};
  std::int32_t waitCounter_ = -1;
  char lineBuffer_[kLineBufferSize] = {};
  std::int32_t paramOffsets_[kMaxParams + 1] = {};
  int paramCount_ = 0;
  int lastCode_ = -1;
  std::uint8_t messageIssued_ = 0;
  std::uint8_t backgroundRequested_ = 0;
  std::int32_t lastPrescanMessageId_ = -1;
  bool prescanning_ = false;
  AdvRequests requests_;
  CFadeInst scriptFade_;
};

// One run of `script` (the scene's script state by default).
void AdvInterpreter(AdvScript& script);
// The scene's script state.
AdvScript& GetAdvScript();

// Shift-JIS: the byte length of the character at text[i] of a text of
// `length` bytes (a lead byte 0x80-0x9F or 0xE0-0xFF forms a pair with a
// following byte of 0x40 or more; a final lead byte stands alone).
int AdvCharLength(const char* text, int i, int length);
// The longest prefix of text[0..length) of at most `max` bytes that ends on a
// character boundary.
int AdvCutAtCharacter(const char* text, int length, int max);
