/*
 * Checks parameter blocks, reads them in place and builds two small ones for characters that bring
 * none. ValidateParamBlock follows the offsets from the entries down to the last sub-record; only
 * a block it accepted may be given to the accessors, since they test for null and for the index
 * but know nothing of the block's size. The accessors return addresses inside the block, so these
 * last no longer than its bytes. The built-in blocks are made on first use and stay for the rest
 * of the program.
 */
#include "chara/param_block.h"

#include <cstring>
#include <vector>

#include "base/log.h"
#include "core/byte_reader.h"
#include "core/name_hash.h"

namespace {

// Copies the bytes because `p` need not be aligned for an int32. The range is the caller's
// concern.
std::int32_t WordAt(const void* p, std::size_t offset) {
  std::int32_t v;
  std::memcpy(&v, static_cast<const std::uint8_t*>(p) + offset, 4);
  return v;
}

bool Refuse(const char* who, const char* what, const char* why) {
  LOG_ERROR("chara", "%s: \"%s\" refused: %s", who ? who : "?", what ? what : "parameter block", why);
  return false;
}

// Checks a record table (count at countAt, offsets from tableAt, relative to
// base) and queues each record not seen before.
struct Checker {
  const std::uint8_t* data;
  std::size_t size;
  // Indexed by byte offset / 4. A record that several parents share is checked once, and a chain
  // of offsets that leads back to itself ends instead of looping.
  std::vector<std::uint8_t> seen;  // per 4-byte word: record checked
  // Records still to be checked. A list takes the place of recursion, so a deeply nested block
  // does not use up the call stack.
  std::vector<std::size_t> pending;
  const char* why = nullptr;

  bool Fail(const char* reason) {
    why = reason;
    return false;
  }

  // Serves entries (count at 72, offsets from 76) and records (count at 8, offsets from 16) alike.
  // The count is proved readable and not negative before it sizes the offset table.
  bool Table(std::size_t base, std::size_t countAt, std::size_t tableAt) {
    if (!RangeInside(size, base + countAt, 4)) return Fail("count outside the block");
    const std::int32_t n = WordAt(data, base + countAt);
    if (n < 0) return Fail("negative count");
    if (!ArrayInside(size, base + tableAt, static_cast<std::size_t>(n), 4)) return Fail("offsets outside the block");
    for (std::int32_t i = 0; i < n; ++i) {
      const std::int32_t off = WordAt(data, base + tableAt + 4 * static_cast<std::size_t>(i));
      if (off < 0) return Fail("negative offset");
      const std::size_t at = base + static_cast<std::size_t>(off);
      // `seen` has one place per word, so two records must not start within the same four bytes.
      if (at % 4 != 0) return Fail("misaligned record");
      // With the 16 header bytes known to be inside, Record can read the words at 8 and 12 without
      // a test of its own.
      if (!RangeInside(size, at, kParamRecordHeader)) return Fail("record outside the block");
      if (seen[at / 4]) continue;
      seen[at / 4] = 1;
      pending.push_back(at);
    }
    return true;
  }

  bool Record(std::size_t at) {
    const std::int32_t dataOffset = WordAt(data, at + 12);
    if (dataOffset < 0) return Fail("negative data offset");
    const std::size_t d = at + static_cast<std::size_t>(dataOffset);
    // The whole area of 37 words, 148 bytes, must fit, because ParamReadWord can reach each of
    // them whatever the record's kind.
    if (d % 4 != 0 || !ArrayInside(size, d, kParamDataWords, 4)) return Fail("data area outside the block");
    return Table(at, 8, kParamRecordHeader);
  }
};

// Builds the small built-in blocks (the same layout the data tools write).
struct BlockBuilder {
  std::vector<std::uint8_t> bytes;

  // Returns an offset and not an address, since the vector may move its bytes when it grows.
  std::size_t Word(std::int32_t v) {
    const std::size_t at = bytes.size();
    bytes.resize(at + 4);
    std::memcpy(&bytes[at], &v, 4);
    return at;
  }
  void Poke(std::size_t at, std::int32_t v) { std::memcpy(&bytes[at], &v, 4); }

  struct Rec {
    std::int32_t kind;
    std::int32_t word0;
    std::int32_t word1;
    float float0;
    std::vector<Rec> subs;
  };

