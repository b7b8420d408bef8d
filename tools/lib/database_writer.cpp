/*
 * Turns line-based text sources into the binary tables of quests, quest events, equipment,
 * character parameters and stage settings. ForEachLine splits a source into words, the line
 * parsers fill fixed-size records from them, and the Build functions put counts, offsets and
 * records together. Helpers report bad input by throwing; the three Parse functions with an error
 * argument catch that and return false with the message, while the Build functions let it through.
 * Quest and character records are copied straight from memory, so the layout of their structs is
 * the table format.
 */
#include "lib/database_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "core/name_hash.h"
#include "lib/equip_key_rows.h"
#include "lib/font_asset.h"

namespace {

void PutRaw(Bytes& b, const void* p, size_t n) { PutBytes(b, p, n); }

// T is copied byte for byte, so it must be a plain struct without pointers. An empty list gives
// the zero count alone.
template <typename T>
Bytes CountedTable(const std::vector<T>& records) {
  Bytes b;
  PutU32(b, static_cast<uint32_t>(records.size()));
  for (const T& r : records) PutRaw(b, &r, sizeof r);
  return b;
}

// Tries the forms in order: "-" is 0, "f:1.0" the bits of that float (0x3F800000), a whole number
// its value, and the rest a name hash. A name that reads as a number is therefore not hashed.
int32_t Word(const std::string& w) {
  if (w == "-") return 0;
  if (w.rfind("f:", 0) == 0) {
    const float f = std::stof(w.substr(2));
    int32_t v;
    // Copies the bit pattern; a cast would convert the value and lose the fraction.
    std::memcpy(&v, &f, 4);
    return v;
  }
  char* end = nullptr;
  // Base 0 accepts 0x for hexadecimal and reads a leading 0 as octal, so 010 is 8. The wide type
  // lets 0xFFFFFFFF through, which then narrows to -1.
  const long long v = std::strtoll(w.c_str(), &end, 0);
  if (end && *end == '\0' && !w.empty()) return static_cast<int32_t>(v);
  return static_cast<int32_t>(NameHash(w.c_str()));
}

// The width includes the terminator, so a field of 8 holds 7 bytes of text. Longer text throws
// rather than being cut.
void CopyText(char* dst, size_t width, const std::string& text, const char* what) {
  if (text.size() >= width) throw std::runtime_error(std::string(what) + " \"" + text + "\" too long");
  std::memcpy(dst, text.c_str(), text.size() + 1);
}

// An empty string gives no parts and a trailing separator adds none, but "a::b" has an empty part
// in the middle.
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(s);
  while (std::getline(in, part, sep)) parts.push_back(part);
  return parts;
}

// "drop:<item id>:<amount>:<chance per mille>[:<look>]": one 8-byte entry of
// an enemy's drop table (int16 item id, int16 amount, int16 chance, a look
// byte, a spare byte) as two words.
void PutDropEntry(std::vector<int32_t>& words, const std::string& token) {
  const std::vector<std::string> f = Split(token.substr(5), ':');
  if (f.size() != 3 && f.size() != 4) throw std::runtime_error("\"" + token + "\" is drop:item:amount:chance[:look]");
  int32_t v[4] = {0, 0, 0, 0};
  for (size_t i = 0; i < f.size(); ++i) {
    char* end = nullptr;
    const long n = std::strtol(f[i].c_str(), &end, 10);
    // The look is an unsigned byte; the three fields before it are signed 16-bit values.
    const long lo = i == 3 ? 0 : INT16_MIN, hi = i == 3 ? 255 : INT16_MAX;
    if (f[i].empty() || *end != '\0' || n < lo || n > hi)
      throw std::runtime_error("\"" + token + "\": field " + std::to_string(i) + " out of range");
    v[i] = static_cast<int32_t>(n);
  }
  // Item 5 with amount 2 makes 0x00020005. The masks keep the sign bits of a negative item out of
  // the amount's half.
  words.push_back(
      static_cast<int32_t>(static_cast<uint32_t>(v[0] & 0xffff) | static_cast<uint32_t>(v[1] & 0xffff) << 16));
  // Chance 500 with look 3 makes 0x000301F4. The look is at most 255, so the spare top byte stays
  // zero, and a look left out counts as 0.
  words.push_back(static_cast<int32_t>(static_cast<uint32_t>(v[2] & 0xffff) | static_cast<uint32_t>(v[3]) << 16));
}

