#pragma once
// Writes the stage event data of a stage's "EVENT" section: a count, then
// each event's type name (and number), position, rotation in degrees, scale
// and its action sections in the order the reader expects them. Also reads
// the readable source the demo data keeps the events in.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "lib/byte_writer.h"

namespace tools {

// A condition record: kinds 3 and 12 write `text` as a name (its key is
// taken on reading), kinds 5 and 15-18 write it as text; kinds 7 and 9 write
// `value2` (the button mask), kind 8 `value2` then `value`; every other kind
// writes `value`.
struct EventConditionSource {
  std::int32_t kind = 6;
  std::int32_t value = 0;
  std::int32_t value2 = 0;
  std::string text;
};

// An end record: kinds 3 and 8 write `text` as a name, 5-7 as text, every
// other kind writes `value`.
struct EventEndSource {
  std::int32_t kind = 0;
  std::int32_t value = 0;
  std::string text;
};

// One action section, by name: `ints` are its integer parameters in data
// order ("EffectOut": the value, then the int8 switch), `text` its name
// parameter ("AdvEvent", "PosRoom"), and its condition or end where it has
// one.
struct EventActionSource {
  std::string name;
  std::vector<std::int32_t> ints;
  std::string text;
  EventConditionSource condition;
  EventEndSource end;
};

struct StageEventSource {
  std::string type;  // a type name, with a number after it when it has one
  float position[3] = {0, 0, 0};
  float rotation[3] = {0, 0, 0};  // degrees
  float scale[3] = {1, 1, 1};
  std::vector<EventActionSource> actions;  // each at most once, in the reader's order
};

// Throws std::runtime_error on a name that does not fit 1-31 bytes, an
// unknown action, actions out of order or twice, or missing parameters.
Bytes WriteStageEvents(const std::vector<StageEventSource>& events);
Bytes WriteEventCondition(const EventConditionSource& c);
Bytes WriteEventEnd(const EventEndSource& e);

// The readable source, one item a line ('#' starts a comment):
//   event <type name> <x y z> <rx ry rz> <sx sy sz>
//   action <name> [integers...] [text=<name>] [cond=<kind>:<a>[:<b>]] [end=<kind>:<a>]
// An action line belongs to the event above it. A condition's or end's
// argument is a name for the kinds that take one; for kinds 7 and 9 `a` is
// the button mask, for kind 8 `a` the mask and `b` the area number.
std::vector<StageEventSource> ParseStageEventsText(const std::string& text);
// One "cond=" or "end=" argument (without its prefix) of that source; `line`
// names the source line in the error.
EventConditionSource ParseEventConditionArg(const std::string& arg, int line);
EventEndSource ParseEventEndArg(const std::string& arg, int line);

void RegisterStageEventDemoGenerators();

// The pieces the section writers share: little-endian words, a name with its
// length byte (1-31 bytes, else std::runtime_error naming `what`), and the
// numbers of a readable source (std::runtime_error naming the source and
// line when a word is not one).
void PutSectionI32(Bytes& b, std::int32_t v);
void PutSectionF32(Bytes& b, float f);
void PutSectionName(Bytes& b, const std::string& name, const char* what);
std::int32_t SourceInt(const std::string& s, int line, const char* source);
float SourceFloat(const std::string& s, int line, const char* source);
// The lines of a readable source as words, '#' starting a comment: `each`
// gets the words of every line that has any, with the line's number from 1.
void ForEachSourceLine(const std::string& text,
                       const std::function<void(const std::vector<std::string>& words, int line)>& each);

}  // namespace tools
