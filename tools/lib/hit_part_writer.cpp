/*
 * Serialises hit parts into a byte table: a part count, part offsets, then per part a list of
 * typed records that can nest. Two writers share PutRecordHead: one walks each record as a tree
 * and repeats sub-records wherever they stand, the other interns records first and points at
 * single copies. Offsets are reserved as zero words and poked in once the target's position is
 * known. Part offsets count from the start of the table, entry offsets from their part, and
 * sub-record and data offsets from the record that holds them.
 */
#include "lib/hit_part_writer.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

namespace tools {

namespace {

void PutF32(Bytes& b, float f) {
  std::uint32_t w;
  std::memcpy(&w, &f, 4);
  PutU32(b, w);
}

// Must give the same number as the copy loops that fill the list later: a negative count adds no
// slot here, just as those loops then run zero times.
std::size_t SubCount(const HitRecordSource& r) {
  std::size_t n = 0;
  for (const HitRecordSource& sub : r.subs) n += static_cast<std::size_t>(std::max(sub.copies, 0));
  return n;
}

// Appends a record's header, an empty sub-record offset list and its data;
// the offset of its sub-record list is returned in `subTable`.
std::size_t PutRecordHead(Bytes& b, const HitRecordSource& r, std::size_t* subTable) {
  const std::size_t at = b.size();
  // A name counts as one value whatever its length, and floats win over ints when both are filled.
  // The data branches below test in the same order, so count and data agree.
  const std::size_t valueCount = r.name.empty() ? (r.floats.empty() ? r.ints.size() : r.floats.size()) : 1;
  PutU32(b, static_cast<std::uint32_t>(r.type));
  PutU32(b, static_cast<std::uint32_t>(valueCount));
  PutU32(b, static_cast<std::uint32_t>(SubCount(r)));
  PutU32(b, 0);  // data offset, filled below
  *subTable = b.size();
  for (std::size_t i = 0; i < SubCount(r); ++i) PutU32(b, 0);
  // The fourth header word holds the data offset: with two sub-records it is 16 header bytes plus
  // 8 bytes of list, so 24.
  PokeU32(b, at + 12, static_cast<std::uint32_t>(b.size() - at));
  if (!r.name.empty()) {
    PutBytes(b, r.name.data(), r.name.size());
    b.push_back(0);
    // The name's end byte can leave the buffer off a word boundary: "Head" takes 5 bytes and is
    // filled up to 8, so the next record starts aligned.
    PadTo(b, 4);
  } else if (!r.floats.empty()) {
    for (float f : r.floats) PutF32(b, f);
  } else {
    for (std::int32_t v : r.ints) PutU32(b, static_cast<std::uint32_t>(v));
  }
  return at;
}

// Appends a record (header, sub-record offsets, data, then the sub-records)
// and returns its offset in the table.
std::size_t PutRecord(Bytes& b, const HitRecordSource& r) {
  std::size_t subTable = 0;
  const std::size_t at = PutRecordHead(b, r, &subTable);
  std::size_t i = 0;
  for (const HitRecordSource& source : r.subs)
    for (int c = 0; c < source.copies; ++c) {
      const std::size_t sub = PutRecord(b, source);
      // The slot number runs on across sources: sub-records with 2 and 1 copies fill slots 0, 1
      // and 2. Each copy is written out again in full.
      PokeU32(b, subTable + 4 * i++, static_cast<std::uint32_t>(sub - at));
    }
  return at;
}

// Equal records of a table, each kept once. Sub-records are interned before
// their parent, so a parent's number is always above its sub-records'.
struct SharedRecords {
  struct Node {
    // Points into the caller's parts, which must stay alive and unmoved until the table is
    // written.
    const HitRecordSource* source;
    std::vector<int> subs;
  };
  std::vector<Node> nodes;
  std::map<std::string, int> byContent;

