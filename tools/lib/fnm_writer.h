#pragma once
// Writer of ".fnm" name tables (layout in asset/fnm_format.h).
#include <string>
#include <vector>

#include "lib/byte_writer.h"

struct FnmEntryDesc {
  std::string subKey[3];
  std::string fileName;
  std::string relativePath;
  std::uint32_t flags = 0;
  Bytes extra;  // padded or cut to the table's extra width
};

struct FnmGroupDesc {
  std::string name;
  std::vector<FnmEntryDesc> entries;
};

Bytes BuildFnm(const std::vector<FnmGroupDesc>& groups, std::uint32_t nameWidth = 32, std::uint32_t extraWidth = 0);
