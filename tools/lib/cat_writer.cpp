/*
 * Collects files by section type and serialises them into one archive. Build settles the row
 * order, turns each non-empty section into a body, adds the name table as the last section when a
 * numbered file has a name, and then writes the header columns and the bodies. Offsets inside a
 * body count from the body's start, those in the header from the archive's start. Build leaves the
 * writer unchanged, so more files can be added and the archive built again.
 */
#include "lib/cat_writer.h"

#include <algorithm>

#include "asset/cat_format.h"

void CatWriter::Add(int type, const std::string& name, const Bytes& data, const Bytes& extra) {
  if (type < 0 || type > kCatIgnored) throw std::runtime_error("cat section type must be 0..10");
  sections_[type].push_back({name, data, extra});
}

namespace {
Bytes SectionBody(const std::vector<std::string>& names, const std::vector<const Bytes*>& data) {
  const std::uint32_t n = static_cast<std::uint32_t>(data.size());
  const bool named = std::any_of(names.begin(), names.end(), [](const std::string& s) { return !s.empty(); });
  Bytes b;
  PutU32(b, named ? kCatSectionHasNames : 0);
  PutU32(b, n);
  for (int i = 0; i < 3; ++i) PutU32(b, 0);
  const std::size_t columns = b.size();
  // The columns hold data offsets, sizes and, with names, name offsets: for n = 3 they begin at
  // bytes 20, 32 and 44. They are reserved before any data so that the offsets can be patched in
  // later.
  b.resize(columns + 4 * n * (named ? 3 : 2), 0);
  if (named) {
    for (std::uint32_t i = 0; i < n; ++i) {
      if (names[i].empty()) continue;
      PokeU32(b, columns + 4 * (2 * n + i), static_cast<std::uint32_t>(b.size()));
      PutBytes(b, names[i].c_str(), names[i].size() + 1);
    }
  }
  for (std::uint32_t i = 0; i < n; ++i) {
    PokeU32(b, columns + 4 * (n + i), static_cast<std::uint32_t>(data[i]->size()));
    if (data[i]->empty()) continue;
    PadTo(b, 16);
    PokeU32(b, columns + 4 * i, static_cast<std::uint32_t>(b.size()));
    PutBytes(b, data[i]->data(), data[i]->size());
  }
  PadTo(b, 16);
  return b;
}
}  // namespace

Bytes CatWriter::Build() const {
  std::vector<int> rows;
  // Repeated, out-of-range and empty types in the requested order are dropped.
  for (int t : rowOrder_)
    if (t >= 0 && t <= kCatIgnored && !sections_[t].empty() && std::find(rows.begin(), rows.end(), t) == rows.end())
      rows.push_back(t);
  for (int t = 0; t <= kCatIgnored; ++t)
    if (!sections_[t].empty() && std::find(rows.begin(), rows.end(), t) == rows.end()) rows.push_back(t);

  // Name table: one name per file of types 0-9, in file-number (row) order.
  std::vector<const File*> numbered;
  for (int t : rows)
    if (t != kCatIgnored)
      for (const auto& f : sections_[t]) numbered.push_back(&f);
  const bool anyName = std::any_of(numbered.begin(), numbered.end(), [](const File* f) { return !f->name.empty(); });

  std::vector<Bytes> bodies;
  std::vector<int> types = rows;
  for (int t : rows) {
    std::vector<std::string> names;
    std::vector<const Bytes*> data;
    for (const auto& f : sections_[t]) {
      names.push_back(f.name);
      data.push_back(&f.data);
    }
    bodies.push_back(SectionBody(names, data));
  }
  if (anyName) {
    Bytes table;
    PutU32(table, static_cast<std::uint32_t>(numbered.size()));
    PutU32(table, 0);
    PutU32(table, nameStride_);
    PutU32(table, extraStride_);
    for (const File* f : numbered) PutFixedText(table, f->name, nameStride_, "cat file name");
    for (const File* f : numbered) {
      Bytes e = f->extra;
      // Extra data is cut or zero-filled to the stride, whereas a name too long for its stride
      // throws.
      e.resize(extraStride_, 0);
      PutBytes(table, e.data(), e.size());
    }
    bodies.push_back(SectionBody({""}, {&table}));
    types.push_back(kCatNameTable);
  }

  const std::size_t n = types.size();
  Bytes out;
  PutU32(out, 0);
  PutU32(out, static_cast<std::uint32_t>(n));
  PutU32(out, 0);
  out.resize(CatHeaderSize(n), 0);
  PadTo(out, 16);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t offset = out.size();
    // With n = 2 the offset, size, type and count columns begin at bytes 12, 20, 28 and 36.
    PokeU32(out, 12 + 4 * i, static_cast<std::uint32_t>(offset));
    PokeU32(out, 12 + 4 * (n + i), static_cast<std::uint32_t>(bodies[i].size()));
    PokeU32(out, 12 + 4 * (2 * n + i), static_cast<std::uint32_t>(types[i]));
    // The name table is a single file that was never put into sections_, so its count is given
    // here.
    const std::uint32_t count = types[i] == kCatNameTable ? 1u : static_cast<std::uint32_t>(sections_[types[i]].size());
    PokeU32(out, 12 + 4 * (3 * n + i), count);
    PutBytes(out, bodies[i].data(), bodies[i].size());
  }
  return out;
}
