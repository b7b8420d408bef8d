/*
 * Converts enemy scenes from a line-based text into the binary section for a given data version.
 * ParseEnemyScenesText opens a record at every scene line and lets the lines after it fill in the
 * newest record. WriteEnemyScenes writes a scene count and then the records one after another. A
 * scene's optional parts start with their own section name and are simply left out when unset, so
 * they must keep their order: block, second condition, end.
 */
#include "lib/enemy_scene_writer.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "lib/demo_manifest.h"
#include "stage/event_data.h"

namespace tools {
namespace {

void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

void PutEntry(Bytes& b, const EnemyEntrySource& e, std::int32_t version) {
  PutSectionName(b, e.chara, "enemy name");
  PutSectionName(b, e.costume, "costume name");
  PutSectionI32(b, e.count);
  PutSectionI32(b, e.variant);
  PutSectionF32(b, e.scaleMin);
  PutSectionF32(b, e.scaleMax);
  PutSectionI32(b, e.respawn);
  // Older data ends the entry at the respawn count. Writing these five bytes for it would shift
  // everything behind the entry.
  if (version >= 101) {
    b.push_back(e.dropFlag ? 1 : 0);
    PutSectionI32(b, e.dropValue);
  }
}

}  // namespace

Bytes WriteEnemyScenes(const std::vector<EnemySceneSource>& scenes, std::int32_t version) {
  Bytes b;
  PutSectionI32(b, static_cast<std::int32_t>(scenes.size()));
  for (const EnemySceneSource& s : scenes) {
    PutSectionName(b, s.name, "scene name");
    for (const float* v : {s.position, s.rotation, s.size})
      for (int i = 0; i < 3; ++i) PutSectionF32(b, v[i]);
    // Without a block name the entries, the first condition and the trailer are all left out.
    if (!s.block.empty()) {
      // The block name decides the number of entries, and 0 marks a name that is neither of the
      // two.
      const std::size_t slots = s.block == "Solo" ? 1 : s.block == "Group" ? 5 : 0;
      if (slots == 0) throw std::runtime_error("scene " + s.name + ": unknown entry block \"" + s.block + "\"");
      if (s.entries.size() > slots)
        throw std::runtime_error("scene " + s.name + ": a " + s.block + " block holds " + std::to_string(slots) +
                                 " entries");
      PutSectionName(b, s.block, "entry block");
      // Writes every slot, whatever the source gives: a Group with two entries gets those two and
      // three unused ones.
      for (std::size_t i = 0; i < slots; ++i) {
        EnemyEntrySource unused;
        // A name must have at least one byte, so an unused slot carries "-" and is marked by its
        // count of 0.
        unused.chara = unused.costume = "-";
        unused.count = 0;
        PutEntry(b, i < s.entries.size() ? s.entries[i] : unused, version);
      }
      Append(b, WriteEventCondition(s.condition));
      b.push_back(static_cast<std::uint8_t>(s.trailer));
    }
    // Tests whether the flag was set, not its value, so an or flag of 0 still writes the section.
    if (s.secondOrFlag) {
      PutSectionName(b, "AppearOut2", "section");
      PutSectionI32(b, *s.secondOrFlag);
      Append(b, WriteEventCondition(s.secondCondition));
    }
    if (s.end) {
      PutSectionName(b, "EndOut", "section");
      Append(b, WriteEventEnd(*s.end));
    }
  }
  return b;
}

namespace {

std::int32_t ToInt(const std::string& s, int line) { return SourceInt(s, line, "enemy scenes"); }
float ToFloat(const std::string& s, int line) { return SourceFloat(s, line, "enemy scenes"); }

// The value of a "key=" word of the line, empty when the line has none.
std::string Keyed(const std::vector<std::string>& w, const char* key) {
  // The "=" belongs to the prefix, so a longer word that merely starts with the key does not
  // match. The first match wins, and "key=" with nothing behind it looks the same as a missing
  // key.
  const std::string prefix = std::string(key) + "=";
  for (const std::string& t : w)
    if (t.rfind(prefix, 0) == 0) return t.substr(prefix.size());
  return {};
}

}  // namespace

std::vector<EnemySceneSource> ParseEnemyScenesText(const std::string& text) {
  std::vector<EnemySceneSource> scenes;
  ForEachSourceLine(text, [&](const std::vector<std::string>& w, int line) {
    const std::string where = "enemy scenes line " + std::to_string(line);
    if (w[0] == "scene") {
      // Eleven words are the item word, the name and three groups of three numbers.
      if (w.size() != 11) throw std::runtime_error(where + ": scene needs a name and nine numbers");
      EnemySceneSource s;
      s.name = w[1];
      for (int i = 0; i < 3; ++i) {
        // Words 2 to 4 are the position, 5 to 7 the rotation and 8 to 10 the size.
        s.position[i] = ToFloat(w[2 + i], line);
        s.rotation[i] = ToFloat(w[5 + i], line);
        s.size[i] = ToFloat(w[8 + i], line);
      }
      scenes.push_back(s);
      return;
    }
    // Every other item changes the newest scene, so back() below needs at least one.
    if (scenes.empty()) throw std::runtime_error(where + ": \"" + w[0] + "\" before any scene");
    EnemySceneSource& s = scenes.back();
    if (w[0] == "block") {
      if (w.size() != 3 || Keyed(w, "cond").empty())
        throw std::runtime_error(where + ": block needs Solo or Group and cond=");
      // The block name is stored unchecked; WriteEnemyScenes refuses an unknown one. The number of
      // entries is checked there too, so entry lines may stand before or after the block line.
      s.block = w[1];
      s.condition = ParseEventConditionArg(Keyed(w, "cond"), line);
    } else if (w[0] == "entry") {
      if (w.size() != 8 && w.size() != 9) throw std::runtime_error(where + ": entry needs two names and five numbers");
      EnemyEntrySource e;
      e.chara = w[1];
      e.costume = w[2];
      e.count = ToInt(w[3], line);
      e.variant = ToInt(w[4], line);
      e.scaleMin = ToFloat(w[5], line);
      e.scaleMax = ToFloat(w[6], line);
      e.respawn = ToInt(w[7], line);
      // The word itself sets the flag: "drop=0" gives a set flag with the value 0, while leaving
      // it out keeps the flag off.
      if (const std::string drop = Keyed(w, "drop"); !drop.empty()) {
        e.dropFlag = true;
        e.dropValue = ToInt(drop, line);
      }
      s.entries.push_back(e);
    } else if (w[0] == "appear2") {
      if (w.size() != 3 || Keyed(w, "cond").empty())
        throw std::runtime_error(where + ": appear2 needs the or flag and cond=");
      s.secondOrFlag = ToInt(w[1], line);
      s.secondCondition = ParseEventConditionArg(Keyed(w, "cond"), line);
    } else if (w[0] == "endout") {
      if (w.size() != 2 || Keyed(w, "end").empty()) throw std::runtime_error(where + ": endout needs end=");
      s.end = ParseEventEndArg(Keyed(w, "end"), line);
    } else {
      throw std::runtime_error(where + ": unknown item \"" + w[0] + "\"");
    }
  });
  return scenes;
}

void RegisterEnemySceneDemoGenerators() {
  // "enemy-scenes <source> <version>": a stage's "ENEMY" section from its
  // readable source, for stage data of that version.
  RegisterDemoGenerator("enemy-scenes", [](const std::string& name, const GeneratorCall& call) {
    if (call.args.size() != 2) throw std::runtime_error("enemy-scenes needs a source file and the data version");
    const std::string path = call.sourceDir + "/" + call.args[0];
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::int32_t version = ToInt(call.args[1], 0);
    return std::vector<std::pair<std::string, Bytes>>{{name, WriteEnemyScenes(ParseEnemyScenesText(text), version)}};
  });
}

}  // namespace tools
