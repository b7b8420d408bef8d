#pragma once
// Builds a save image in memory (layout in core/file_table.h): the 0x8000-byte header
// block with title, description and stamp, then the payload.
#include <array>
#include <string>

#include "lib/byte_writer.h"

Bytes BuildSaveImage(const std::string& title, const std::string& description, const Bytes& payload,
                     const std::array<int, 6>& dateTime);