  // Returns the number of the record's node, adding one when its key is new. The key joins type,
  // name, values and sub-record numbers; the record's own copy count stays out, since the parent
  // expresses it by repeating the number.
  int Intern(const HitRecordSource& r) {
    Node node{&r, {}};
    std::string key = std::to_string(r.type) + "|" + r.name + "|";
    for (float f : r.floats) key += std::to_string(f) + ",";
    key += "|";
    for (std::int32_t v : r.ints) key += std::to_string(v) + ",";
    key += "|";
    for (const HitRecordSource& sub : r.subs) {
      const int id = Intern(sub);
      for (int c = 0; c < sub.copies; ++c) {
        node.subs.push_back(id);
        key += std::to_string(id) + ",";
      }
    }
    const auto found = byContent.find(key);
    if (found != byContent.end()) return found->second;
    // The node is built in a local and pushed last because the recursive calls above may have
    // grown and moved the vector.
    nodes.push_back(std::move(node));
    byContent.emplace(key, static_cast<int>(nodes.size()) - 1);
    return static_cast<int>(nodes.size()) - 1;
  }
};

HitRecordSource Words(std::int32_t type, std::vector<std::int32_t> ints) {
  HitRecordSource r;
  r.type = type;
  r.ints = std::move(ints);
  return r;
}

HitRecordSource Floats(std::int32_t type, std::vector<float> floats) {
  HitRecordSource r;
  r.type = type;
  r.floats = std::move(floats);
  return r;
}

}  // namespace

HitRecordSource HitShape(std::int32_t kind, std::vector<HitRecordSource> subs) {
  HitRecordSource r = Words(15, {kind});
  r.subs = std::move(subs);
  return r;
}
HitRecordSource HitRadius(float radius) { return Floats(9, {radius}); }
HitRecordSource HitHeight(float height) { return Floats(10, {height}); }
HitRecordSource HitAngle(float radians) { return Floats(12, {radians}); }
HitRecordSource HitPoint(const std::string& bone, std::vector<HitRecordSource> subs) {
  HitRecordSource r;
  r.type = 8;
  r.name = bone;
  r.subs = std::move(subs);
  return r;
}
HitRecordSource HitOffset(float x, float y, float z) {
  // 37 words, so that index 36 exists; the words between the three coordinates stay zero.
  std::vector<float> w(37, 0.0f);
  w[0] = x, w[18] = y, w[36] = z;
  return Floats(2, std::move(w));
}
HitRecordSource HitModelSlot(std::int32_t slot) { return Words(23, {slot}); }
HitRecordSource HitGaugeCondition(std::int32_t gauge, std::int32_t above) {
  std::vector<std::int32_t> w(19, 0);
  w[0] = above, w[18] = gauge;
  return Words(17, std::move(w));
}

Bytes WriteHitPartTable(const std::vector<HitPartSource>& parts) {
  Bytes b;
  PutU32(b, static_cast<std::uint32_t>(parts.size()));
  for (std::size_t i = 0; i < parts.size(); ++i) PutU32(b, 0);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    PadTo(b, 4);
    const std::size_t at = b.size();
    PokeU32(b, 4 + 4 * i, static_cast<std::uint32_t>(at));
    // Words 0 to 17 of a hit part carry nothing the stage reads.
    for (int w = 0; w < 18; ++w) PutU32(b, 0);
    PutU32(b, static_cast<std::uint32_t>(parts[i].entries.size()));
    const std::size_t offsets = b.size();
    for (std::size_t e = 0; e < parts[i].entries.size(); ++e) PutU32(b, 0);
    for (std::size_t e = 0; e < parts[i].entries.size(); ++e) {
      const std::size_t rec = PutRecord(b, parts[i].entries[e]);
      // Counted from the part: with two entries the first lies at 72 + 4 + 8 = 84 bytes.
      PokeU32(b, offsets + 4 * e, static_cast<std::uint32_t>(rec - at));
    }
  }
  return b;
}

Bytes WriteSharedHitPartTable(const std::vector<HitPartSource>& parts) {
  SharedRecords shared;
  std::vector<std::vector<int>> entries(parts.size());
  // All parts are interned before anything is written, so records are shared between parts as well
  // as within one.
  for (std::size_t i = 0; i < parts.size(); ++i)
    for (const HitRecordSource& e : parts[i].entries) entries[i].push_back(shared.Intern(e));

  Bytes b;
  PutU32(b, static_cast<std::uint32_t>(parts.size()));
  for (std::size_t i = 0; i < parts.size(); ++i) PutU32(b, 0);
  std::vector<std::size_t> partAt(parts.size()), entryTable(parts.size());
  for (std::size_t i = 0; i < parts.size(); ++i) {
    partAt[i] = b.size();
    PokeU32(b, 4 + 4 * i, static_cast<std::uint32_t>(partAt[i]));
    for (int w = 0; w < 18; ++w) PutU32(b, 0);
    PutU32(b, static_cast<std::uint32_t>(entries[i].size()));
    entryTable[i] = b.size();
    for (std::size_t e = 0; e < entries[i].size(); ++e) PutU32(b, 0);
  }
  // Offsets only point forward: parents (higher numbers) go first.
  const std::size_t n = shared.nodes.size();
  std::vector<std::size_t> at(n), subTable(n);
  // Counts down from n - 1 to 0, and with n = 0 the unsigned test ends the loop at once. If a
  // shape is number 1 and its radius number 0, the shape is written first.
  for (std::size_t k = n; k-- > 0;) at[k] = PutRecordHead(b, *shared.nodes[k].source, &subTable[k]);
  // Runs after every head is placed, because a parent's sub-records get their positions later than
  // the parent.
  for (std::size_t k = 0; k < n; ++k)
    for (std::size_t i = 0; i < shared.nodes[k].subs.size(); ++i)
      PokeU32(b, subTable[k] + 4 * i, static_cast<std::uint32_t>(at[shared.nodes[k].subs[i]] - at[k]));
  for (std::size_t i = 0; i < parts.size(); ++i)
    for (std::size_t e = 0; e < entries[i].size(); ++e)
      PokeU32(b, entryTable[i] + 4 * e, static_cast<std::uint32_t>(at[entries[i][e]] - partAt[i]));
  return b;
}

}  // namespace tools
