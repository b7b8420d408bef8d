/*
 * Turns line-based text describing events and their actions into a stage's binary event section.
 * Text is split into words, parsed into source structs, and those structs are then written as
 * bytes. The checks are split too: the parser rejects malformed lines and numbers, while the
 * writer rejects names of a wrong length, unknown or misordered actions and wrong integer counts.
 * A table of layouts, indexed like the action names, decides which fields follow each action.
 * Every failure found here is thrown as std::runtime_error.
 */
#include "lib/stage_event_writer.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "lib/demo_manifest.h"
#include "stage/event_data.h"

namespace tools {
namespace {

// What follows each action's name, in data order.
struct ActionLayout {
  int ints;        // int32 parameters first ("EffectOut": its second is an int8)
  bool text;       // then a name
  bool condition;  // then a condition record
  bool end;        // or an end record
};
// Rows must stand in the order of kEventActionNames, because ActionIndex finds a position there
// and WriteStageEvents uses it here. A missing last row would still compile: it would be
// zero-filled and read as an action without parameters.
constexpr ActionLayout kLayouts[kEventActionCount] = {
    {0, true, true, false},    // AdvEvent
    {1, false, true, false},   // WarpOut
    {2, false, true, false},   // WarpFloor
    {1, false, false, false},  // PosWarp
    {2, true, false, false},   // PosRoom
    {3, false, true, false},   // MissionOut
    {0, false, true, false},   // AppearOut
    {1, false, true, false},   // AppearOut2
    {0, false, false, true},   // EndOut
    {2, false, false, false},  // EffectOut
    {1, false, true, false},   // StateChange
    {1, false, true, false},   // WarpMenu
    {1, false, true, false},   // TutorialOut
    {1, false, true, false},   // EscapeOut
    {1, false, true, false},   // ItemOut
};

// The index serves twice: as the row in kLayouts and as the action's rank in the order an event
// must keep. An unknown name gives -1.
int ActionIndex(const std::string& name) {
  for (int i = 0; i < kEventActionCount; ++i)
    if (name == kEventActionNames[i]) return i;
  return -1;
}

// Asked by both the parser and the writer, so that an argument parsed into `text` is also written
// from `text`. A kind added here changes both sides at once.
bool ConditionTakesName(std::int32_t kind) {
  return kind == 3 || kind == 12 || kind == 5 || (kind >= 15 && kind <= 18);
}
bool EndTakesName(std::int32_t kind) { return kind == 3 || (kind >= 5 && kind <= 8); }

}  // namespace

void PutSectionI32(Bytes& b, std::int32_t v) { PutU32(b, static_cast<std::uint32_t>(v)); }

// Copies the bits instead of converting the value, so 1.0f is written as the word 0x3F800000, not
// as the integer 1.
void PutSectionF32(Bytes& b, float f) {
  std::uint32_t u = 0;
  std::memcpy(&u, &f, 4);
  PutU32(b, u);
}

// The length byte takes the place of a terminator: "Door" becomes five bytes, a 4 and then the
// letters. The check comes first, so a rejected name leaves the buffer unchanged.
void PutSectionName(Bytes& b, const std::string& name, const char* what) {
  if (name.empty() || name.size() > static_cast<std::size_t>(kEventNameMax))
    throw std::runtime_error(std::string(what) + " \"" + name + "\" must be 1 to 31 bytes");
  b.push_back(static_cast<std::uint8_t>(name.size()));
  PutBytes(b, name.data(), name.size());
}

// Base 0 lets the prefix choose the base: "16" and "0x10" both give 16, and "010" gives 8. The
// whole word must be used up, so "12a" fails; it shares the throw at the end with words that make
// std::stol itself throw.
std::int32_t SourceInt(const std::string& s, int line, const char* source) {
  try {
    std::size_t used = 0;
    const long v = std::stol(s, &used, 0);
    if (used == s.size()) return static_cast<std::int32_t>(v);
  } catch (const std::exception&) {
  }
  throw std::runtime_error(std::string(source) + " line " + std::to_string(line) + ": \"" + s + "\" is not a number");
}

float SourceFloat(const std::string& s, int line, const char* source) {
  try {
    std::size_t used = 0;
    const float v = std::stof(s, &used);
    if (used == s.size()) return v;
  } catch (const std::exception&) {
  }
  throw std::runtime_error(std::string(source) + " line " + std::to_string(line) + ": \"" + s + "\" is not a number");
}

void ForEachSourceLine(const std::string& text,
                       const std::function<void(const std::vector<std::string>& words, int line)>& each) {
  std::istringstream in(text);
  std::string raw;
  for (int line = 1; std::getline(in, raw); ++line) {
    // Cut before splitting, so a line holding only a comment has no words and is skipped, though
    // it still counts towards the line number.
    if (const auto hash = raw.find('#'); hash != std::string::npos) raw.resize(hash);
    std::istringstream words(raw);
    // Splitting at whitespace also drops the carriage return of a Windows line end.
    const std::vector<std::string> w{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
    if (!w.empty()) each(w, line);
  }
}

Bytes WriteEventCondition(const EventConditionSource& c) {
  Bytes b;
  PutSectionI32(b, c.kind);
  if (ConditionTakesName(c.kind)) {
    PutSectionName(b, c.text, "condition name");
  } else if (c.kind == 7 || c.kind == 9) {
    PutSectionI32(b, c.value2);
  } else if (c.kind == 8) {
    // The mask precedes the value: "cond=8:0x10:3" becomes the three words 8, 16 and 3.
    PutSectionI32(b, c.value2);
    PutSectionI32(b, c.value);
  } else {
    PutSectionI32(b, c.value);
  }
  return b;
}

Bytes WriteEventEnd(const EventEndSource& e) {
  Bytes b;
  PutSectionI32(b, e.kind);
  if (EndTakesName(e.kind))
    PutSectionName(b, e.text, "end name");
  else
    PutSectionI32(b, e.value);
  return b;
}

// Only the number of events is written up front. No count or end mark is written for an event's
// actions, so their names and fixed order are all that delimits them.
Bytes WriteStageEvents(const std::vector<StageEventSource>& events) {
  Bytes b;
  PutSectionI32(b, static_cast<std::int32_t>(events.size()));
  for (const StageEventSource& e : events) {
    PutSectionName(b, e.type, "event type");
    for (const float* v : {e.position, e.rotation, e.scale})
      for (int i = 0; i < 3; ++i) PutSectionF32(b, v[i]);
    // Lowest index the next action may have. After "EffectOut" (index 9) it is 10, so a second
    // "EffectOut" and an earlier one such as "WarpOut" (index 1) both throw.
    int next = 0;
    for (const EventActionSource& a : e.actions) {
      const int index = ActionIndex(a.name);
      if (index < 0) throw std::runtime_error("event " + e.type + ": unknown action \"" + a.name + "\"");
      if (index < next)
        throw std::runtime_error("event " + e.type + ": action " + a.name + " out of order or given twice");
      next = index + 1;
      const ActionLayout& layout = kLayouts[index];
      if (static_cast<int>(a.ints.size()) != layout.ints)
        throw std::runtime_error("event " + e.type + ": action " + a.name + " takes " + std::to_string(layout.ints) +
                                 " integers");
      PutSectionName(b, a.name, "action");
      for (int i = 0; i < layout.ints; ++i) {
        // Index 9 is "EffectOut", whose second integer takes one byte, so its integers fill five
        // bytes instead of eight. This number must follow the row if the table is reordered.
        if (index == 9 && i == 1)
          b.push_back(static_cast<std::uint8_t>(static_cast<std::int8_t>(a.ints[i])));
        else
          PutSectionI32(b, a.ints[i]);
      }
      if (layout.text) PutSectionName(b, a.text, "action name");
      // An action whose source gave no "cond=" still gets a record here, from the struct's
      // defaults: kind 6 with value 0.
      if (layout.condition) {
        const Bytes c = WriteEventCondition(a.condition);
        b.insert(b.end(), c.begin(), c.end());
      }
      if (layout.end) {
        const Bytes d = WriteEventEnd(a.end);
        b.insert(b.end(), d.begin(), d.end());
      }
    }
  }
  return b;
}

namespace {

std::int32_t ToInt(const std::string& s, int line) { return SourceInt(s, line, "stage events"); }
float ToFloat(const std::string& s, int line) { return SourceFloat(s, line, "stage events"); }

// An empty last field is lost: "3:" gives one part, which both callers reject. An empty field
// before a colon is kept, so "3::" gives "3" and an empty string.
std::vector<std::string> SplitColon(const std::string& s) {
  std::vector<std::string> out;
  std::stringstream in(s);
  std::string part;
  while (std::getline(in, part, ':')) out.push_back(part);
  return out;
}

}  // namespace

EventConditionSource ParseEventConditionArg(const std::string& arg, int line) {
  const auto parts = SplitColon(arg);
  if (parts.size() < 2 || parts.size() > 3)
    throw std::runtime_error("line " + std::to_string(line) + ": bad condition " + arg);
  EventConditionSource c;
  c.kind = ToInt(parts[0], line);
  if (ConditionTakesName(c.kind)) {
    // Kept as it stands; its length is checked only when PutSectionName writes it.
    c.text = parts[1];
  } else if (c.kind == 7 || c.kind == 8 || c.kind == 9) {
    // The first argument goes to `value2`, matching the order WriteEventCondition uses: "8:0x3:5"
    // gives value2 3 and value 5.
    c.value2 = ToInt(parts[1], line);
    if (parts.size() == 3) c.value = ToInt(parts[2], line);
  } else {
    c.value = ToInt(parts[1], line);
  }
  return c;
}

EventEndSource ParseEventEndArg(const std::string& arg, int line) {
  const auto parts = SplitColon(arg);
  if (parts.size() != 2) throw std::runtime_error("line " + std::to_string(line) + ": bad end " + arg);
  EventEndSource e;
  e.kind = ToInt(parts[0], line);
  if (EndTakesName(e.kind))
    e.text = parts[1];
  else
    e.value = ToInt(parts[1], line);
  return e;
}

std::vector<StageEventSource> ParseStageEventsText(const std::string& text) {
  std::vector<StageEventSource> events;
  ForEachSourceLine(text, [&](const std::vector<std::string>& w, int line) {
    const std::string where = "stage events line " + std::to_string(line);
    if (w[0] == "event") {
      // Eleven words are the keyword, the type name and three groups of three numbers, which start
      // at words 2, 5 and 8.
      if (w.size() != 11) throw std::runtime_error(where + ": event needs a type name and nine numbers");
      StageEventSource e;
      e.type = w[1];
      for (int i = 0; i < 3; ++i) {
        e.position[i] = ToFloat(w[2 + i], line);
        e.rotation[i] = ToFloat(w[5 + i], line);
        e.scale[i] = ToFloat(w[8 + i], line);
      }
      events.push_back(e);
    } else if (w[0] == "action") {
      if (events.empty()) throw std::runtime_error(where + ": an action before any event");
      if (w.size() < 2) throw std::runtime_error(where + ": action needs a name");
      EventActionSource a;
      a.name = w[1];
      for (std::size_t i = 2; i < w.size(); ++i) {
        const std::string& t = w[i];
        // Words with a known prefix may stand anywhere after the action's name; any other word
        // must be an integer, and those keep their order. Words end at whitespace, so a name given
        // here cannot contain a space.
        if (t.rfind("text=", 0) == 0) {
          a.text = t.substr(5);
        } else if (t.rfind("cond=", 0) == 0 || t.rfind("end=", 0) == 0) {
          // Only "end=" and "cond=" reach this point, so the first letter tells them apart.
          if (t[0] == 'e')
            a.end = ParseEventEndArg(t.substr(4), line);
          else
            a.condition = ParseEventConditionArg(t.substr(5), line);
        } else {
          a.ints.push_back(ToInt(t, line));
        }
      }
      events.back().actions.push_back(a);
    } else {
      throw std::runtime_error(where + ": unknown item \"" + w[0] + "\"");
    }
  });
  return events;
}

// The source path is taken relative to the call's source directory, and the single output carries
// the name the generator was called with.
void RegisterStageEventDemoGenerators() {
  // "stage-events <source>": a stage's "EVENT" section from its readable source.
  RegisterDemoGenerator("stage-events", [](const std::string& name, const GeneratorCall& call) {
    if (call.args.size() != 1) throw std::runtime_error("stage-events needs one source file");
    const std::string path = call.sourceDir + "/" + call.args[0];
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return std::vector<std::pair<std::string, Bytes>>{{name, WriteStageEvents(ParseStageEventsText(text))}};
  });
}

}  // namespace tools
