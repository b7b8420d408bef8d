/*
 * Writes a name table as a 16-byte header followed by the groups, each with its name, entry count
 * and entries. Names are stored in fields of one common width, so entries have a fixed size.
 */
#include "lib/fnm_writer.h"

#include "asset/fnm_format.h"

Bytes BuildFnm(const std::vector<FnmGroupDesc>& groups, std::uint32_t nameWidth, std::uint32_t extraWidth) {
  if (nameWidth == 0 || nameWidth > kFnmMaxNameWidth) throw std::runtime_error("name width must be 1..32");
  Bytes b;
  const FnmHeader h{static_cast<std::uint32_t>(groups.size()), 0, nameWidth, extraWidth};
  PutU32(b, h.groupCount);
  PutU32(b, h.reserved);
  PutU32(b, h.nameWidth);
  PutU32(b, h.extraWidth);
  for (const auto& g : groups) {
    PutFixedText(b, g.name, nameWidth, "group name");
    PutU32(b, static_cast<std::uint32_t>(g.entries.size()));
    for (const auto& e : g.entries) {
      const std::size_t start = b.size();
      for (const auto& k : e.subKey) PutFixedText(b, k, nameWidth, "sub-key");
      PutFixedText(b, e.fileName, nameWidth, "file name");
      PutFixedText(b, e.relativePath, kFnmPathWidth, "relative path");
      Bytes extra = e.extra;
      extra.resize(extraWidth, 0);
      PutBytes(b, extra.data(), extra.size());
      PutU32(b, e.flags);
      // Compares the bytes just written with the size the format header computes, so a field added
      // on one side only fails here.
      if (b.size() - start != FnmEntrySize(nameWidth, extraWidth)) throw std::logic_error("fnm entry size");
    }
  }
  return b;
}