// Calls fn for each line that is neither blank nor a '#' comment, so fn may read w[0] unchecked.
// Skipped lines still count, which keeps the number in an error equal to the line's place in the
// source.
template <typename Fn>
void ForEachLine(const std::string& text, Fn fn) {
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string x; words >> x;) w.push_back(x);
    if (w.empty() || w[0][0] == '#') continue;
    try {
      fn(w);
    } catch (const std::exception& e) {
      throw std::runtime_error("line " + std::to_string(number) + ": " + e.what());
    }
  }
}

QuestRecord ParseQuest(const std::vector<std::string>& w) {
  // The fixed words are 0 to 10, with the ranks at 6 to 10; options start at word 11. Lines are
  // split at white space, so an option's value cannot hold a space.
  if (w.size() < 11) throw std::runtime_error("quest needs a name, kind, scene, time, credits and five ranks");
  // Starts from zero, so options not given and unused target and reward places are written as
  // zeros.
  QuestRecord q{};
  CopyText(q.name, sizeof q.name, w[1], "quest name");
  q.kind = static_cast<uint8_t>(std::stoi(w[2]));
  q.scene = static_cast<uint8_t>(std::stoi(w[3]));
  q.timeLimit = std::stoi(w[4]);
  q.credits = std::stoi(w[5]);
  for (int i = 0; i < 5; ++i) q.rankThresholds[i] = static_cast<uint32_t>(std::stoul(w[6 + i]));
  for (size_t i = 11; i < w.size(); ++i) {
    const size_t eq = w[i].find('=');
    if (eq == std::string::npos) throw std::runtime_error("option without '=': " + w[i]);
    const std::string key = w[i].substr(0, eq), value = w[i].substr(eq + 1);
    if (key == "second") {
      // The quest list shows it as a title, so it is written as the game's text bytes too.
      CopyText(q.secondName, sizeof q.secondName, tools::Utf8ToCp932(value), "second name");
    } else if (key == "party") {
      // "party=0,3" sets bits 0 and 3, which makes 9, and a party size of 2.
      for (const std::string& id : Split(value, ',')) q.partyBits |= 1u << std::stoi(id);
      q.partySize = static_cast<int16_t>(Split(value, ',').size());
    } else if (key == "goal") {
      q.goalType = static_cast<int16_t>(std::stoi(value));
    } else if (key == "target") {
      const auto parts = Split(value, ':');
      // targetKinds is both the number of targets so far and the next free index, so it is checked
      // before the arrays are written. The third part is optional and stays 0.
      if (parts.size() < 2 || q.targetKinds >= 8) throw std::runtime_error("target needs name:count, at most 8");
      q.targetKeys[q.targetKinds] = Word(parts[0]);
      q.targetCounts[q.targetKinds] = static_cast<int16_t>(std::stoi(parts[1]));
      if (parts.size() > 2) q.targetValues[q.targetKinds] = static_cast<int16_t>(std::stoi(parts[2]));
      ++q.targetKinds;
    } else if (key == "reward") {
      const auto parts = Split(value, ':');
      if (parts.size() != 3 || q.rewardTotal >= kQuestRewardMax)
        throw std::runtime_error("reward needs key:value:count, at most 8");
      q.rewardKeys[q.rewardTotal] = Word(parts[0]);
      q.rewardValues[q.rewardTotal] = std::stoi(parts[1]);
      q.rewardCounts[q.rewardTotal] = std::stoi(parts[2]);
      ++q.rewardTotal;
    } else if (key == "bgm") {
      q.bgmKey = Word(value);
    } else if (key == "bgm2") {
      q.bgmKey2 = Word(value);
    } else if (key == "stage") {
      q.panelValue = static_cast<int16_t>(std::stoi(value));
    } else if (key == "points") {
      // What a multiplayer clear adds to the player's ranking points.
      q.onlineValue = std::stoi(value);
    } else if (key == "info") {
      // The panel shows the info text as the game's text bytes, terminated in its field.
      const std::string text = tools::Utf8ToCp932(value);
      CopyText(reinterpret_cast<char*>(q.infoData), sizeof q.infoData, text, "info text");
    } else {
      throw std::runtime_error("unknown quest option " + key);
    }
  }
  return q;
}

