/*
 * Turns text descriptions of effects and models into binary data. For an effect, the parser builds
 * a tree of records; the writer lays the tree flat, collects names and some values in one section
 * and arrays in another, and queues the slots that refer to them as patches, filled in once the
 * layout is known. For a model, the vertices, indices and running areas of the meshes gather in
 * separate sections that are joined behind a header. Checks that fail throw std::runtime_error,
 * and the generators put the source file's name in front.
 */
#include "lib/fx_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "effect/fx_data.h"
#include "effect/fx_model.h"
#include "effect/machinery/fx_fields.h"
#include "lib/demo_manifest.h"

namespace fx_tools {

namespace {

// Copies the float's bits, not its value: 1.0f goes out as the word 0x3F800000.
void PutF32(Bytes& b, float v) {
  std::uint32_t u;
  std::memcpy(&u, &v, 4);
  PutU32(b, u);
}

// `a` picks the list: true searches the name slots, false the data slots. PlaceRecord uses it to
// refuse an offset the record type has no slot at.
bool IsSlotOf(const FxRecordLayout& l, std::uint32_t at, bool a) {
  const std::uint16_t* slots = a ? l.slots_a : l.slots_b;
  const int n = a ? l.count_a : l.count_b;
  for (int i = 0; i < n; ++i)
    if (slots[i] == at) return true;
  return false;
}

// Section A: names and values, each once.
class SectionA {
 public:
  explicit SectionA(bool wide) : wide_(wide) {}
  // A name in the file's width.
  std::uint32_t Name(const std::string& text) { return Name(text, wide_ ? 2 : 1); }
  // A name of the given width (1 or 2 bytes a character).
  std::uint32_t Name(const std::string& text, int width) {
    // One map for each width, because the same text has different bytes in each: a text used in
    // both widths is stored twice.
    auto& names = names_[width == 2 ? 1 : 0];
    const auto found = names.find(text);
    if (found != names.end()) return found->second;
    const bool wide = width == 2;
    // 16-bit names start on an even offset.
    PadTo(bytes_, wide ? 2 : 1);
    const auto at = static_cast<std::uint32_t>(bytes_.size());
    for (char c : text) {
      bytes_.push_back(static_cast<std::uint8_t>(c));
      // A wide character is the byte followed by a zero: "fx" becomes 66 00 78 00 and a two-byte
      // terminator. Text is widened byte by byte, not decoded.
      if (wide) bytes_.push_back(0);
    }
    bytes_.push_back(0);
    if (wide) bytes_.push_back(0);
    names[text] = at;
    return at;
  }
  std::uint32_t Value(const Bytes& value) {
    PadTo(bytes_, 4);
    const auto at = static_cast<std::uint32_t>(bytes_.size());
    bytes_.insert(bytes_.end(), value.begin(), value.end());
    // An empty value still takes one byte, so its offset lies inside the section and not at its
    // end.
    if (value.empty()) bytes_.push_back(0);
    return at;
  }
  const Bytes& bytes() const { return bytes_; }

 private:
  bool wide_;
  Bytes bytes_;
  std::map<std::string, std::uint32_t> names_[2];  // 8-bit and 16-bit
};

// Section B: arrays and tables; every piece 8-byte aligned.
class SectionB {
 public:
  // With 5 bytes in the section the next piece starts at 8. Empty data takes one byte, so two
  // pieces never share an offset.
  std::uint32_t Add(const Bytes& data) {
    PadTo(bytes_, 8);
    const auto at = static_cast<std::uint32_t>(bytes_.size());
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    if (data.empty()) bytes_.push_back(0);
    return at;
  }
  // Answers the offset of zeroed room to be filled later through bytes(). Keep the offset and not
  // a pointer, since the next Add may move the storage.
  std::uint32_t Reserve(std::size_t n) { return Add(Bytes(n, 0)); }
  Bytes& bytes() { return bytes_; }

 private:
  Bytes bytes_;
};

// Slot patches: (file offset, section, section offset); written once the
// sections' places are known.
struct Patch {
  // Two ranges share this field: a slot in a record counts from the start of the record tree, and
  // a slot in section B carries kTableBase plus its offset there. Run tells them apart by size.
  std::size_t at;  // offset of the slot inside the whole file image
  bool in_a;
  // Counted from the start of the section, and written to the file in that form.
  std::uint32_t offset;
};

class Writer {
 public:
  // Keeps a reference, so the Effect must outlive the writer. A writer serves one Run: the
  // sections keep what they collected, and a second call would append to it.
  explicit Writer(const Effect& e) : e_(e), a_(e.wide_names) {}