  // Writes header, sub-record table, data area and then the sub-records, filling in each offset
  // once its target's place is known. A record with two sub-records has its table at 16, its data
  // at 24 and its first sub-record at 24 + 148 = 172, all from the record's start.
  std::size_t Record(const Rec& r) {
    const std::size_t at = Word(r.kind);
    Word(1);
    Word(static_cast<std::int32_t>(r.subs.size()));
    const std::size_t dataAt = Word(0);
    const std::size_t table = bytes.size();
    for (std::size_t k = 0; k < r.subs.size(); ++k) Word(0);
    Poke(dataAt, static_cast<std::int32_t>(bytes.size() - at));
    const std::size_t words = bytes.size();
    for (int w = 0; w < kParamDataWords; ++w) Word(0);
    Poke(words, r.word0);
    Poke(words + 4, r.word1);
    // Shares data word 0 with word0; a float other than zero replaces the integer.
    if (r.float0 != 0.0f) std::memcpy(&bytes[words], &r.float0, 4);
    for (std::size_t k = 0; k < r.subs.size(); ++k) {
      const std::size_t sub = Record(r.subs[k]);
      Poke(table + 4 * k, static_cast<std::int32_t>(sub - at));
    }
    return at;
  }

  void Block(const std::vector<std::vector<Rec>>& entries) {
    Word(static_cast<std::int32_t>(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) Word(0);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const std::size_t at = bytes.size();
      Poke(4 + 4 * i, static_cast<std::int32_t>(at));
      // 17 words make the 68 leading bytes, which puts the id at 68, the count at 72 and the child
      // table at 76, where the accessors look for them.
      for (int w = 0; w < 17; ++w) Word(0);
      Word(0);  // id
      Word(static_cast<std::int32_t>(entries[i].size()));
      const std::size_t table = bytes.size();
      for (std::size_t j = 0; j < entries[i].size(); ++j) Word(0);
      for (std::size_t j = 0; j < entries[i].size(); ++j) {
        const std::size_t rec = Record(entries[i][j]);
        Poke(table + 4 * j, static_cast<std::int32_t>(rec - at));
      }
    }
  }
};

BlockBuilder::Rec IdoPoint() {
  // The bone is stored as the hash of its name, in data word 1; the model slot is word 0 of the
  // sub-record.
  const auto ido = static_cast<std::int32_t>(NameHash("ido"));
  return {kParamBonePoint, 0, ido, 0.0f, {{kParamModelSlot, 2, 0, 0.0f, {}}}};
}

const std::vector<std::uint8_t>& PartsBytes() {
  // Built by the first call and never changed afterwards, so the pointers handed out in a
  // ParamBlockRef stay valid.
  static const std::vector<std::uint8_t> bytes = [] {
    BlockBuilder b;
    BlockBuilder::Rec shape{kParamHitShape, 0, 0, 0.0f, {IdoPoint(), {kParamSize, 0, 0, 70.0f, {}}}};
    BlockBuilder::Rec point{kParamPoint, 0, 0, 0.0f, {IdoPoint()}};
    b.Block({{shape, point}});
    return b.bytes;
  }();
  return bytes;
}

const std::vector<std::uint8_t>& TargetBytes() {
  static const std::vector<std::uint8_t> bytes = [] {
    BlockBuilder b;
    b.Block({{IdoPoint()}});
    return b.bytes;
  }();
  return bytes;
}

const std::uint8_t* Bytes(const void* p) { return static_cast<const std::uint8_t*>(p); }

}  // namespace

bool ValidateParamBlock(const void* data, std::size_t size, const char* who, const char* what) {
  if (!data) return Refuse(who, what, "no data");
  // Offsets are signed 32-bit values, so nothing past 0x7fffffff could be addressed.
  if (size > 0x7fffffffu) return Refuse(who, what, "bad size");
  // The extra place in `seen` covers a size that is not a multiple of four.
  Checker c{Bytes(data), size, std::vector<std::uint8_t>(size / 4 + 1, 0), {}, nullptr};
  if (!RangeInside(size, 0, 4)) return Refuse(who, what, "empty block");
  const std::int32_t n = WordAt(data, 0);
  if (n < 0 || !ArrayInside(size, 4, static_cast<std::size_t>(n), 4)) return Refuse(who, what, "bad entry count");
  for (std::int32_t i = 0; i < n; ++i) {
    const std::int32_t off = WordAt(data, 4 + 4 * static_cast<std::size_t>(i));
    if (off < 0 || off % 4 != 0) return Refuse(who, what, "bad entry offset");
    if (!c.Table(static_cast<std::size_t>(off), kParamEntryCountOffset, kParamEntryChildOffset))
      return Refuse(who, what, c.why);
  }
  // Record may queue further records; the loop still ends, because `seen` lets each address in
  // only once.
  while (!c.pending.empty()) {
    const std::size_t at = c.pending.back();
    c.pending.pop_back();
    if (!c.Record(at)) return Refuse(who, what, c.why);
  }
  return true;
}