QuestEvRecord ParseQuestEv(const std::vector<std::string>& w) {
  // The first test must come first, since size() - 3 is unsigned and would wrap for a shorter
  // line. Five pairs after the three fixed words make the limit of 13.
  if (w.size() < 3 || (w.size() - 3) % 2 != 0 || w.size() > 13)
    throw std::runtime_error("ev needs a quest name, a time slot and up to five variable-condition pairs");
  QuestEvRecord e{};
  CopyText(e.name, sizeof e.name, w[1], "quest name");
  e.timeSlot = static_cast<int16_t>(std::stoi(w[2]));
  // i steps over two words while c counts pairs: words 3 and 4 fill condition 0, words 5 and 6
  // condition 1.
  for (size_t i = 3, c = 0; i < w.size(); i += 2, ++c) {
    CopyText(e.conditions[c].variable, sizeof e.conditions[c].variable, w[i], "condition variable");
    CopyText(e.conditions[c].condition, sizeof e.conditions[c].condition, w[i + 1], "condition");
  }
  return e;
}

int16_t Short(const std::string& s) { return static_cast<int16_t>(std::stoi(s)); }

}  // namespace

Bytes EquipRecord(int table, const std::vector<int32_t>& words) {
  if (table < 0 || table >= kEquipTableCount) throw std::runtime_error("no equipment table " + std::to_string(table));
  const size_t size = static_cast<size_t>(kEquipRecordSize[table]);
  if (words.size() * 4 > size)
    throw std::runtime_error("equipment table " + std::to_string(table) + " records hold " + std::to_string(size / 4) +
                             " words");
  Bytes b;
  for (int32_t w : words) PutU32(b, static_cast<uint32_t>(w));
  // Words left out become zeros: a 16-byte record given three words ends in four zero bytes.
  b.resize(size, 0);
  return b;
}

Bytes BuildEquipBlock(int table, const std::vector<Bytes>& records) {
  Bytes b;
  PutU32(b, static_cast<uint32_t>(records.size()));
  PutU32(b, kEquipBlockHeader);
  for (const Bytes& r : records) {
    // The block stores no length per record, so a single record of another size would shift all
    // those after it.
    if (r.size() != static_cast<size_t>(kEquipRecordSize[table]))
      throw std::runtime_error("equipment record of the wrong size");
    b.insert(b.end(), r.begin(), r.end());
  }
  return b;
}

Bytes BuildQuestTable(const std::vector<QuestRecord>& quests) { return CountedTable(quests); }
Bytes BuildQuestEvTable(const std::vector<QuestEvRecord>& events) { return CountedTable(events); }

Bytes BuildCharaParamTable(const std::vector<CharaParamSource>& charas) {
  Bytes b;
  PutU32(b, static_cast<uint32_t>(charas.size()));
  // The offset table begins at byte 8, right after the count and this word.
  PutU32(b, 8);
  const size_t table = b.size();
  // Reserves one offset per character, filled in when its entry's position is known. With two
  // characters the table takes bytes 8 to 15 and the first entry starts at 16.
  b.resize(b.size() + 4 * charas.size(), 0);
  for (size_t i = 0; i < charas.size(); ++i) {
    const CharaParamSource& c = charas[i];
    const size_t at = b.size();
    PokeU32(b, table + 4 * i, static_cast<uint32_t>(at));
    CharaParamEntryHead h{};
    // Offsets inside an entry count from the entry's own head, unlike those in the table, which
    // count from the start of the block.
    h.baseOffset = sizeof h;
    h.levelOffset = h.baseOffset + static_cast<int32_t>(sizeof c.base);
    h.levelCount = static_cast<int32_t>(c.levels.size());
    h.pointOffset = h.levelOffset + h.levelCount * static_cast<int32_t>(sizeof(CharaLevelRow));
    h.pointCount = static_cast<int32_t>(c.points.size());
    // The parts must be written in the order in which the offsets above add up: head, base,
    // levels, points.
    PutRaw(b, &h, sizeof h);
    PutRaw(b, &c.base, sizeof c.base);
    for (const auto& r : c.levels) PutRaw(b, &r, sizeof r);
    for (const auto& r : c.points) PutRaw(b, &r, sizeof r);
  }
  return b;
}