  // The records, name tables and references are all gathered before the first section is placed,
  // because each of them can still add to section A or B. Patches come last, when the start of
  // section B is fixed.
  Bytes Run() {
    if (e_.root.type != kFxTypeGroup) throw std::runtime_error("the root record must be of type 0");
    Bytes tree;
    std::vector<Patch> patches;
    PlaceRecord(e_.root, tree, patches);
    // Name tables.
    std::uint32_t index[4] = {0, 0, 0, 0};
    for (int t = 0; t < 4; ++t) {
      if (e_.names[t].size() > kFxMaxNamesPerTable) throw std::runtime_error("more than 64 names in one table");
      Bytes entries;
      for (const std::string& n : e_.names[t]) {
        // An entry is 8 bytes: the name's offset in section A, then a zero word. Three names make
        // a table of 24 bytes.
        PutU32(entries, a_.Name(n));
        PutU32(entries, 0);
      }
      index[t] = b_.Add(entries);
    }
    const std::uint32_t table = ReferenceTable(e_.references, kNoRecord, patches);

    // Room for the header, filled in further down. The tree starts right behind it, while the
    // patches are shifted by kFxRootOffset, so the header's size and that constant have to agree.
    Bytes out(sizeof(FxEffectHeader), 0);
    out.insert(out.end(), tree.begin(), tree.end());
    // Both sections start on a multiple of 8, so the alignment the pieces have inside a section
    // holds in the whole file too.
    PadTo(out, 8);
    const auto section_a = static_cast<std::uint32_t>(out.size());
    out.insert(out.end(), a_.bytes().begin(), a_.bytes().end());
    PadTo(out, 8);
    const auto section_b = static_cast<std::uint32_t>(out.size());
    out.insert(out.end(), b_.bytes().begin(), b_.bytes().end());

    FxEffectHeader h{};
    h.magic = kFxMagic;
    h.version = kFxVersion;
    h.name_width = e_.wide_names ? 0x20 : 0x40;
    for (int t = 0; t < 4; ++t) {
      h.name_count[t] = static_cast<std::uint32_t>(e_.names[t].size());
      h.name_index[t] = index[t];
    }
    h.reference_table = table;
    h.prewarm_count = e_.prewarm;
    h.element_sort = e_.element_sort;
    h.draw_sort = e_.draw_sort;
    h.prewarm_stepped[0] = e_.prewarm_stepped[0];
    h.prewarm_stepped[1] = e_.prewarm_stepped[1];
    h.length = e_.length;
    h.base_scale = e_.base_scale;
    h.section_a = section_a;
    h.section_b = section_b;
    std::memcpy(out.data(), &h, sizeof h);
    for (const Patch& p : patches) {
      // A record slot at 0x40 in the tree lands at kFxRootOffset + 0x40; a slot marked kTableBase
      // + 24 lands at section_b + 24.
      const std::size_t at = p.at < kTableBase ? p.at + kFxRootOffset : p.at - kTableBase + section_b;
      PokeU32(out, at, p.offset);
      // The second word replaces the null mark NullSlot left there; a slot without a patch keeps
      // both marks.
      PokeU32(out, at + 4, 0);
    }
    return out;
  }

 private:
  static constexpr std::size_t kNoRecord = ~std::size_t(0);
  // Patch positions inside section B are marked by this base.
  static constexpr std::size_t kTableBase = std::size_t(1) << 40;

  // A slot is 8 bytes, and null means both words hold kFxNullWord. Zero would not do, as it is a
  // valid offset: the first piece of a section sits there.
  void NullSlot(Bytes& tree, std::size_t at) {
    PokeU32(tree, at, kFxNullWord);
    PokeU32(tree, at + 4, kFxNullWord);
  }

  // Appends record r and its subtree to `tree` (offsets relative to 0x60).
  void PlaceRecord(const Record& r, Bytes& tree, std::vector<Patch>& patches) {
    const FxRecordLayout* layout = FxFindRecordLayout(r.type);
    if (!layout) throw std::runtime_error("record type " + std::to_string(r.type) + " does not occur in effect data");
    // The smallest record holds every slot and every field the node machinery reads.
    const std::uint32_t smallest = std::max(layout->min_size, FxRecordFieldExtent(r.type));
    // A size of 0 asks for the smallest record; a larger one leaves zeroed room behind the known
    // fields.
    const std::uint32_t size = r.size ? r.size : smallest;
    if (size < smallest || size % 4 != 0)
      throw std::runtime_error("record of type " + std::to_string(r.type) + " is too small or unaligned");
    // An offset, not a pointer: placing the children resizes the tree and may move it.
    const std::size_t at = tree.size();
    tree.resize(at + size, 0);
    PokeU32(tree, at + 0x00, r.type);
    PokeU32(tree, at + 0x04, size);
    PokeU32(tree, at + 0x08, static_cast<std::uint32_t>(r.children.size()));
    // A negative count stands for the number of children, while 0 or more is written as given,
    // whatever the children are.
    const std::int64_t array_count = r.array_count < 0 ? std::int64_t(r.children.size()) : r.array_count;
    PokeU32(tree, at + 0x10, static_cast<std::uint32_t>(array_count));
    // Words go in after the head and before the slots. A word may therefore replace a head field
    // such as the count at 0x10, but one that falls on a slot is overwritten by the null marks
    // below.
    for (const auto& [field, value] : r.words) {
      if (field + 4 > size) throw std::runtime_error("word outside its record");
      PokeU32(tree, at + field, value);
    }
    for (int i = 0; i < layout->count_a; ++i) NullSlot(tree, at + layout->slots_a[i]);
    for (int i = 0; i < layout->count_b; ++i) NullSlot(tree, at + layout->slots_b[i]);
    // The slot at 0x18 belongs to the child array and gets its patch only when the record has
    // children.
    NullSlot(tree, at + 0x18);
    for (const auto& [field, name] : r.names) {
      if (!IsSlotOf(*layout, field, true))
        throw std::runtime_error("0x" + Hex(field) + " is no name slot of type " + std::to_string(r.type));
      // The layout may fix the width of a name field; the file's own width is passed along as the
      // alternative.
      patches.push_back({at + field, true, a_.Name(name, FxRecordNameWidth(r.type, field, e_.wide_names ? 2 : 1))});
    }
    for (const auto& [field, bytes] : r.data) {
      if (!IsSlotOf(*layout, field, false))
        throw std::runtime_error("0x" + Hex(field) + " is no data slot of type " + std::to_string(r.type));
      patches.push_back({at + field, false, b_.Add(bytes)});
    }
    if (layout->reference_table) {
      // The table's head sits inside the record: the count in its first word, the slot for the
      // entries 8 bytes on.
      const std::size_t t = at + layout->reference_table;
      PokeU32(tree, t, static_cast<std::uint32_t>(r.references.size()));
      WriteEntries(r.references, t, tree, patches);
    } else if (!r.references.empty()) {
      // References on a type without a table would be lost silently, so they are refused.
      throw std::runtime_error("record type " + std::to_string(r.type) + " has no reference table");
    }
    // One zeroed word for each child is reserved here; the writer puts no child offsets into it.
    if (!r.children.empty()) patches.push_back({at + 0x18, false, b_.Reserve(4 * r.children.size())});
    // Depth first: a child and its whole subtree are laid down before its next sibling, so records
    // follow each other in the order of the text.
    for (const Record& c : r.children) PlaceRecord(c, tree, patches);
  }

