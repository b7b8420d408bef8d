#pragma once
// Texture sets: numbered entries, each one device texture with its sampler
// settings, or a pointer at an entry of another set. Sets are filled from a
// texture pack in memory, created as render targets, or allocated empty and
// pointed at textures that live elsewhere. A set is used on the thread that
// owns the object it is a member of.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/heap.h"
#include "system/csystem.h"

// Texture pack (little-endian): the header, then `count` image offsets relative
// to `data_offset`; image i runs from its offset to the next one (the last to
// `total_size`). Each image is a file of a format the image reader knows.
struct TexturePackHeader {
  std::uint32_t data_offset;
  std::uint32_t count;
  std::uint32_t total_size;
};
static_assert(sizeof(TexturePackHeader) == 12);

struct TexturePackImage {
  const std::uint8_t* data;
  std::uint32_t size;
};

// Checks the header, the offset table and every image range against the pack's
// size. False, with the reason in `error`, for a pack that does not hold.
bool ParseTexturePack(const void* pack, std::size_t size, std::vector<TexturePackImage>* images, std::string* error);

struct TextureEntry {
  DeviceTexture texture;
  // What binding this entry binds: the entry's own texture, another set's
  // entry, or null.
  DeviceTexture* source;
};

// Sampler indices (address: 0 WRAP, 1 MIRROR, 2 CLAMP; filter: 0 NONE, 1 POINT, 2 LINEAR).
inline constexpr std::uint8_t kAddressWrap = 0, kAddressMirror = 1, kAddressClamp = 2;
inline constexpr std::uint8_t kFilterNone = 0, kFilterPoint = 1, kFilterLinear = 2;

class CTexture {
 public:
  static constexpr int kStateEmpty = 0;
  static constexpr int kStateFilled = 3;

  CTexture() = default;
  ~CTexture();
  CTexture(const CTexture&) = delete;
  CTexture& operator=(const CTexture&) = delete;

  // Empty set whose entries are rebuilt after a device reset.
  void Init();
  void Release();
  void ReleaseEntries();
  int GetCount() const;

  // Filling operations answer -1 unless the set is empty. The pack must stay
  // in memory while the set holds its textures (they are rebuilt from it after
  // a device reset); `size` is the pack's length in bytes.
  int LoadInMemory(const void* pack, std::uint32_t size, const char* name);
  int LoadInMemoryCopy(const void* pack, std::uint32_t size, const char* name);
  int CreateRenderTargets(int width, int height, const char* name, bool no_alpha, int format_index, int count,
                          int ignored = 0);
  int Allocate(const char* name, int count);

  int CopyEntry(const CTexture* other, int source_index, int target_index);
  int SetEntrySource(DeviceTexture* texture, int index);
  DeviceTexture* GetTexture(int index) const;
  int GetEntryWidth(int index) const;
  int GetEntryHeight(int index) const;

  void SetAddressU(int index, int value);
  void SetAddressV(int index, int value);
  void SetMagFilter(int index, int value);
  void SetMinFilter(int index, int value);

  // Capture of the frame drawn so far into a render-target entry.
  int SetAsRenderTarget(int index);
  int ClearRenderTarget(int index, int = 0, int = 0, int = 0, int = 0);

  const char* name() const { return name_; }
  int state() const { return state_; }
  int format_index() const { return format_index_; }
  bool owns_copy() const { return owns_copy_ != 0; }
  bool recover() const { return recover_ != 0; }

  static TextureEntry* AllocEntries(CTexture* set, int n);

 private:
  DeviceTexture* Source(int index) const;

  TextureEntry* entries_ = nullptr;
  MemAllocInfo image_copy_;
  char name_[64] = {};
  std::int32_t count_ = 0;
  std::int32_t format_index_ = -1;
  std::int32_t owns_copy_ = 0;
  std::int32_t state_ = kStateEmpty;
  std::int32_t saved_target_restored_ = 0;
  std::uint8_t recover_ = 0;
};

std::uint32_t GetTextureWidth(const DeviceTexture* t);
std::uint32_t GetTextureHeight(const DeviceTexture* t);