ParamBlockRef DefaultPartsBlock() {
  const auto& b = PartsBytes();
  return {b.data(), static_cast<std::uint32_t>(b.size())};
}
ParamBlockRef DefaultTargetBlock() {
  const auto& b = TargetBytes();
  return {b.data(), static_cast<std::uint32_t>(b.size())};
}

int ParamBlockCount(const void* block) { return block ? WordAt(block, 0) : 0; }

const std::uint8_t* ParamBlockEntry(const void* block, int i) {
  if (!block || i < 0 || i >= ParamBlockCount(block)) return nullptr;
  return Bytes(block) + WordAt(block, 4 + 4 * static_cast<std::size_t>(i));
}

std::int32_t ParamEntryId(const void* entry) { return entry ? WordAt(entry, kParamEntryIdOffset) : 0; }
int ParamEntryChildCount(const void* entry) { return entry ? WordAt(entry, kParamEntryCountOffset) : 0; }

const std::uint8_t* ParamRecordChild(const void* entry, int j) {
  if (!entry || j < 0 || j >= ParamEntryChildCount(entry)) return nullptr;
  // Child offsets count from the entry's start, not from the block's.
  return Bytes(entry) + WordAt(entry, kParamEntryChildOffset + 4 * static_cast<std::size_t>(j));
}

int ParamRecordCountKind(const void* entry, std::int32_t kind) {
  int n = 0;
  for (int j = 0; j < ParamEntryChildCount(entry); ++j) n += ParamRecordKind(ParamRecordChild(entry, j)) == kind;
  return n;
}

// `n` counts from 0 among the children of this kind only: it is lowered just on a match, so n = 1
// gives the second one. Too large or negative an n gives null.
const std::uint8_t* ParamRecordFindKind(const void* entry, std::int32_t kind, int n) {
  for (int j = 0; j < ParamEntryChildCount(entry); ++j) {
    const std::uint8_t* child = ParamRecordChild(entry, j);
    if (ParamRecordKind(child) == kind && n-- == 0) return child;
  }
  return nullptr;
}

// The -1 for null matches none of the listed kinds, so a missing record is not mistaken for one of
// them.
std::int32_t ParamRecordKind(const void* record) { return record ? WordAt(record, 0) : -1; }
std::int32_t ParamRecordDataFlag(const void* record) { return record ? WordAt(record, 4) : 0; }
int ParamRecordSubCount(const void* record) { return record ? WordAt(record, 8) : 0; }

const std::uint8_t* ParamBlockData(const void* record) { return record ? Bytes(record) + WordAt(record, 12) : nullptr; }

const std::uint8_t* ParamBlockSubRecord(const void* record, int k) {
  if (!record || k < 0 || k >= ParamRecordSubCount(record)) return nullptr;
  return Bytes(record) + WordAt(record, kParamRecordHeader + 4 * static_cast<std::size_t>(k));
}

std::int32_t ParamReadWord(const void* record, int w) {
  if (!record || w < 0 || w >= kParamDataWords) return 0;
  return WordAt(ParamBlockData(record), 4 * static_cast<std::size_t>(w));
}
// Takes the word's bits as a float and does not convert the number; a null record or an index
// outside the area gives 0.0.
float ParamReadFloat(const void* record, int w) {
  const std::int32_t v = ParamReadWord(record, w);
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}
std::int32_t ParamReadInt(const void* record) { return ParamReadWord(record, 0); }
std::int32_t ParamReadInt1(const void* record) { return ParamReadWord(record, 1); }
Vec4 ParamReadVec(const void* record) {
  // The components lie 18 words apart, at bytes 0, 72 and 144 of the data area; word 36 is its
  // last.
  return Vec4(ParamReadFloat(record, 0), ParamReadFloat(record, 18), ParamReadFloat(record, 36), 0.0f);
}