  // The entries of a reference table whose head is at `table` (in the tree
  // when `tree` is given, else in section B).
  void WriteEntries(const std::vector<Reference>& refs, std::size_t table, Bytes& tree, std::vector<Patch>& patches) {
    // The entries lie in section B even when the table's head is in a record. `entries` stays an
    // offset because the Add calls in the loop may move the section.
    const std::uint32_t entries = b_.Reserve(sizeof(FxReferenceEntry) * refs.size());
    patches.push_back({table + 8, false, entries});
    for (std::size_t i = 0; i < refs.size(); ++i) {
      // The marked form goes to the patches; the direct pokes below subtract kTableBase again to
      // get the place inside section B.
      const std::size_t e = kTableBase + entries + sizeof(FxReferenceEntry) * i;
      const Reference& ref = refs[i];
      patches.push_back({e, true, a_.Name(ref.name)});
      PokeU32(b_.bytes(), e - kTableBase + 8, ref.value_type);
      // The value type chooses the section: 2 goes to section A, 3 and 4 to section B. With
      // another type the value slot is null and the bytes of ref.value are not written.
      if (ref.value_type == 2) {
        patches.push_back({e + 0x10, true, a_.Value(ref.value)});
      } else if (ref.value_type == 3 || ref.value_type == 4) {
        patches.push_back({e + 0x10, false, b_.Add(ref.value)});
      } else {
        PokeU32(b_.bytes(), e - kTableBase + 0x10, kFxNullWord);
        PokeU32(b_.bytes(), e - kTableBase + 0x14, kFxNullWord);
      }
    }
    (void)tree;
  }

  // Used for the file's own table, which is written even when there are no references: the head
  // then has a count of 0. Adding kTableBase tells WriteEntries that the head lies in section B.
  std::uint32_t ReferenceTable(const std::vector<Reference>& refs, std::size_t, std::vector<Patch>& patches) {
    const std::uint32_t table = b_.Reserve(sizeof(FxReferenceTable));
    PokeU32(b_.bytes(), table, static_cast<std::uint32_t>(refs.size()));
    Bytes unused;
    WriteEntries(refs, kTableBase + table, unused, patches);
    return table;
  }

  static std::string Hex(std::uint32_t v) {
    // Eight digits and the terminator are the most a 32-bit value needs.
    char s[16];
    std::snprintf(s, sizeof s, "%X", v);
    return s;
  }

