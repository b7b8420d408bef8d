#pragma once
// The field map's bounds ("mapbin" of a field pack): "map-bounds <min x>
// <min z> <max x> <max z> <zoom scale>" writes the five little-endian floats.
#include "hud/field_map.h"
#include "lib/byte_writer.h"

namespace tools {
Bytes WriteMapBin(const MapBinRecord& record);
}  // namespace tools

void RegisterMapBinGenerator();
