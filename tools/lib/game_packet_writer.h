#pragma once
// The game packet of one frame as a member sends it: the 4-byte status header
// (phase, sub-state, two bytes of 255) and the payload of the current screen.
#include <cstdint>
#include <vector>

#include "lib/byte_writer.h"

Bytes WriteGamePacket(int phase, int sub_state, const Bytes& payload = {});
// A payload of `length` bytes whose byte i is (seed + i) & 0xFF, so that a
// reader can tell any byte's place.
Bytes PatternedPayload(std::size_t length, std::uint8_t seed);