  const Effect& e_;
  SectionA a_;
  SectionB b_;
};

// Splits at white space. A '#' opens a comment only at the start of a word, so "a#b" stays one
// word, and a separator such as ";" has to stand alone between blanks.
std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  std::string w;
  while (in >> w) {
    if (w[0] == '#') break;
    out.push_back(w);
  }
  return out;
}

std::uint32_t Number(const std::string& s, int line) {
  try {
    std::size_t used = 0;
    // Base 0 reads the prefix: "32" and "0x20" are both 32, and "010" is octal 8.
    const unsigned long long v = std::stoull(s, &used, 0);
    // `used` catches trailing text such as "12x". A "-1" wraps to the largest 64-bit value and
    // fails the range test.
    if (used != s.size() || v > 0xFFFFFFFFull) throw std::invalid_argument(s);
    return static_cast<std::uint32_t>(v);
  } catch (const std::exception&) {
    throw std::runtime_error("line " + std::to_string(line) + ": \"" + s + "\" is not a number");
  }
}

// Refuses trailing text as Number does, and gives a value out of float range the same message.
float Float(const std::string& s, int line) {
  try {
    std::size_t used = 0;
    const float v = std::stof(s, &used);
    if (used != s.size()) throw std::invalid_argument(s);
    return v;
  } catch (const std::exception&) {
    throw std::runtime_error("line " + std::to_string(line) + ": \"" + s + "\" is not a number");
  }
}

// Two digits make a byte, in reading order: "0aff" gives 0x0A, 0xFF. The prefix put in front of
// each pair makes Number read it as hex.
Bytes HexBytes(const std::string& s, int line) {
  Bytes b;
  if (s.size() % 2) throw std::runtime_error("line " + std::to_string(line) + ": odd hex text");
  for (std::size_t i = 0; i < s.size(); i += 2)
    b.push_back(static_cast<std::uint8_t>(Number("0x" + s.substr(i, 2), line)));
  return b;
}

// Groups of numbers separated by ";" after the first `skip` words.
std::vector<std::vector<float>> Groups(const std::vector<std::string>& w, std::size_t skip, int line) {
  // Starts with one open group, so numbers before the first ";" have a place to go.
  std::vector<std::vector<float>> out(1);
  for (std::size_t i = skip; i < w.size(); ++i) {
    if (w[i] == ";") {
      out.emplace_back();
      continue;
    }
    out.back().push_back(Float(w[i], line));
  }
  // Drops the last group when a closing ";" or a line without numbers left it empty: "1 2 ; 3 4 ;"
  // gives two groups. An empty group in the middle stays and fails the caller's size check.
  if (out.back().empty()) out.pop_back();
  return out;
}

}  // namespace

// A curve field is a key count with its data slot 8 bytes on. Without keys the slot gets no data
// and stays null.
void SetCurve(Record& r, std::uint32_t at, std::uint32_t key_count, const Bytes& keys) {
  r.words[at] = key_count;
  if (key_count) r.data[at + 8] = keys;
}

// Count and slot are passed separately because they need not be neighbours, unlike those of a
// curve. A key is five floats, 20 bytes.
void SetEmissionKeys(Record& r, std::uint32_t count_at, std::uint32_t slot_at,
                     const std::vector<std::array<float, 5>>& keys) {
  r.words[count_at] = static_cast<std::uint32_t>(keys.size());
  Bytes b;
  for (const auto& k : keys)
    for (float f : k) PutF32(b, f);
  if (!keys.empty()) r.data[slot_at] = b;
}

void SetUvPattern(Record& r, std::uint32_t at, bool loop, const std::vector<std::array<float, 5>>& entries) {
  std::int32_t total = 0;
  Bytes b;
  for (const auto& e : entries) {
    // Durations are stored as whole numbers, so 2.9 becomes 2, and the total adds up the cut
    // values.
    const auto duration = static_cast<std::int32_t>(e[0]);
    total += duration;
    PutU32(b, static_cast<std::uint32_t>(duration));
    for (int i = 1; i < 5; ++i) PutF32(b, e[i]);
  }
  // Bit 0 is the loop flag and the upper half the entry count: three looping entries give
  // 0x00030001. The total duration follows in the next word, and the data slot comes at 8.
  r.words[at] = (loop ? 1u : 0u) | static_cast<std::uint32_t>(entries.size() & 0xFFFF) << 16;
  r.words[at + 4] = static_cast<std::uint32_t>(total);
  if (!entries.empty()) r.data[at + 8] = b;
}

Bytes WriteEffectData(const Effect& effect) { return Writer(effect).Run(); }

