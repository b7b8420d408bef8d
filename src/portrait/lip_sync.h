#pragma once
// A voice line's ".env" envelope and its binding to a speaking portrait.
//
// An envelope is a 44-byte header laid out like a canonical WAVE header, of
// which only the byte rate (offset 28) and the data size (offset 40) are read,
// followed by one byte per sample: the byte / 255 is the loudness, its low two
// bits the mouth shape (0, 1, 2; 3 counts as 2).
#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kLipSyncHeaderSize = 44;
inline constexpr std::size_t kLipSyncByteRateOffset = 28;
inline constexpr std::size_t kLipSyncDataSizeOffset = 40;

struct LipSyncBinding {
  float gain;
  std::int32_t byteRate;
  std::int32_t startProgress;
  std::int32_t dataSize;
  const std::uint8_t* data;  // the envelope bytes (the header skipped)
};

// True when `size` bytes at `data` hold a usable envelope: a whole header, a
// byte rate above 0 and envelope bytes that lie within the `size` bytes. A
// refusal is logged with `name`.
bool LipSyncEnvelopeUsable(const void* data, std::size_t size, const char* name);

// Fills the binding from envelope data already found usable: gain 0.6, start
// progress 0. A null `envData` empties the binding.
void BindLipSyncData(LipSyncBinding* binding, const void* envData);

// The envelope byte `ms` milliseconds into the line; the last byte for times
// past the end and the first for negative ones (0 for an empty binding).
std::uint8_t LipSyncEnvelopeByte(const LipSyncBinding& binding, std::int32_t ms);
