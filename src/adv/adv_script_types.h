#pragma once
// The compiled form of an adventure script: command codes, the 12-byte line
// cells a record's payload holds, the compile states and the classes of one
// bracketed command.
#include <cstdint>

// The meaning of each row of the keyword table's command block, by row.
enum AdvCommandCode : std::int32_t {
  kAdvBackground = 0,
  kAdvLocationName = 1,
  kAdvCloseLocation = 2,
  kAdvMessage = 3,
  kAdvCloseMessage = 4,
  kAdvCloseBoth = 5,
  kAdvWait = 6,
  kAdvZoom = 7,
  kAdvZoomBack = 8,
  kAdvShowPortrait = 9,
  kAdvHidePortrait = 10,
  kAdvMovePortrait = 11,
  kAdvPoseVariant = 12,
  kAdvPartSet = 13,
  kAdvPoseKey = 14,
  kAdvShowMob = 15,
  kAdvHideMob = 16,
  kAdvMoveMob = 17,
  kAdvFadeInWhite = 18,
  kAdvFadeOutWhite = 19,
  kAdvFadeInBlack = 20,
  kAdvFadeOutBlack = 21,
  kAdvShake = 22,
  kAdvCrossFade = 23,
  kAdvBackgroundHold = 24,
  kAdvOpenCondition = 25,
  kAdvCloseCondition = 26,
  kAdvTestCondition = 27,
  kAdvSetVariable = 28,
  kAdvVariableArithmetic = 29,
  kAdvAttachment = 30,
  kAdvNameWindow = 31,
  kAdvSoundEffect = 32,
  kAdvMusic = 33,
  kAdvVoice = 34,
  kAdvPause = 35,
  kAdvWindowSet = 36,
  kAdvShowLiveWindow = 37,
  kAdvHideLiveWindow = 38,
  kAdvUnused39 = 39,
  kAdvUnused40 = 40,
  kAdvEnding = 41,
  kAdvNoEffect = 42,
  kAdvRandomNext = 43,
  kAdvEndScene = 44,
  kAdvNoOperation = 45,
  kAdvEndScript = 46,
};
inline constexpr int kAdvCommandCount = 47;
// Flags of the enable table: one per code 0-47 (47 has no command).
inline constexpr int kAdvEnableCount = 48;

// One command line: its code and where its parameter text lies in the script's
// source text. An offset, not a pointer, so that a cell stays 12 bytes and a
// record's 16384-byte payload holds 1365 lines on every build.
struct AdvLineCell {
  std::int32_t code;
  std::uint32_t offset;  // from the start of the record's source text
  std::int32_t length;   // bytes of parameter text
};
static_assert(sizeof(AdvLineCell) == 12);

// One compiled script of the store.
struct AdvScriptRecord {
  std::uint8_t* payload;      // where the line table lives; null until compiled when not laid out
  const char* source;         // identity: the package text the lines point into (null: free)
  std::int32_t sourceLength;  // identity: its byte length
  std::int32_t references;    // 0: free
  std::int32_t lineCount;     // lines in the table
  std::int32_t payloadSize;   // bytes of the payload block
  std::uint8_t ownsPayload;   // the block was allocated for this record on compilation
  AdvLineCell* Lines() const { return reinterpret_cast<AdvLineCell*>(payload); }
};

enum class AdvScriptState : std::int32_t { kOutside, kInBlock, kInSpeech, kInThought };

enum class AdvCommandClass : std::int32_t {
  kIgnored,          // outside a block: anything but the block opener
  kBegin,            // the block opener: enters a block
  kCommand,          // a line of the command block
  kOpener,           // a line that opens a pair of the command block
  kCloser,           // a line that closes a pair of the command block
  kSpeakerEntry,     // a row of entry table 1 (no line)
  kInlineEntry,      // a row of entry table 2, inside a message (no line)
  kVoiceMark,        // no line
  kTimingMark,       // no line
  kConditionOpener,  // no line
  kConditionCloser,  // no line
  kEnd,              // closes the block
  kUnrecognised,
};

struct AdvClassified {
  AdvCommandClass kind = AdvCommandClass::kUnrecognised;
  std::int32_t code = -1;        // the command-block row of a line, or the condition-block row
  std::int32_t paramOffset = 0;  // where the line's parameters start in the command text
  std::int32_t value = 0;        // the number of a timing mark
};