// Reads line by line with a stack of open records: "record" pushes, "end" pops, and other lines
// apply to the innermost open record, or to the effect itself when none is open.
Effect ParseEffectText(const std::string& text) {
  Effect e;
  // The pointers stay valid because only the innermost record gains children. Adding one may move
  // its earlier siblings, but those are closed and no longer on the stack.
  std::vector<Record*> open;
  bool root_seen = false;
  std::istringstream in(text);
  std::string raw;
  int line = 0;
  auto fail = [&](const std::string& what) { throw std::runtime_error("line " + std::to_string(line) + ": " + what); };
  while (std::getline(in, raw)) {
    ++line;
    const std::vector<std::string> w = Words(raw);
    if (w.empty()) continue;
    const std::string& k = w[0];
    // The count includes the keyword: need(3) asks for two values. It has to run before w[1] or
    // w[2] is read.
    auto need = [&](std::size_t n) {
      if (w.size() < n) fail("\"" + k + "\" needs " + std::to_string(n - 1) + " values");
    };
    if (k == "record") {
      need(2);
      Record r;
      r.type = Number(w[1], line);
      if (w.size() > 2) r.size = Number(w[2], line);
      if (open.empty()) {
        if (root_seen) fail("a second root record");
        root_seen = true;
        e.root = r;
        open.push_back(&e.root);
      } else {
        // The record is copied in while still empty, and the pointer to the copy goes on the
        // stack, so later lines fill the one in the tree.
        open.back()->children.push_back(r);
        open.push_back(&open.back()->children.back());
      }
      continue;
    }
    if (k == "end") {
      if (open.empty()) fail("\"end\" without a record");
      open.pop_back();
      continue;
    }
    // Header lines are accepted wherever no record is open, before the root as well as after its
    // end.
    if (open.empty()) {
      if (k == "names") {
        need(2);
        e.wide_names = w[1] == "16";
      } else if (k == "texture" || k == "model" || k == "spare" || k == "nested") {
        need(2);
        const int t = k == "texture" ? 0 : k == "model" ? 1 : k == "spare" ? 2 : 3;
        e.names[t].push_back(w[1]);
      } else if (k == "reference") {
        need(3);
        // The value is optional; without a third word the reference gets empty bytes.
        e.references.push_back({w[1], Number(w[2], line), w.size() > 3 ? HexBytes(w[3], line) : Bytes{}});
      } else if (k == "length") {
        need(2);
        e.length = Number(w[1], line);
      } else if (k == "scale") {
        need(2);
        e.base_scale = Float(w[1], line);
      } else if (k == "prewarm") {
        need(2);
        e.prewarm = static_cast<std::int32_t>(std::stol(w[1]));
      } else if (k == "sort") {
        need(3);
        e.element_sort = static_cast<std::uint8_t>(Number(w[1], line));
        e.draw_sort = static_cast<std::uint8_t>(Number(w[2], line));
      } else if (k == "stepped") {
        need(3);
        e.prewarm_stepped[0] = static_cast<std::uint8_t>(Number(w[1], line));
        e.prewarm_stepped[1] = static_cast<std::uint8_t>(Number(w[2], line));
      } else {
        fail("unknown header line \"" + k + "\"");
      }
      continue;
    }
    Record& r = *open.back();
    // A field offset, or the name of a field the node machinery knows for the record's type.
    auto at = [&](const std::string& word) -> std::uint32_t {
      std::uint16_t offset;
      FxFieldKind kind;
      if (FxFindRecordField(r.type, word.c_str(), &offset, &kind)) return offset;
      return Number(word, line);
    };
    if (k == "set") {
      // set FIELD VALUE...: a named field, its values as its kind takes them.
      need(3);
      std::uint16_t offset;
      FxFieldKind kind;
      if (!FxFindRecordField(r.type, w[1].c_str(), &offset, &kind))
        fail("\"" + w[1] + "\" is no field of type " + std::to_string(r.type));
      auto put_float = [&](std::uint32_t where, const std::string& v) {
        const float f = Float(v, line);
        std::uint32_t u;
        std::memcpy(&u, &f, 4);
        r.words[where] = u;
      };
      switch (kind) {
        case FxFieldKind::kByte: {
          // Bytes share a word with their neighbours: merge into it.
          const std::uint32_t word = offset & ~3u, shift = 8 * (offset & 3u);
          const std::uint32_t value = Number(w[2], line);
          if (value > 255) fail("a byte field takes 0 to 255");
          r.words[word] = (r.words[word] & ~(0xFFu << shift)) | value << shift;
          break;
        }
        case FxFieldKind::kWord: r.words[offset] = Number(w[2], line); break;
        // Negative values are allowed here: -1 is stored as 0xFFFFFFFF.
        case FxFieldKind::kInt: r.words[offset] = static_cast<std::uint32_t>(std::stol(w[2])); break;
        case FxFieldKind::kFloat: put_float(offset, w[2]); break;
        case FxFieldKind::kVec3:
          need(5);
          // The components take three words in a row, at the offset, 4 and 8 bytes on.
          for (int i = 0; i < 3; ++i) put_float(offset + 4 * i, w[2 + i]);
          break;
        default: fail("curves are set with \"curve\" or \"curve3\"");
      }
    } else if (k == "name") {
      need(3);
      r.names[Number(w[1], line)] = w[2];
    } else if (k == "word") {
      need(3);
      r.words[Number(w[1], line)] = Number(w[2], line);
    } else if (k == "float") {
      need(3);
      const float f = Float(w[2], line);
      std::uint32_t u;
      std::memcpy(&u, &f, 4);
      r.words[Number(w[1], line)] = u;
    } else if (k == "data") {
      need(3);
      r.data[Number(w[1], line)] = HexBytes(w[2], line);
    } else if (k == "curve" || k == "curve3") {
      // curve AT interp out in value time ; ...
      // curve3 AT ix iy iz ox oy oz nx ny nz vx vy vz time ; ...   (codes, out and in tangents, value)
      // curve3 AT interp vx vy vz time ; ...   (one code for all three, no tangents)
      need(2);
      Bytes keys;
      std::uint32_t n = 0;
      for (const auto& g : Groups(w, 2, line)) {
        // A scalar key is five words, 20 bytes: the code as an integer, then four floats in the
        // order of the text.
        if (k == "curve") {
          if (g.size() != 5) fail("a curve key takes 5 values");
          PutU32(keys, static_cast<std::uint32_t>(g[0]));
          for (std::size_t i = 1; i < g.size(); ++i) PutF32(keys, g[i]);
        } else if (g.size() == 13) {
          // A vector key is 13 words, 52 bytes: three codes as integers, then six tangents, the
          // value and the time as floats.
          for (std::size_t i = 0; i < 3; ++i) PutU32(keys, static_cast<std::uint32_t>(g[i]));
          for (std::size_t i = 3; i < g.size(); ++i) PutF32(keys, g[i]);
        } else if (g.size() == 5) {
          // The short form is widened to the same 13 words: "2 1 0 0 10" becomes the codes 2 2 2,
          // six zeros, the value 1 0 0 and the time 10.
          for (int i = 0; i < 3; ++i) PutU32(keys, static_cast<std::uint32_t>(g[0]));
          for (int i = 0; i < 6; ++i) PutF32(keys, 0.0f);
          for (std::size_t i = 1; i < 5; ++i) PutF32(keys, g[i]);
        } else {
          fail("a vector curve key takes 13 values, or 5");
        }
        ++n;
      }
      SetCurve(r, at(w[1]), n, keys);
    } else if (k == "emit") {
      // emit COUNT_AT SLOT_AT time count ; ...
      need(3);
      std::vector<std::array<float, 5>> keys;
      for (const auto& g : Groups(w, 3, line)) {
        if (g.size() != 2) fail("an emission key takes a time and a count");
        // The text gives the time first, the stored key has it last: "10 3" becomes 0 0 0 3 10.
        keys.push_back({0, 0, 0, g[1], g[0]});
      }
      SetEmissionKeys(r, Number(w[1], line), Number(w[2], line), keys);
    } else if (k == "uv") {
      // uv AT loop duration u v w h ; ...
      need(3);
      std::vector<std::array<float, 5>> entries;
      for (const auto& g : Groups(w, 3, line)) {
        if (g.size() != 5) fail("a UV pattern entry takes a duration and a rectangle");
        entries.push_back({g[0], g[1], g[2], g[3], g[4]});
      }
      SetUvPattern(r, Number(w[1], line), Number(w[2], line) != 0, entries);
    } else if (k == "ref") {
      need(3);
      r.references.push_back({w[1], Number(w[2], line), w.size() > 3 ? HexBytes(w[3], line) : Bytes{}});
    } else if (k == "entries") {
      need(2);
      r.array_count = Number(w[1], line);
    } else {
      fail("unknown record line \"" + k + "\"");
    }
  }
  // Checked only after the last line, since a missing "end" shows nowhere earlier.
  if (!open.empty()) throw std::runtime_error("a record is not ended");
  if (!root_seen) throw std::runtime_error("no root record");
  return e;
}

