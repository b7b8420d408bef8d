#pragma once
// Every table of names stores 32-bit keys instead of strings.
#include <cstdint>

using NameKey = std::uint32_t;

// A null or empty name gives 0, which multi-key lookups treat as a wildcard.
NameKey NameHash(const char* name);
// CRC-32 table step seeded with the byte count and without final inversion,
// so the keys differ from the common CRC-32 of the same bytes.
NameKey NameHashBytes(const void* bytes, int n);