Bytes BuildStageSettings(const StageSettingsSource& s) {
  Bytes b;
  auto text = [&b](const std::string& t, size_t max, const char* what) {
    if (t.size() > max)
      throw std::runtime_error(std::string(what) + " \"" + t + "\" is longer than " + std::to_string(max) +
                               " characters");
    // Texts are stored as a length byte and the characters, without a terminator.
    b.push_back(static_cast<uint8_t>(t.size()));
    PutBytes(b, t.data(), t.size());
  };
  if (s.versioned) {
    text("Ver.", kStageStringMax, "version mark");
    PutU32(b, static_cast<uint32_t>(s.version));
    PutU32(b, static_cast<uint32_t>(s.kind));
    // The kind name is written for kind 3 only; with another kind a given name is left out.
    if (s.kind == 3) text(s.kindName, kStageKindNameMax, "stage kind name");
  }
  text(s.fieldName, kStageStringMax, "field pack name");
  PutU32(b, static_cast<uint32_t>(s.fieldNumber));
  PutU32(b, static_cast<uint32_t>(s.value));
  b.insert(b.end(), s.fieldData.begin(), s.fieldData.end());
  return b;
}

// Reads all three sources before touching out, so a bad line leaves the caller's blocks as they
// were. error may be null.
bool ParseDatabaseSources(const std::string& quests, const std::string& equip, const std::string& charaParams,
                          DatabaseBlocks* out, std::string* error) {
  try {
    std::vector<QuestRecord> questList;
    std::vector<QuestEvRecord> evList;
    ForEachLine(quests, [&](const std::vector<std::string>& w) {
      if (w[0] == "quest")
        questList.push_back(ParseQuest(w));
      else if (w[0] == "ev")
        evList.push_back(ParseQuestEv(w));
      else
        throw std::runtime_error("quest lines start with quest or ev");
    });
    std::vector<std::vector<Bytes>> tables(kEquipTableCount);
    std::vector<std::string> keyKinds;
    ForEachLine(equip, [&](const std::vector<std::string>& w) {
      // Keys lines are only collected here and applied after the whole source is read, so they may
      // stand before or after the records they order.
      if (w[0] == "keys") {
        if (w.size() != 2) throw std::runtime_error("keys names one kind of equipment");
        keyKinds.push_back(w[1]);
        return;
      }
      const int t = std::stoi(w[0]);
      std::vector<int32_t> words;
      for (size_t i = 1; i < w.size(); ++i) {
        // A drop entry adds two words to the record, every other token one.
        if (w[i].rfind("drop:", 0) == 0)
          PutDropEntry(words, w[i]);
        else
          words.push_back(Word(w[i]));
      }
      tables.at(static_cast<size_t>(t)).push_back(EquipRecord(t, words));
    });
    // The rows of the program's key lists come first in their table, in the
    // lists' order (a weapon's record index is its number, which ownership
    // goes by); a line above for a listed key gives that row its words, and
    // the other lines follow.
    for (const std::string& kind : keyKinds) {
      const std::vector<EquipKeyRow> rows = EquipKeyRows(kind);
      if (rows.empty()) continue;
      // The first row picks the table for the whole kind, so the rows of one kind must belong to
      // one table.
      std::vector<Bytes>& records = tables.at(static_cast<size_t>(rows[0].table));
      std::vector<Bytes> ordered;
      for (const EquipKeyRow& row : rows) {
        const auto key = static_cast<uint32_t>(row.words[0]);
        const auto given = std::find_if(records.begin(), records.end(), [key](const Bytes& r) {
          // Puts the record's first word together from its little-endian bytes; that word is the
          // key the lists go by.
          return r.size() >= 4 && (r[0] | r[1] << 8 | r[2] << 16 | static_cast<uint32_t>(r[3]) << 24) == key;
        });
        if (given == records.end()) {
          ordered.push_back(EquipRecord(row.table, row.words));
        } else {
          ordered.push_back(*given);
          // Taking the matched record out leaves only unlisted ones for the end. With listed keys
          // A and B and lines for B and C, the table becomes A's listed words, the given B, then
          // C.
          records.erase(given);
        }
      }
      ordered.insert(ordered.end(), records.begin(), records.end());
      records = std::move(ordered);
    }
    std::vector<CharaParamSource> charas;
    // Finds a character by key or adds it, so its base, level and point lines may come in any
    // order. Characters keep the order of their first line. The reference holds only until the
    // next addition, which may move the list.
    auto chara = [&charas](const std::string& key) -> CharaParamSource& {
      const int32_t k = Word(key);
      for (auto& c : charas)
        if (c.base.key == k) return c;
      charas.push_back({});
      charas.back().base.key = k;
      return charas.back();
    };
    ForEachLine(charaParams, [&](const std::vector<std::string>& w) {
      // The word count is part of each match, so a known keyword with too few or too many values
      // also ends in the error below.
      if (w[0] == "base" && w.size() == 6) {
        CharaParamSource& c = chara(w[1]);
        c.base.value4 = std::stoi(w[2]);
        c.base.baseValue = std::stof(w[3]);
        c.base.value12 = Short(w[4]);
        c.base.value14 = Short(w[5]);
      } else if (w[0] == "level" && w.size() == 9) {
        chara(w[1]).levels.push_back(
            {std::stoi(w[2]), Short(w[3]), Short(w[4]), Short(w[5]), Short(w[6]), Short(w[7]), Short(w[8])});
      } else if (w[0] == "point" && w.size() == 6) {
        chara(w[1]).points.push_back({Short(w[2]), Short(w[3]), Short(w[4]), Short(w[5])});
      } else {
        throw std::runtime_error("chara lines: base (5 values), level (7) or point (4) after the key");
      }
    });
    out->quests = BuildQuestTable(questList);
    out->questEvents = BuildQuestEvTable(evList);
    out->charaParams = BuildCharaParamTable(charas);
    out->equip.clear();
    // Tables without records get a block too, so a block's index stays its table number.
    for (int t = 0; t < kEquipTableCount; ++t) out->equip.push_back(BuildEquipBlock(t, tables[size_t(t)]));
    return true;
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return false;
  }
}