Bytes WriteModelData(const Model& model) {
  // The header keeps the mesh count in a single byte.
  if (model.meshes.size() > 255) throw std::runtime_error("more than 255 meshes");
  Bytes strings, indices, vertices, areas;
  std::map<std::string, std::uint32_t> names;
  // Equal names share one offset into the strings, and an empty name gives kFxNoModelName, so it
  // takes no room there.
  auto name = [&](const std::string& s) -> std::uint32_t {
    if (s.empty()) return kFxNoModelName;
    const auto f = names.find(s);
    if (f != names.end()) return f->second;
    const auto at = static_cast<std::uint32_t>(strings.size());
    strings.insert(strings.end(), s.begin(), s.end());
    strings.push_back(0);
    names[s] = at;
    return at;
  };
  std::vector<FxModelMesh> entries;
  for (const ModelMesh& m : model.meshes) {
    if (m.vertex_stride < kFxModelMinVertexStride || m.vertex_stride % 4)
      throw std::runtime_error("a model vertex takes at least 28 bytes, in whole words");
    if (m.indices.size() % 3) throw std::runtime_error("model indices are not whole triangles");
    // UVs fill bytes 28 to 35 of a vertex, so the copy below would run past a shorter one.
    if (!m.uvs.empty() && m.vertex_stride < 36) throw std::runtime_error("a model vertex with UVs takes 36 bytes");
    FxModelMesh e{};
    std::memcpy(e.colour, m.colour, 4);
    e.name[0] = name(m.names[0]);
    e.name[1] = name(m.names[1]);
    e.vertex_stride = m.vertex_stride;
    e.vertex_count = static_cast<std::uint32_t>(m.positions.size());
    PadTo(vertices, 4);
    e.vertex_offset = static_cast<std::uint32_t>(vertices.size());
    for (std::size_t v = 0; v < m.positions.size(); ++v) {
      // Starts zeroed, so a vertex without a normal or UV, and bytes beyond the known fields, hold
      // zeros.
      Bytes vertex(m.vertex_stride, 0);
      std::memcpy(vertex.data(), m.positions[v].data(), 12);
      // Bytes 12-15 are the vertex colour the mesh programs read: opaque white.
      std::memset(vertex.data() + 12, 0xFF, 4);
      if (v < m.normals.size()) std::memcpy(vertex.data() + 16, m.normals[v].data(), 12);
      if (v < m.uvs.size()) std::memcpy(vertex.data() + 28, m.uvs[v].data(), 8);
      vertices.insert(vertices.end(), vertex.begin(), vertex.end());
    }
    // Up to 65535 vertices the highest index is 65534 and two bytes do; beyond that each index
    // takes four. The entry has no field set for the width, so it follows from the vertex count.
    const std::uint32_t width = e.vertex_count <= 65535 ? 2 : 4;
    PadTo(indices, 4);
    e.index_offset = static_cast<std::uint32_t>(indices.size());
    e.index_count = static_cast<std::uint32_t>(m.indices.size());
    for (std::uint32_t i : m.indices) {
      // Has to come before the area loop, which uses the indices to look up positions.
      if (i >= e.vertex_count) throw std::runtime_error("a model index is not below the vertex count");
      // Low byte first, whatever the byte order of the machine.
      for (std::uint32_t b = 0; b < width; ++b) indices.push_back(static_cast<std::uint8_t>(i >> (8 * b)));
    }
    // The mesh's areas are running totals, one float for each triangle. A quad of size 2 has two
    // triangles of area 2 and stores 2 and 4; the last total is also the surface area.
    e.area_offset = static_cast<std::uint32_t>(areas.size());
    float total = 0.0f;
    for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3) {
      const auto& p0 = m.positions[m.indices[t]];
      const auto& p1 = m.positions[m.indices[t + 1]];
      const auto& p2 = m.positions[m.indices[t + 2]];
      const float ax = p1[0] - p0[0], ay = p1[1] - p0[1], az = p1[2] - p0[2];
      const float bx = p2[0] - p0[0], by = p2[1] - p0[1], bz = p2[2] - p0[2];
      const float cx = ay * bz - az * by, cy = az * bx - ax * bz, cz = ax * by - ay * bx;
      // The cross product of two edges is as long as the parallelogram they span, so half of it is
      // the triangle. A triangle with no area adds 0 and repeats the previous total.
      total += 0.5f * std::sqrt(cx * cx + cy * cy + cz * cz);
      PutF32(areas, total);
    }
    e.surface_area = total;
    entries.push_back(e);
  }
  // Room for the header, which is copied in last because it needs the section offsets.
  Bytes out(0x40, 0);
  auto place = [&](const Bytes& section) {
    // Header offsets count from the start of the file, while the offsets inside a mesh entry count
    // from the start of their section. The 4-byte start keeps words aligned in both.
    PadTo(out, 4);
    const auto at = static_cast<std::uint32_t>(out.size());
    out.insert(out.end(), section.begin(), section.end());
    return at;
  };
  Bytes table;
  for (const FxModelMesh& e : entries) PutBytes(table, &e, sizeof e);
  FxModelHeader h{};
  h.meshes = place(table);
  h.strings = place(strings);
  h.indices = place(indices);
  h.vertices = place(vertices);
  h.areas = place(areas);
  h.mesh_count = static_cast<std::uint8_t>(entries.size());
  PadTo(out, 4);
  std::memcpy(out.data(), &h, sizeof h);
  return out;
}

