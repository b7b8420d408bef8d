/*
 * Checks envelope data, binds it to a portrait and samples it by time. LipSyncEnvelopeUsable has
 * to pass before BindLipSyncData, which is given no size and reads the header unchecked.
 * LipSyncEnvelopeByte then relies on the bound byte rate and size to stay inside the data. The
 * binding only points into the caller's buffer, so that buffer must outlive it.
 */
#include "portrait/lip_sync.h"

#include <cstring>

#include "base/log.h"

namespace {
std::uint32_t ReadLe32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
}  // namespace

bool LipSyncEnvelopeUsable(const void* data, std::size_t size, const char* name) {
  const char* shown = name ? name : "?";
  if (!data || size < kLipSyncHeaderSize) {
    LOG_ERROR("portrait", "lip-sync data %s: %zu bytes hold no envelope header", shown, size);
    return false;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  const std::uint32_t rate = ReadLe32(bytes + kLipSyncByteRateOffset);
  const std::uint32_t count = ReadLe32(bytes + kLipSyncDataSizeOffset);
  // Both are kept as signed 32-bit values by the binding.
  if (rate == 0 || rate > 0x7FFFFFFFu) {
    LOG_ERROR("portrait", "lip-sync data %s: byte rate %u", shown, rate);
    return false;
  }
  // The header check above keeps this subtraction from wrapping. A 1000-byte file has room for 956
  // envelope bytes; a count of 0 passes, and sampling then gives 0.
  if (count > 0x7FFFFFFFu || count > size - kLipSyncHeaderSize) {
    LOG_ERROR("portrait", "lip-sync data %s: %u envelope bytes in a file of %zu", shown, count, size);
    return false;
  }
  return true;
}

void BindLipSyncData(LipSyncBinding* binding, const void* envData) {
  if (!binding) return;
  if (!envData) {
    *binding = LipSyncBinding{};
    return;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(envData);
  binding->gain = 0.6f;
  binding->byteRate = static_cast<std::int32_t>(ReadLe32(bytes + kLipSyncByteRateOffset));
  binding->startProgress = 0;
  binding->dataSize = static_cast<std::int32_t>(ReadLe32(bytes + kLipSyncDataSizeOffset));
  binding->data = bytes + kLipSyncHeaderSize;
}

std::uint8_t LipSyncEnvelopeByte(const LipSyncBinding& b, std::int32_t ms) {
  if (!b.data || b.dataSize <= 0 || b.byteRate <= 0) return 0;
  // Widened: time x rate overflows 32 bits for long lines at high rates.
  std::int64_t i = static_cast<std::int64_t>(ms) * b.byteRate / 1000;
  // At a byte rate of 50, 1990 ms gives 99500 / 1000 = index 99; a 60-byte envelope holds that at
  // 59.
  if (i < 0) i = 0;
  if (i >= b.dataSize) i = b.dataSize - 1;
  return b.data[i];
}
