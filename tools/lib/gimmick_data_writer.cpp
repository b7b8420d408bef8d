/*
 * Turns a stage's readable object list into its binary section and makes fade or scroll animations
 * for object materials. ParseGimmickText builds the GimmickSource list and ends with a trial run
 * of WriteGimmickData, so a wrong count of numbers is reported while parsing; the "object-data"
 * generator then writes the same list for its result. A section is identified by its index in
 * kGimmickSectionNames, which selects the layout in the writer and sets the order the parser
 * demands. Errors are thrown, not returned.
 */
#include "lib/gimmick_data_writer.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "lib/demo_manifest.h"
#include "lib/kmd_writer.h"
#include "stage/gimmick_data.h"

namespace tools {
namespace {

void PutI32(Bytes& b, std::int32_t v) { PutU32(b, static_cast<std::uint32_t>(v)); }
// Narrows to float and then moves the bits through memcpy, which avoids reading a float through an
// integer pointer.
void PutF32(Bytes& b, double d) {
  const float f = static_cast<float>(d);
  std::uint32_t u = 0;
  std::memcpy(&u, &f, 4);
  PutU32(b, u);
}
// Writes a length byte and the characters without a terminator: "Box" becomes 3, 'B', 'o', 'x'.
// The single length byte is the reason for the 255 limit.
void PutString(Bytes& b, const std::string& s, const char* what) {
  if (s.size() > 255) throw std::runtime_error(std::string(what) + " \"" + s.substr(0, 40) + "...\" is over 255 bytes");
  b.push_back(static_cast<std::uint8_t>(s.size()));
  PutBytes(b, s.data(), s.size());
}
void PutAll(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

int SectionIndex(const std::string& tag) {
  for (int i = 0; i < kGimmickSectionCount; ++i)
    if (tag == kGimmickSectionNames[i]) return i;
  return -1;
}

// Demands the exact count, because the numbers are written without one and a surplus or missing
// value would shift all that follows.
void Need(const GimmickSource& g, const GimmickSectionSource& s, std::size_t n) {
  if (s.values.size() != n)
    throw std::runtime_error("object " + g.kind + ": section " + s.tag + " takes " + std::to_string(n) + " numbers");
}

}  // namespace

// The count covers objects alone: neither a number of sections nor an end mark is written, so
// after a section comes another tag or the next object's kind.
Bytes WriteGimmickData(const std::vector<GimmickSource>& gimmicks) {
  Bytes b;
  PutI32(b, static_cast<std::int32_t>(gimmicks.size()));
  for (const GimmickSource& g : gimmicks) {
    PutString(b, g.kind, "object kind");
    for (const float* v : {g.position, g.rotation, g.scale})
      for (int i = 0; i < 3; ++i) PutF32(b, v[i]);
    for (const GimmickSectionSource& s : g.sections) {
      const int index = SectionIndex(s.tag);
      if (index < 0) throw std::runtime_error("object " + g.kind + ": unknown section \"" + s.tag + "\"");
      PutString(b, s.tag, "section");
      switch (index) {
        case kGimmickBox:
        case kGimmickSphere:
        case kGimmickCapsule:
          Need(g, s, index == kGimmickBox ? 6 : index == kGimmickSphere ? 4 : 5);
          for (double v : s.values) PutF32(b, v);
          break;
        case kGimmickObjectOut:
          if (s.values.size() != 1 && s.values.size() != 5)
            throw std::runtime_error("object " + g.kind + ": ObjectOut takes 1 or 5 numbers");
          // The flag decides how much data follows, so both must agree: "0" stands alone, while "1
          // 10 0 3 0" carries four more values. The flag takes one byte and the others 32 bits
          // each.
          if ((s.values[0] != 0) != (s.values.size() == 5))
            throw std::runtime_error("object " + g.kind + ": a breakable ObjectOut takes four values after the flag");
          b.push_back(static_cast<std::uint8_t>(s.values[0]));
          for (std::size_t i = 1; i < s.values.size(); ++i) PutI32(b, static_cast<std::int32_t>(s.values[i]));
          break;
        case kGimmickEffectOut:
          Need(g, s, 1);
          PutI32(b, static_cast<std::int32_t>(s.values[0]));
          b.push_back(0);
          break;
        case kGimmickAppearOut:
          Need(g, s, 0);
          PutAll(b, WriteEventCondition(s.condition));
          break;
        case kGimmickAppearOut2:
          Need(g, s, 1);
          PutI32(b, static_cast<std::int32_t>(s.values[0]));
          PutAll(b, WriteEventCondition(s.condition));
          break;
        case kGimmickEndOut:
          Need(g, s, 0);
          PutAll(b, WriteEventEnd(s.end));
          break;
        default:
          // The remaining sections take no numbers and consist of one zero byte after the tag.
          Need(g, s, 0);
          b.push_back(0);
          break;
      }
    }
  }
  return b;
}

std::vector<GimmickSource> ParseGimmickText(const std::string& text) {
  std::vector<GimmickSource> out;
  std::istringstream in(text);
  std::string raw;
  int line = 0;
  // Lowest section index still allowed for the current object. After index 2 it is 3, which
  // refuses both a repeat and a step back; a new object resets it to 0.
  int next = 0;
  while (std::getline(in, raw)) {
    ++line;
    if (const auto hash = raw.find('#'); hash != std::string::npos) raw.resize(hash);
    std::istringstream words(raw);
    std::vector<std::string> w{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
    if (w.empty()) continue;
    const std::string where = "object data line " + std::to_string(line);
    auto number = [&](const std::string& s) {
      try {
        std::size_t used = 0;
        const double v = std::stod(s, &used);
        // A partly read word such as "1.5x" falls through to the throw below, as does a word on
        // which stod itself throws, so both get a message with the line.
        if (used == s.size()) return v;
      } catch (const std::exception&) {
      }
      throw std::runtime_error(where + ": \"" + s + "\" is not a number");
    };
    if (w[0] == "object") {
      if (w.size() != 11) throw std::runtime_error(where + ": object needs a kind name and nine numbers");
      GimmickSource g;
      g.kind = w[1];
      // With no section count in the data, a kind that equals a tag could not be told from a
      // further section of the object before it.
      if (SectionIndex(g.kind) >= 0) throw std::runtime_error(where + ": a kind must not be named like a section");
      for (int i = 0; i < 3; ++i) {
        // Words 2 to 4 are the position, 5 to 7 the rotation and 8 to 10 the scale.
        g.position[i] = static_cast<float>(number(w[2 + i]));
        g.rotation[i] = static_cast<float>(number(w[5 + i]));
        g.scale[i] = static_cast<float>(number(w[8 + i]));
      }
      out.push_back(g);
      next = 0;
    } else if (w[0] == "section") {
      if (out.empty()) throw std::runtime_error(where + ": a section before any object");
      if (w.size() < 2) throw std::runtime_error(where + ": section needs a tag");
      GimmickSectionSource s;
      s.tag = w[1];
      const int index = SectionIndex(s.tag);
      if (index < 0) throw std::runtime_error(where + ": unknown section \"" + s.tag + "\"");
      if (index < next) throw std::runtime_error(where + ": section " + s.tag + " out of order or given twice");
      next = index + 1;
      for (std::size_t i = 2; i < w.size(); ++i) {
        const std::string& t = w[i];
        // Prefixed words may stand anywhere among the numbers, whose own order is kept.
        if (t.rfind("cond=", 0) == 0)
          s.condition = ParseEventConditionArg(t.substr(5), line);
        else if (t.rfind("end=", 0) == 0)
          s.end = ParseEventEndArg(t.substr(4), line);
        else
          s.values.push_back(number(t));
      }
      out.back().sections.push_back(s);
    } else {
      throw std::runtime_error(where + ": unknown item \"" + w[0] + "\"");
    }
  }
  // The writer checks each section's numbers.
  WriteGimmickData(out);
  return out;
}

Bytes WriteGimmickMatAnim(const std::string& phase, float frames) {
  // Drops a fraction: 10.7 gives 10 entries, although WriteMatAnim still receives 10.7 as the
  // length.
  const int n = static_cast<int>(frames);
  if (n < 1) throw std::runtime_error("gimmick material animation needs at least one frame");
  std::vector<MatAnimFrameEntry> e;
  for (int f = 0; f < n; ++f) {
    // Runs from 0 to 1 with both ends included: five frames give 0, 0.25, 0.5, 0.75 and 1. A
    // single frame takes 1, which avoids dividing by zero and gives the phase's final state.
    const float t = n > 1 ? static_cast<float>(f) / static_cast<float>(n - 1) : 1.0f;
    float opacity = 1.0f;
    if (phase == "in")
      opacity = t;
    else if (phase == "out")
      opacity = 1.0f - t;
    else if (phase != "loop")
      throw std::runtime_error("gimmick material animation phase must be in, loop or out");
    // The loop scrolls the texture once along v.
    e.push_back({0, 0.0f, phase == "loop" ? t : 0.0f, opacity});
  }
  return WriteMatAnim(frames, 1, phase == "loop", e);
}

void RegisterGimmickDemoGenerators() {
  // "object-data <source>": a stage's "OBJECT" section from its readable source.
  RegisterDemoGenerator("object-data", [](const std::string& name, const GeneratorCall& call) {
    if (call.args.size() != 1) throw std::runtime_error("object-data needs one source file");
    // The source name is taken relative to the folder that comes with the generator call.
    const std::string path = call.sourceDir + "/" + call.args[0];
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return std::vector<std::pair<std::string, Bytes>>{{name, WriteGimmickData(ParseGimmickText(text))}};
  });
  // "gimmick-matanim <in|loop|out> <frames>".
  RegisterDemoGenerator("gimmick-matanim", [](const std::string& name, const GeneratorCall& call) {
    if (call.args.size() != 2) throw std::runtime_error("gimmick-matanim needs a phase and a frame count");
    return std::vector<std::pair<std::string, Bytes>>{
        {name, WriteGimmickMatAnim(call.args[0], std::stof(call.args[1]))}};
  });
}

}  // namespace tools