// Each line makes one mesh; the shape word decides how many values must follow, and a known shape
// with too few ends up as "unknown shape".
Model ParseModelText(const std::string& text) {
  // mesh TEX0 TEX1 COLOUR SHAPE ARGS: TEX "-" for none; COLOUR rrggbbaa;
  // shapes: "quad SIZE", "ring RADIUS WIDTH SEGMENTS", "disc RADIUS SEGMENTS",
  // "rock RADIUS BANDS" (a lumpy ball). A textured mesh (TEX0 named) gets UVs:
  // the flat shapes their x and y across the shape, the rock its longitude
  // and latitude.
  Model model;
  std::istringstream in(text);
  std::string raw;
  int line = 0;
  constexpr float kPi = 3.14159265f;
  while (std::getline(in, raw)) {
    ++line;
    const std::vector<std::string> w = Words(raw);
    if (w.empty()) continue;
    if (w[0] != "mesh" || w.size() < 6)
      throw std::runtime_error("line " + std::to_string(line) + ": expected \"mesh TEX0 TEX1 COLOUR SHAPE ...\"");
    ModelMesh m;
    m.names[0] = w[1] == "-" ? "" : w[1];
    m.names[1] = w[2] == "-" ? "" : w[2];
    const std::uint32_t rgba = Number("0x" + w[3], line);
    // The first two digits go to colour[0]: "ff8000ff" gives 255, 128, 0, 255.
    for (int i = 0; i < 4; ++i) m.colour[i] = static_cast<std::uint8_t>(rgba >> (24 - 8 * i));
    const std::string& shape = w[4];
    const bool textured = !m.names[0].empty();
    // WriteModelData refuses UVs in a stride under 36.
    if (textured) m.vertex_stride = 36;
    float extent = 1.0f;  // half the flat shape's width, for its UVs
    // Reads `extent` when called, so a shape has to set it before its first point. The left edge
    // gets u = 0 and the top edge v = 0, as v runs against y.
    auto add = [&](float x, float y) {
      m.positions.push_back({x, y, 0.0f});
      m.normals.push_back({0.0f, 0.0f, 1.0f});
      if (textured) m.uvs.push_back({0.5f + 0.5f * x / extent, 0.5f - 0.5f * y / extent});
    };
    if (shape == "quad") {
      const float s = Float(w[5], line) * 0.5f;
      extent = s;
      add(-s, -s), add(s, -s), add(s, s), add(-s, s);
      m.indices = {0, 1, 2, 0, 2, 3};
    } else if (shape == "disc" && w.size() >= 7) {
      const float r = Float(w[5], line);
      extent = r;
      const std::uint32_t n = Number(w[6], line);
      if (n < 3 || n > 4096) throw std::runtime_error("line " + std::to_string(line) + ": 3 to 4096 segments");
      add(0, 0);
      for (std::uint32_t i = 0; i < n; ++i) add(r * std::cos(2 * kPi * i / n), r * std::sin(2 * kPi * i / n));
      // A fan around point 0. The remainder closes it: with 3 segments the last triangle is 0, 3,
      // 1.
      for (std::uint32_t i = 0; i < n; ++i) m.indices.insert(m.indices.end(), {0, 1 + i, 1 + (i + 1) % n});
    } else if (shape == "ring" && w.size() >= 8) {
      const float r = Float(w[5], line), width = Float(w[6], line);
      extent = r + width;
      const std::uint32_t n = Number(w[7], line);
      if (n < 3 || n > 4096) throw std::runtime_error("line " + std::to_string(line) + ": 3 to 4096 segments");
      for (std::uint32_t i = 0; i < n; ++i) {
        const float c = std::cos(2 * kPi * i / n), s = std::sin(2 * kPi * i / n);
        // Inner and outer points alternate, so segment i owns the points 2i and 2i + 1.
        add(r * c, r * s);
        add((r + width) * c, (r + width) * s);
      }
      for (std::uint32_t i = 0; i < n; ++i) {
        // The next segment's pair wraps at the end: with 3 segments the last one has a = 4 and b =
        // 0, which joins it to the first.
        const std::uint32_t a = 2 * i, b = 2 * ((i + 1) % n);
        m.indices.insert(m.indices.end(), {a, a + 1, b + 1, a, b + 1, b});
      }
    } else if (shape == "rock" && w.size() >= 7) {
      // Bands of latitude from pole to pole, twice as many segments around;
      // the radius swells and dips with a fixed pattern so the light shows
      // facets. Normals are the sphere's.
      const float r = Float(w[5], line);
      const std::uint32_t bands = Number(w[6], line);
      if (bands < 2 || bands > 64) throw std::runtime_error("line " + std::to_string(line) + ": 2 to 64 bands");
      const std::uint32_t around = 2 * bands;
      for (std::uint32_t b = 0; b <= bands; ++b) {
        const float theta = kPi * b / bands;
        // Runs one step past a full turn: the last column repeats the first one's positions, up to
        // rounding, so that u can reach 1 there and not jump back to 0.
        for (std::uint32_t a = 0; a <= around; ++a) {
          const float phi = 2 * kPi * a / around;
          const float nx = std::sin(theta) * std::cos(phi), ny = std::cos(theta), nz = std::sin(theta) * std::sin(phi);
          // The two waves add at most 0.18 and 0.08, so the radius stays between 0.74 and 1.26 of
          // `r`.
          const float k = r * (1.0f + 0.18f * std::sin(3 * theta) * std::cos(2 * phi) + 0.08f * std::cos(5 * phi));
          m.positions.push_back({k * nx, k * ny, k * nz});
          m.normals.push_back({nx, ny, nz});
          if (textured) m.uvs.push_back({float(a) / around, float(b) / bands});
        }
      }
      for (std::uint32_t b = 0; b < bands; ++b)
        for (std::uint32_t a = 0; a < around; ++a) {
          // A row has around + 1 points, so q lies one row below p. With 2 bands, b = 1 and a = 3
          // give p = 8 and q = 13, and the triangles 8 13 9 and 9 13 14.
          const std::uint32_t p = b * (around + 1) + a, q = p + around + 1;
          m.indices.insert(m.indices.end(), {p, q, p + 1, p + 1, q, q + 1});
        }
    } else {
      throw std::runtime_error("line " + std::to_string(line) + ": unknown shape \"" + shape + "\"");
    }
    model.meshes.push_back(std::move(m));
  }
  return model;
}

