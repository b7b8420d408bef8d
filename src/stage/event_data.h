#pragma once
// The stage event data: a count and that many event records, each a type
// name (with an optional number after it), a position, rotation and scale
// and the action sections it carries, in a fixed order. The condition and
// end records are shared with the enemy appearance scenes and the gimmick
// objects, which read them with the same routines.
//
// Every read goes through a cursor bounded by its section: a name length
// outside 1..31 or a field running past the end fails the read (logged by the
// caller, who knows which stage it is).
#include <cstddef>
#include <cstdint>

#include "core/math.h"

enum EventType : std::int32_t {
  kEventStart = 0,
  kEventClearPos = 1,
  kEventCosBreakPos = 2,
  kEventBossEvent1 = 3,
  kEventBossEvent2 = 4,
  kEventGoal = 5,
  kEventWarpPos = 6,
  kEventEffect = 7,
  kEventBossJump = 8,
  kEventAreaCheck = 9,
  kEventAreaGoal = 10,
  kEventAreaEscape = 11,
  kEventAreaTutorial = 12,
  kEventAreaItem = 13,
  kEventAreaAdv = 14,
  kEventAreaHelp = 15,
  kEventAreaTalk = 16,
  kEventAreaDock = 17,
  kEventAreaWarp = 18,
  kEventAreaFloor = 19,
  kEventAreaMission = 20,
  kEventAreaState = 21,
  kEventAreaMenu = 22,
};
inline constexpr int kEventTypeCount = 23;
// The type names in type order; a record's name is matched against each as
// a prefix, the first match winning.
extern const char* const kEventTypeNames[kEventTypeCount];

// The action sections in the order a record holds them.
inline constexpr int kEventActionCount = 15;
extern const char* const kEventActionNames[kEventActionCount];

// Names are at most 31 bytes; texts keep at most 19 characters.
inline constexpr int kEventNameMax = 31;
inline constexpr int kEventTextSize = 20;

struct StageEventCondition {
  Vec4 corners[4];    // the event's area, filled once the event is set up
  std::int32_t kind;  // -1: none
  std::int32_t value;
  std::int32_t value2;
  // Condition B only: non-zero when either condition suffices, zero when both
  // must hold.
  std::int32_t combine;
  char text[kEventTextSize];
};

struct StageEventEnd {
  std::int32_t kind;  // -1: none
  std::int32_t value;
  float timer;
  char text[kEventTextSize];
};

struct StageEventRecord {
  Vec4 position;  // w 0
  Vec4 rotation;  // radians in (-pi, pi], w 0
  Vec4 scale;     // w 1; an area's box size
  std::int32_t type;
  std::int32_t number;
  std::int32_t param[4];
  std::int32_t nameHash;
  char advName[kEventTextSize];
  StageEventCondition conditionA;
  StageEventCondition conditionB;
  std::int32_t missionWords[3];
  StageEventEnd end;
};

// A read position inside a section of known size.
class EventCursor {
 public:
  EventCursor() = default;
  EventCursor(const void* data, std::size_t size)
      : at_(static_cast<const std::uint8_t*>(data)), end_(at_ ? at_ + size : nullptr) {}

  std::size_t Left() const { return static_cast<std::size_t>(end_ - at_); }
  const std::uint8_t* Position() const { return at_; }
  void Rewind(const std::uint8_t* to) { at_ = to; }

  bool ReadI32(std::int32_t* out);
  bool ReadI8(std::int8_t* out);
  bool ReadF32(float* out);
  // A length byte (1..31) and that many bytes into a NUL-terminated buffer of
  // 32; false (cursor unspecified) on a bad length or short data.
  bool ReadName(char (&out)[kEventNameMax + 1], int* length = nullptr);

 private:
  const std::uint8_t* at_ = nullptr;
  const std::uint8_t* end_ = nullptr;
};

// Each leaves the cursor after what it read and returns true, or returns
// false when the data is bad or runs out.
bool ReadEventCondition(EventCursor& cursor, StageEventCondition* out);
bool ReadEventEnd(EventCursor& cursor, StageEventEnd* out);
// `floor` is the field number the "WarpFloor" action compares with.
bool ReadEventRecord(EventCursor& cursor, StageEventRecord* out, std::int32_t floor);

// Degrees to radians in (-pi, pi].
float WrapEventAngle(float degrees);
// Three floats into x, y, z and the given w.
bool ReadEventVec3(EventCursor& cursor, Vec4* out, float w);
// Whether the next name is `expected`; the cursor moves past it only then. A
// name whose length is sound but whose bytes run past the data is a record
// cut short.
enum class NextName { kOther, kExpected, kCut };
NextName PeekEventName(EventCursor& cursor, const char* expected);

// A record with the defaults of one not yet read (no type, no number, no
// conditions, no end).
void ResetEventRecord(StageEventRecord* r);
// The smallest record the data can hold: the shortest name and the nine
// floats.
inline constexpr std::size_t kEventRecordMinSize = 2 + 9 * 4;
