#include "lib/hit_part_writer.h"

#include <cstring>

namespace tools {

namespace {

void PutF32(Bytes& b, float f) {
  std::uint32_t w;
  std::memcpy(&w, &f, 4);
  PutU32(b, w);
}

// Appends a record (header, sub-record offsets, data, then the sub-records)
// and returns its offset in the table.
std::size_t PutRecord(Bytes& b, const HitRecordSource& r) {
  const std::size_t at = b.size();
  const std::size_t valueCount = r.name.empty() ? (r.floats.empty() ? r.ints.size() : r.floats.size()) : 1;
  PutU32(b, static_cast<std::uint32_t>(r.type));
  PutU32(b, static_cast<std::uint32_t>(valueCount));
  PutU32(b, static_cast<std::uint32_t>(r.subs.size()));
  PutU32(b, 0);  // data offset, filled below
  const std::size_t subTable = b.size();
  for (std::size_t i = 0; i < r.subs.size(); ++i) PutU32(b, 0);
  PokeU32(b, at + 12, static_cast<std::uint32_t>(b.size() - at));
  if (!r.name.empty()) {
    PutBytes(b, r.name.data(), r.name.size());
    b.push_back(0);
    PadTo(b, 4);
  } else if (!r.floats.empty()) {
    for (float f : r.floats) PutF32(b, f);
  } else {
    for (std::int32_t v : r.ints) PutU32(b, static_cast<std::uint32_t>(v));
  }
  for (std::size_t i = 0; i < r.subs.size(); ++i) {
    const std::size_t sub = PutRecord(b, r.subs[i]);
    PokeU32(b, subTable + 4 * i, static_cast<std::uint32_t>(sub - at));
  }
  return at;
}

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
      PokeU32(b, offsets + 4 * e, static_cast<std::uint32_t>(rec - at));
    }
  }
  return b;
}

}  // namespace tools