namespace {
// Reads the whole file in binary, so its line ends arrive unchanged; Words drops a '\r' as white
// space.
std::string ReadSource(const GeneratorCall& call) {
  if (call.args.empty()) throw std::runtime_error("needs its source file");
  const std::string path = call.sourceDir + "/" + call.args[0];
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}
}  // namespace

void RegisterEffectDemoGenerators() {
  using Files = std::vector<std::pair<std::string, Bytes>>;
  RegisterDemoGenerator("effect-data", [](const std::string& name, const GeneratorCall& call) {
    try {
      return Files{{name, WriteEffectData(ParseEffectText(ReadSource(call)))}};
    } catch (const std::runtime_error& e) {
      // Puts the source file in front of the message, as the parsers know only line numbers.
      // Without arguments there is no file to name, and the output's name is used.
      throw std::runtime_error((call.args.empty() ? name : call.args[0]) + ": " + e.what());
    }
  });
  RegisterDemoGenerator("effect-model", [](const std::string& name, const GeneratorCall& call) {
    try {
      return Files{{name, WriteModelData(ParseModelText(ReadSource(call)))}};
    } catch (const std::runtime_error& e) {
      throw std::runtime_error((call.args.empty() ? name : call.args[0]) + ": " + e.what());
    }
  });
}

}  // namespace fx_tools