bool ParseEquipCosSource(const std::string& text, Bytes* out, std::string* error) {
  try {
    std::vector<Bytes> records;
    ForEachLine(text, [&](const std::vector<std::string>& w) {
      if (w.size() != 3) throw std::runtime_error("costume lines: key, owner key, value");
      // Costume records keep the order of their lines; no key list reorders them here.
      records.push_back(EquipRecord(kEquipCostumes, {Word(w[0]), Word(w[1]), Word(w[2])}));
    });
    *out = BuildEquipBlock(kEquipCostumes, records);
    return true;
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return false;
  }
}

bool ParseStageSettingsArgs(const std::vector<std::string>& args, StageSettingsSource* out, std::string* error) {
  try {
    // Four arguments are refused because a version needs its kind beside it.
    if (args.size() != 3 && args.size() != 5 && args.size() != 6)
      throw std::runtime_error("stage settings: field name, number, value [version kind [name]]");
    StageSettingsSource s;
    s.fieldName = args[0];
    s.fieldNumber = std::stoi(args[1]);
    s.value = std::stoi(args[2]);
    if (args.size() >= 5) {
      s.versioned = true;
      s.version = std::stoi(args[3]);
      s.kind = std::stoi(args[4]);
      if (args.size() == 6) s.kindName = args[5];
    }
    // The bytes are thrown away; the call is made for its exception on a text that is too long,
    // before out is assigned. A kind name is checked for kind 3 only, as it is not written
    // otherwise.
    BuildStageSettings(s);  // checks the texts
    *out = s;
    return true;
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return false;
  }
}
