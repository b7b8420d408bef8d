#pragma once
// Writer of cat archives (layout in asset/cat_format.h): typed sections of numbered,
// optionally named files, with a name table section when any file carries a name.
#include <string>
#include <vector>

#include "lib/byte_writer.h"

class CatWriter {
 public:
  // Adds a file to the section of `type` (0-9, or 10 for an ignored section). An
  // empty data block is written with offset 0 (a file without data).
  void Add(int type, const std::string& name, const Bytes& data, const Bytes& extra = {});
  // The header rows in this order (types not listed follow in type order); file
  // numbers follow the row order.
  void SetRowOrder(const std::vector<int>& types) { rowOrder_ = types; }
  // Name-table strides; the name table is written when any file has a name.
  void SetNameTable(std::uint32_t nameStride, std::uint32_t extraStride) {
    nameStride_ = nameStride;
    extraStride_ = extraStride;
  }
  Bytes Build() const;

 private:
  struct File {
    std::string name;
    Bytes data;
    Bytes extra;
  };
  std::vector<File> sections_[11];
  std::vector<int> rowOrder_;
  std::uint32_t nameStride_ = 32;
  std::uint32_t extraStride_ = 0;
};
