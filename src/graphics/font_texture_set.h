#pragma once
// TEMPORARY bridge until the texture sets land in graphics/ctexture: the font's
// glyph pages and button icons as a numbered list of device textures made from a
// texture pack (12-byte header: data offset, count, total size; then `count`
// image offsets relative to the data offset; each image a file the device's
// image reader knows). Same method names as the texture sets, so the switch is
// a change of type.
#include <cstdint>
#include <memory>
#include <vector>

#include "system/csystem.h"

class FontTextureSet {
 public:
  FontTextureSet() = default;
  ~FontTextureSet();
  FontTextureSet(const FontTextureSet&) = delete;
  FontTextureSet& operator=(const FontTextureSet&) = delete;

  // Number of textures made; -1 for a pack that does not hold. The set keeps
  // no pointer into the pack.
  int LoadInMemory(const void* pack, std::uint32_t size, const char* name);
  // `count` entries that hold no texture, to be pointed at textures that live
  // elsewhere with SetEntrySource.
  void Allocate(int count);
  void SetEntrySource(DeviceTexture* texture, int index);
  void Release();
  int GetCount() const { return static_cast<int>(entries_.size()); }
  // Null when out of range or when the entry has no device texture.
  DeviceTexture* GetTexture(int index) const;
  bool loaded() const { return !entries_.empty(); }

 private:
  struct Entry {
    std::unique_ptr<DeviceTexture> own;
    DeviceTexture* source = nullptr;
  };
  std::vector<Entry> entries_;
};
