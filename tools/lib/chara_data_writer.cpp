/*
 * Serialises source structs into little-endian blocks, mostly by appending the fields in stored
 * order to a fresh byte vector. Shared helpers write counted lists and zero-filled fixed-width
 * fields, and throw when data does not fit instead of cutting it. Bone, slot and motion names are
 * stored as hashes, while sound names stay text. Parameter blocks differ from the rest: they form
 * a tree whose offset tables are reserved first and patched once the children are placed.
 */
#include "lib/chara_data_writer.h"

#include <cstring>
#include <stdexcept>

#include "core/name_hash.h"

namespace tools {

namespace {

void PutI32(Bytes& b, std::int32_t v) { PutU32(b, static_cast<std::uint32_t>(v)); }
void PutF32(Bytes& b, float f) {
  std::uint32_t w;
  std::memcpy(&w, &f, 4);
  PutU32(b, w);
}
void PutI16(Bytes& b, std::int16_t v) {
  b.push_back(static_cast<std::uint8_t>(v & 0xff));
  b.push_back(static_cast<std::uint8_t>((v >> 8) & 0xff));
}
std::int32_t Key(const std::string& name) { return static_cast<std::int32_t>(NameHash(name.c_str())); }

// Each name takes 36 bytes: a 32-byte text field, then the word -1.
void PutSoundNames(Bytes& b, const std::vector<std::string>& names) {
  PutI32(b, static_cast<std::int32_t>(names.size()));
  for (const std::string& n : names) {
    PutFixedText(b, n, 32, "sound name");
    PutI32(b, -1);
  }
}

// Three counted lists in a row. An s2 set takes 64 bytes, its eight words and then 32 zero bytes.
void PutRefLists(Bytes& b, const RefListsSource& r) {
  PutSoundNames(b, r.s1);
  PutI32(b, static_cast<std::int32_t>(r.s2.size()));
  for (const auto& set : r.s2) {
    for (std::int32_t i : set) PutI32(b, i);
    b.insert(b.end(), 32, 0);
  }
  PutSoundNames(b, r.s3);
}

// The count comes from the byte length: 24 bytes of 8-byte records give 3. A remainder throws, and
// an empty list writes just the count 0.
void PutList(Bytes& b, const Bytes& records, std::size_t width, const char* what) {
  if (width == 0 || records.size() % width != 0)
    throw std::runtime_error(std::string(what) + ": list of " + std::to_string(records.size()) +
                             " bytes is no whole number of " + std::to_string(width) + "-byte records");
  PutI32(b, static_cast<std::int32_t>(records.size() / width));
  PutBytes(b, records.data(), records.size());
}

void PutFixed(Bytes& b, const Bytes& data, std::size_t width, const char* what) {
  if (data.size() > width) throw std::runtime_error(std::string(what) + " larger than " + std::to_string(width));
  PutBytes(b, data.data(), data.size());
  b.insert(b.end(), width - data.size(), 0);
}

}  // namespace

// The version decides the layout: below 106 a zero block precedes the rows, from 106 on a colour
// block ends the table, and event records are written for 114 alone. The size check on the events
// applies to all versions.
Bytes WriteActionTable(const ActionTableSource& s) {
  if (s.rows.size() != kCharaActionCount || s.events.size() != kCharaActionCount)
    throw std::runtime_error("ANIME: 224 rows and event records are needed");
  Bytes b;
  PutI32(b, s.version);
  PutRefLists(b, s.refs);
  for (const std::string& slot : s.slots) PutI32(b, slot.empty() ? 0 : Key(slot));
  // The counts of all lists come first, as 16-bit values, then the hashes in the same list order,
  // so a list's start follows from the counts before it.
  for (const auto& list : s.keys) PutI16(b, static_cast<std::int16_t>(list.size()));
  for (const auto& list : s.keys)
    for (const std::string& name : list) PutI32(b, Key(name));
  if (s.version < 106) b.insert(b.end(), 4480, 0);
  for (const ActionRowSource& row : s.rows) {
    for (std::int32_t l : row.links) PutI32(b, l);
    for (std::int32_t w : row.words) PutI32(b, w);
  }
  if (s.version == 114) {
    for (const ActionEventSource& e : s.events) {
      PutI32(b, e.dataFlag);
      // A zero flag ends the record after four bytes; its lists and last word are dropped even if
      // they are filled.
      if (e.dataFlag == 0) continue;
      for (int l = 0; l < ActionEventRecord::kListCount; ++l) {
        if (l == kActionEventAbsentList) continue;
        PutList(b, e.lists[l], kActionEventListSizes[l], "ANIME event list");
      }
      PutI32(b, e.last);
    }
  }
  if (s.version >= 106) {
    const std::size_t room = s.version == 114 ? kColorVariantCapacity : 16;
    if (s.colors.size() > room) throw std::runtime_error("ANIME: too many colour variants");
    PutI32(b, static_cast<std::int32_t>(s.colors.size()));
    Bytes block;
    for (const ColorVariantSource& c : s.colors) {
      PutI32(block, c.key);
      for (const auto& colour : c.colors)
        for (std::uint16_t v : colour) PutI16(block, static_cast<std::int16_t>(v));
    }
    // A variant gives 28 bytes, a key and twelve 16-bit values. Padding to the full room makes the
    // block's size depend on the version and not on the count.
    PutFixed(b, block, room * sizeof(ColorVariantRecord), "ANIME colours");
  }
  return b;
}

Bytes WriteCommonAttackBlock(int count) {
  Bytes b;
  PutI32(b, count);
  b.insert(b.end(), 12, 0);
  b.insert(b.end(), static_cast<std::size_t>(count) * sizeof(HitDataEntry), 0);
  return b;
}

Bytes WriteAttackTable(const AttackTableSource& s) {
  Bytes b;
  PutI32(b, s.version);
  for (const auto& group : s.groups) {
    PutI32(b, static_cast<std::int32_t>(group.size()));
    for (const Bytes& entry : group) PutFixed(b, entry, sizeof(AttackChainEntry), "ATTACK chain entry");
  }
  PutRefLists(b, s.refs);
  PutI32(b, static_cast<std::int32_t>(s.hits.size()));
  for (const HitDataSource& h : s.hits) {
    for (int l = 0; l < kHitDataLists; ++l) {
      // Below version 103 this list is left out together with its count, whereas an empty list in
      // later versions still writes a count of 0.
      if (l == kHitDataVersionedList && s.version < 103) continue;
      PutList(b, h.lists[l], kHitDataListSizes[l], "ATTACK hit-data list");
    }
  }
  return b;
}

Bytes WriteAiBlock(const AiBlockSource& s) {
  Bytes b;
  PutI32(b, s.version);
  PutFixed(b, s.header, 12, "AI header");
  if (s.rules.size() > kAiRecords) throw std::runtime_error("AI: too many rules");
  Bytes rules;
  for (const Bytes& r : s.rules) PutFixed(rules, r, 88, "AI rule");
  // The area is 8800 bytes however many rules are given, which puts the record count at byte 4 +
  // 12 + 8800 = 8816. The number of rules is not stored; unused places are zeros.
  PutFixed(b, rules, 8800, "AI rules");
  PutI32(b, static_cast<std::int32_t>(s.records.size()));
  for (const Bytes& r : s.records) PutFixed(b, r, 144, "AI record");
  return b;
}

Bytes AiDistanceHeader(const AiDistances& d) {
  Bytes b;
  for (std::int32_t v : {d.nearDistance, d.midDistance, d.farDistance}) PutI32(b, v);
  return b;
}

Bytes AiLevelRecordBytes(const AiLevelRecord& r) {
  Bytes b;
  for (std::int32_t v : r.words) PutI32(b, v);
  return b;
}

Bytes AiEntryRecordBytes(const AiEntryRecord& e) {
  Bytes b;
  auto put = [&](const AiCondition& c) {
    PutI32(b, c.type);
    PutI32(b, c.a);
    PutI32(b, c.b);
  };
  PutI32(b, e.action);
  PutI32(b, e.unused);
  for (const AiCondition& c : e.conditions) put(c);
  for (const auto& followUp : e.triggers)
    for (const AiCondition& t : followUp) put(t);
  PutI32(b, e.key);
  for (std::int32_t k : e.next) PutI32(b, k);
  return b;
}

Bytes ListRecords(std::size_t width, const std::vector<std::vector<std::int32_t>>& records) {
  Bytes b;
  for (const auto& words : records) {
    Bytes r;
    for (std::int32_t w : words) PutI32(r, w);
    PutFixed(b, r, width, "list record");
  }
  return b;
}

Bytes CharaParamRow(std::int16_t key, const std::vector<std::int32_t>& words) {
  // Four zero bytes put the key at byte 4, and two more after it bring the words to byte 8.
  Bytes r(4, 0);
  PutI16(r, key);
  r.insert(r.end(), 2, 0);
  for (std::int32_t w : words) PutI32(r, w);
  Bytes out;
  PutFixed(out, r, kCharaParamRowSize, "CHARA_PARAM row");
  return out;
}

Bytes CharaStatsRow(const CharaStatsSource& s) {
  Bytes r;
  PutI32(r, s.hitPoints);
  PutI16(r, s.key);
  PutI16(r, s.attack);
  PutI16(r, s.defence);
  // Defence ends at byte 10, so six zero bytes bring the radius to byte 16.
  r.insert(r.end(), 6, 0);
  PutI16(r, s.radius);
  PutI16(r, s.height);
  PutI16(r, 0);
  PutI16(r, s.poise);
  r.insert(r.end(), 4, 0);
  PutF32(r, s.speed);
  PutI32(r, s.reward);
  PutI32(r, s.ability);
  Bytes out;
  PutFixed(out, r, kCharaParamRowSize, "CHARA_PARAM row");
  return out;
}

Bytes WriteCharaParam(const std::vector<Bytes>& rows, std::int32_t first, std::int32_t group) {
  Bytes b;
  PutI32(b, first);
  PutI32(b, static_cast<std::int32_t>(rows.size()));
  PutI32(b, group);
  PutI32(b, 0);
  for (const Bytes& r : rows) PutFixed(b, r, kCharaParamRowSize, "CHARA_PARAM row");
  return b;
}

// After a 16-byte head each record takes 72 bytes: 16 of words and keys, 36 of floats, 8 for word
// and flags, and 12 zeros. Record 2 thus starts at byte 160.
Bytes WriteAttachRecords(const std::vector<AttachSource>& records) {
  Bytes b;
  PutI32(b, static_cast<std::int32_t>(records.size()));
  b.insert(b.end(), 12, 0);
  for (const AttachSource& r : records) {
    PutI32(b, 0);
    PutI32(b, r.slot.empty() ? 0 : Key(r.slot));
    PutI32(b, Key(r.bone));
    PutI32(b, 0);
    for (float v : r.position) PutF32(b, v);
    for (float v : r.rotation) PutF32(b, v);
    for (float v : r.scale) PutF32(b, v);
    PutI32(b, r.word);
    PutI32(b, r.flags);
    b.insert(b.end(), 12, 0);
  }
  return b;
}

Bytes WritePartBreaks(const std::vector<PartBreakSource>& records) {
  Bytes b;
  PutI32(b, static_cast<std::int32_t>(records.size()));
  PutI32(b, 8);  // the records follow the header
  for (const PartBreakSource& r : records) {
    if (r.pairs.size() > 8) throw std::runtime_error("PARTSBRK: more than 8 pairs");
    PutI32(b, r.partId);
    PutI32(b, static_cast<std::int32_t>(r.pairs.size()));
    // The pairs are split into two arrays, meshes first although a pair holds its selector first.
    // Unused places stay 0, which is also a selector, so only the pair count tells them apart.
    std::uint8_t meshes[8] = {}, selectors[8] = {};
    for (std::size_t k = 0; k < r.pairs.size(); ++k) {
      selectors[k] = r.pairs[k].first;
      meshes[k] = static_cast<std::uint8_t>(r.pairs[k].second);
    }
    PutBytes(b, meshes, 8);
    PutBytes(b, selectors, 8);
  }
  return b;
}

// Head and entries are 20 bytes each, so entry i starts at 20 + 20 * i. An empty bone or key is
// written as 0 and not hashed.
Bytes WriteCharaScale(std::int32_t charaClass, const std::vector<ScaleEntrySource>& entries) {
  Bytes b;
  PutF32(b, 1.0f);
  PutI32(b, static_cast<std::int32_t>(entries.size()));
  PutI32(b, 0);
  PutF32(b, 1.0f);
  PutI32(b, charaClass);
  for (const ScaleEntrySource& e : entries) {
    PutI32(b, e.bone.empty() ? 0 : Key(e.bone));
    PutI32(b, e.key.empty() ? 0 : Key(e.key));
    PutF32(b, e.x);
    PutF32(b, e.y);
    PutF32(b, e.z);
  }
  return b;
}

Bytes WriteDemoParam(const std::vector<Bytes>& links) {
  Bytes b;
  PutI32(b, static_cast<std::int32_t>(links.size()));
  b.insert(b.end(), 12, 0);
  for (const Bytes& l : links) PutFixed(b, l, 60, "DEMO_PARAM link");
  return b;
}

namespace {

// Writes a record and then its subs, depth first, and returns where the record starts so that the
// caller can patch its own table. Offsets count from this record's start: with two subs the table
// is at 16, the data at 24 and, after 37 words, the first sub at 172.
std::size_t PutParamRecord(Bytes& b, const ParamRecordSource& r) {
  if (r.words.size() > static_cast<std::size_t>(kParamDataWords))
    throw std::runtime_error("parameter record with more than 37 data words");
  const std::size_t at = b.size();
  PutI32(b, r.kind);
  PutI32(b, r.dataFlag);
  PutI32(b, static_cast<std::int32_t>(r.subs.size()));
  PutI32(b, 0);
  const std::size_t table = b.size();
  b.insert(b.end(), 4 * r.subs.size(), 0);
  PokeU32(b, at + 12, static_cast<std::uint32_t>(b.size() - at));
  for (int w = 0; w < kParamDataWords; ++w)
    PutI32(b, static_cast<std::size_t>(w) < r.words.size() ? r.words[static_cast<std::size_t>(w)] : 0);
  for (std::size_t k = 0; k < r.subs.size(); ++k) {
    // The table is addressed by position, because the recursion grows the vector and may move its
    // storage.
    const std::size_t sub = PutParamRecord(b, r.subs[k]);
    PokeU32(b, table + 4 * k, static_cast<std::uint32_t>(sub - at));
  }
  return at;
}

// Keeps the bit pattern and not the number: 1.0f gives 0x3F800000.
std::int32_t FloatWord(float f) {
  std::int32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

}  // namespace

// Entry offsets count from the block's start, child offsets from the start of their entry. With
// two entries the first begins at 4 + 2 * 4 = 12.
Bytes WriteParamBlock(const std::vector<ParamEntrySource>& entries) {
  Bytes b;
  PutI32(b, static_cast<std::int32_t>(entries.size()));
  b.insert(b.end(), 4 * entries.size(), 0);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::size_t at = b.size();
    PokeU32(b, 4 + 4 * i, static_cast<std::uint32_t>(at));
    b.insert(b.end(), kParamEntryIdOffset, 0);
    PutI32(b, entries[i].id);
    PutI32(b, static_cast<std::int32_t>(entries[i].children.size()));
    const std::size_t table = b.size();
    b.insert(b.end(), 4 * entries[i].children.size(), 0);
    for (std::size_t j = 0; j < entries[i].children.size(); ++j) {
      const std::size_t rec = PutParamRecord(b, entries[i].children[j]);
      PokeU32(b, table + 4 * j, static_cast<std::uint32_t>(rec - at));
    }
  }
  return b;
}

ParamRecordSource ParamBonePoint(const std::string& bone, std::int32_t modelSlot) {
  ParamRecordSource r{kParamBonePoint, 1, {0, Key(bone)}, {}};
  // A negative slot adds no sub record, which keeps "no slot given" apart from slot 0.
  if (modelSlot >= 0) r.subs.push_back(ParamWords(kParamModelSlot, {modelSlot}));
  return r;
}

// The components lie 18 words apart with the last in word 36, so the vector is sized to all 37
// words before they are set.
ParamRecordSource ParamVector(std::int32_t kind, float x, float y, float z) {
  ParamRecordSource r{kind, 1, std::vector<std::int32_t>(kParamDataWords, 0), {}};
  r.words[0] = FloatWord(x);
  r.words[18] = FloatWord(y);
  r.words[36] = FloatWord(z);
  return r;
}

ParamRecordSource ParamWords(std::int32_t kind, std::vector<std::int32_t> words, std::vector<ParamRecordSource> subs) {
  return ParamRecordSource{kind, 1, std::move(words), std::move(subs)};
}

ParamRecordSource ParamSize(float size) { return ParamWords(kParamSize, {FloatWord(size)}); }

ParamRecordSource ParamHitShape(std::int32_t value, const std::string& bone, float size) {
  return ParamWords(kParamHitShape, {value}, {ParamBonePoint(bone, 2), ParamSize(size)});
}

ParamRecordSource ParamCondition(std::int32_t type, std::int32_t argument, std::vector<ParamRecordSource> subs) {
  // Nineteen words are enough to reach the argument at index 18; PutParamRecord writes the rest up
  // to 37 as zeros.
  std::vector<std::int32_t> words(19, 0);
  words[0] = type;
  words[18] = argument;
  return ParamWords(kParamCondition, std::move(words), std::move(subs));
}

}  // namespace tools
