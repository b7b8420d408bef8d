/*
 * Builds a numbered list of device textures from a pack in memory and hands them out by index.
 * Loading and allocating both drop the old list first. An entry pointed at a borrowed source hands
 * that out in place of its own texture, and releasing frees only textures the set made itself.
 */
#include "graphics/font_texture_set.h"

#include <cstring>

#include "core/log.h"
#include "graphics/render_state_cache.h"

namespace {
std::uint32_t Le32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}
}  // namespace

FontTextureSet::~FontTextureSet() { Release(); }

int FontTextureSet::LoadInMemory(const void* pack, std::uint32_t size, const char* name) {
  Release();
  const auto* p = static_cast<const std::uint8_t*>(pack);
  if (!p || size < 12) {
    LOG_ERROR("font", "texture pack [%s] shorter than its header", name ? name : "");
    return -1;
  }
  const std::uint32_t data_offset = Le32(p), count = Le32(p + 4), total = Le32(p + 8);
  // Dividing the space after the header keeps the count test from overflowing: a 40-byte pack can
  // hold at most 7 offsets.
  if (count == 0 || count > (size - 12) / 4 || data_offset > size || total > size - data_offset) {
    LOG_ERROR("font", "texture pack [%s] of %u bytes has a bad header (count %u, data %u+%u)", name ? name : "",
              size, count, data_offset, total);
    return -1;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t begin = Le32(p + 12 + 4 * i);
    // An image ends where the next begins, the last at the total: offsets 0 and 100 with total 250
    // give 0..100 and 100..250.
    const std::uint32_t end = i + 1 < count ? Le32(p + 16 + 4 * i) : total;
    if (begin > end || end > total) {
      LOG_ERROR("font", "texture pack [%s]: image %u spans %u..%u outside 0..%u", name ? name : "", i, begin, end,
                total);
      Release();
      return -1;
    }
    auto entry = std::make_unique<DeviceTexture>();
    // A failed image still gets its entry, so later images keep their numbers and the returned
    // count includes it.
    if (!CreateTextureFromMemory(entry.get(), p + data_offset + begin, end - begin))
      LOG_ERROR("font", "texture pack [%s]: image %u not made", name ? name : "", i);
    entries_.push_back({std::move(entry), nullptr});
  }
  return GetCount();
}

void FontTextureSet::Allocate(int count) {
  Release();
  for (int i = 0; i < count; ++i) entries_.push_back({std::make_unique<DeviceTexture>(), nullptr});
}

void FontTextureSet::SetEntrySource(DeviceTexture* texture, int index) {
  if (index >= 0 && index < GetCount()) entries_[static_cast<std::size_t>(index)].source = texture;
}

void FontTextureSet::Release() {
  for (auto& e : entries_) {
    // The bound-texture cache must not keep pointing at an entry that is about to be freed.
    if (GetBoundTexture(0) == e.own.get()) InvalidateShaderCaches();
    if (e.own->texture) ReleaseDeviceTexture(e.own.get());
  }
  entries_.clear();
}

DeviceTexture* FontTextureSet::GetTexture(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  const Entry& e = entries_[static_cast<std::size_t>(index)];
  if (e.source) return e.source;
  return e.own->texture ? e.own.get() : nullptr;
}
