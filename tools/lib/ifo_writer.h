#pragma once
// Writer of add-on information files (layout in asset/ifo_format.h).
#include <string>
#include <vector>

#include "lib/byte_writer.h"

Bytes BuildIfo(const std::vector<std::string>& variables, const std::vector<std::string>& notices,
               std::uint32_t variableSize = 32, std::uint32_t noticeSize = 256);
