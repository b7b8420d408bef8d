/*
 * Fills numbered texture sets from a pack in memory, as render targets or as blank entries, and
 * answers which texture an entry currently stands for. The filling calls need an empty set and
 * publish the count and the filled state last; releasing makes the set empty again. Lookups,
 * sampler setters and the frame capture go through Source, so on a redirected entry they act on
 * the texture pointed at, not on the entry's own. With recovery switched on by Init, each entry's
 * own texture is registered with the recover manager from fill to release.
 */
#include "graphics/ctexture.h"

#include <cstdio>
#include <cstring>

#include "base/log.h"
#include "graphics/cshader_bank.h"
#include "graphics/draw2d.h"
#include "graphics/render_state_cache.h"
#include "system/chardware.h"
#include "system/cvsync.h"

namespace {

// Built from single bytes, so the pack needs no alignment. The top byte is widened to unsigned
// first, because shifting a value of 128 or more by 24 would overflow an int.
std::uint32_t Le32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

void SetSamplers(DeviceTexture& t, std::uint8_t address, std::uint8_t mip) {
  t.address_u = t.address_v = address;
  t.mag_filter = t.min_filter = kFilterLinear;
  t.mip_filter = mip;
}

// Linear mip filtering needs more than one level, so this is asked after the texture has been
// made; a missing texture gets NONE.
std::uint8_t MipFilterFor(const DeviceTexture& t) {
  return t.texture && t.texture->levels() > 1 ? kFilterLinear : kFilterNone;
}

void CopyName(char (&dst)[64], const char* name) { std::snprintf(dst, sizeof dst, "%s", name ? name : ""); }

}  // namespace

// The images returned are pointers into the pack, not copies. With a data offset of 20, offsets 0
// and 100 and a total of 250, image 0 is 100 bytes at pack + 20 and image 1 is 150 bytes at pack +
// 120.
bool ParseTexturePack(const void* pack, std::size_t size, std::vector<TexturePackImage>* images, std::string* error) {
  images->clear();
  const auto* p = static_cast<const std::uint8_t*>(pack);
  if (!p || size < sizeof(TexturePackHeader)) {
    *error = "pack shorter than its header";
    return false;
  }
  const std::uint32_t data_offset = Le32(p), count = Le32(p + 4), total = Le32(p + 8);
  // Counts above the signed range are refused as negative, since the sets keep their count in an
  // int.
  if (count == 0 || count > 0x7FFFFFFF) {
    *error = "image count " + std::to_string(static_cast<std::int32_t>(count)) + " is not positive";
    return false;
  }
  // Dividing the room left avoids the overflow that count * 4 could have in 32 bits. A 20-byte
  // pack has room for two offsets.
  if (count > (size - sizeof(TexturePackHeader)) / 4) {
    *error = "offset table of " + std::to_string(count) + " images runs past the pack";
    return false;
  }
  // The offset is tested first so that the subtraction cannot wrap.
  if (data_offset > size || total > size - data_offset) {
    *error = "image data (offset " + std::to_string(data_offset) + ", size " + std::to_string(total) +
             ") runs past the pack of " + std::to_string(size) + " bytes";
    return false;
  }
  images->reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t begin = Le32(p + 12 + 4 * i);
    // The last image has no following offset, so the total closes it. Equal neighbours give an
    // image of zero bytes, which passes here.
    const std::uint32_t end = i + 1 < count ? Le32(p + 16 + 4 * i) : total;
    if (begin > end || end > total) {
      *error = "image " + std::to_string(i) + " spans " + std::to_string(begin) + ".." + std::to_string(end) +
               ", outside 0.." + std::to_string(total);
      images->clear();
      return false;
    }
    images->push_back({p + data_offset + begin, end - begin});
  }
  return true;
}

CTexture::~CTexture() { Release(); }

// The flag is set after Release, so entries filled without recovery are not taken out of a manager
// they were never added to.
void CTexture::Init() {
  Release();
  recover_ = 1;
}

// The name and the recovery flag survive, so a refilled set is registered for recovery as before.
void CTexture::Release() {
  ReleaseEntries();
  entries_ = nullptr;
  count_ = 0;
  format_index_ = -1;
  owns_copy_ = 0;
}

void CTexture::ReleaseEntries() {
  if (entries_) {
    for (int i = 0; i < count_; ++i) {
      // The manager was given the address inside the array, so it must drop it before the array is
      // deleted.
      if (recover_) CRecoverResourceManager::Instance().Remove(&entries_[i].texture);
      ReleaseDeviceTexture(&entries_[i].texture);
    }
    delete[] entries_;
    // The array is gone: nothing may reach it through the count any more.
    entries_ = nullptr;
    count_ = 0;
  }
  // The copied pack goes after the textures, because they are rebuilt from it as long as they are
  // registered.
  if (!image_copy_.empty()) CMemory::MemFree(&image_copy_);
  state_ = kStateEmpty;
}

int CTexture::GetCount() const { return entries_ ? count_ : 0; }

// Sets the array but not the count. Source refuses indices at or above the count, so the entries
// stay out of reach until the filling call publishes it.
TextureEntry* CTexture::AllocEntries(CTexture* set, int n) {
  auto* entries = new TextureEntry[static_cast<std::size_t>(n)];
  for (int i = 0; i < n; ++i) {
    entries[i].texture = DeviceTexture{};
    SetSamplers(entries[i].texture, kAddressClamp, kFilterNone);
    entries[i].source = nullptr;
  }
  set->entries_ = entries;
  return entries;
}

int CTexture::LoadInMemory(const void* pack, std::uint32_t size, const char* name) {
  if (state_ != kStateEmpty) return -1;
  std::vector<TexturePackImage> images;
  std::string error;
  if (!ParseTexturePack(pack, size, &images, &error)) {
    LOG_ERROR("ctexture", "texture pack [%s] refused: %s", name ? name : "", error.c_str());
    return -1;
  }
  CopyName(name_, name);
  LOG_DEBUG("ctexture", "CTexture::LoadInMemory\t[%s]", name_);
  const int n = static_cast<int>(images.size());
  AllocEntries(this, n);
  for (int i = 0; i < n; ++i) {
    TextureEntry& e = entries_[i];
    if (recover_) CRecoverResourceManager::Instance().Add(&e.texture);
    // A failed image is logged and keeps its entry, so the images after it keep their pack
    // numbers.
    if (!CreateTextureFromMemory(&e.texture, images[i].data, images[i].size))
      LOG_ERROR("ctexture", "texture pack [%s]: image %d could not be made a texture", name_, i);
    SetSamplers(e.texture, kAddressWrap, MipFilterFor(e.texture));
    e.source = &e.texture;
  }
  count_ = n;
  owns_copy_ = 0;
  state_ = kStateFilled;
  return n;
}

int CTexture::LoadInMemoryCopy(const void* pack, std::uint32_t size, const char* name) {
  if (state_ != kStateEmpty) return -1;
  if (!image_copy_.empty()) CMemory::MemFree(&image_copy_);
  // The allocator takes a signed size, hence the upper limit.
  if (!pack || size == 0 || size > 0x7FFFFFFF ||
      !CMemory::MemAlloc(&image_copy_, static_cast<std::int32_t>(size), 5, 16, 0, 0, "CTexture")) {
    LOG_ERROR("ctexture", "texture pack [%s] of %u bytes: no memory for its copy", name ? name : "", size);
    return -1;
  }
  std::memcpy(image_copy_.address, pack, size);
  // Loading from the copy makes the image pointers lie in it, so the caller may free its own pack
  // afterwards.
  const int n = LoadInMemory(image_copy_.address, size, name);
  if (n < 0) {
    CMemory::MemFree(&image_copy_);
    return -1;
  }
  // Set after the load, which itself writes 0 here.
  owns_copy_ = 1;
  return n;
}

// Success answers 1, not the number of targets. no_alpha overrides format_index with format 1, and
// that is the format remembered.
int CTexture::CreateRenderTargets(int width, int height, const char*, bool no_alpha, int format_index, int count, int) {
  if (state_ != kStateEmpty || count <= 0) return -1;
  AllocEntries(this, count);
  const int format = no_alpha ? 1 : format_index;
  for (int i = 0; i < count; ++i) {
    TextureEntry& e = entries_[i];
    if (recover_) CRecoverResourceManager::Instance().Add(&e.texture);
    if (!CreateRenderTargetTexture(&e.texture, width, height, format))
      LOG_ERROR("ctexture", "render target %d (%dx%d, format %d) could not be made", i, width, height, format);
    SetSamplers(e.texture, kAddressWrap, MipFilterFor(e.texture));
    e.source = &e.texture;
  }
  count_ = count;
  format_index_ = format;
  owns_copy_ = 1;
  state_ = kStateFilled;
  return 1;
}

// The entries start with a null source, so GetTexture answers null until CopyEntry or
// SetEntrySource points them somewhere.
int CTexture::Allocate(const char*, int count) {
  if (state_ != kStateEmpty || count <= 0) return -1;
  AllocEntries(this, count);
  if (recover_)
    for (int i = 0; i < count; ++i) CRecoverResourceManager::Instance().Add(&entries_[i].texture);
  count_ = count;
  owns_copy_ = 0;
  state_ = kStateFilled;
  return 1;
}

// Takes what the other entry points at now, so chains collapse: copying an entry that itself
// points into a third set stores the third set's texture. Only the pointer is kept, so its owner
// must outlive the use. A bad source index stores null and still answers 1.
int CTexture::CopyEntry(const CTexture* other, int source_index, int target_index) {
  if (!entries_ || count_ == 0 || !other) return -1;
  if (target_index < 0 || target_index >= count_) return -1;
  entries_[target_index].source = other->GetTexture(source_index);
  return 1;
}

int CTexture::SetEntrySource(DeviceTexture* texture, int index) {
  if (!entries_ || count_ == 0 || !texture) return -1;
  if (index < 0 || index >= count_) return -1;
  entries_[index].source = texture;
  return 1;
}

DeviceTexture* CTexture::Source(int index) const {
  if (!entries_ || index < 0 || index >= count_) return nullptr;
  return entries_[index].source;
}

DeviceTexture* CTexture::GetTexture(int index) const { return Source(index); }

std::uint32_t GetTextureWidth(const DeviceTexture* t) { return t && t->texture ? t->texture->width() : 0; }
std::uint32_t GetTextureHeight(const DeviceTexture* t) { return t && t->texture ? t->texture->height() : 0; }

int CTexture::GetEntryWidth(int index) const { return static_cast<int>(GetTextureWidth(Source(index))); }
int CTexture::GetEntryHeight(int index) const { return static_cast<int>(GetTextureHeight(Source(index))); }

void CTexture::SetAddressU(int index, int value) {
  if (DeviceTexture* t = Source(index)) t->address_u = static_cast<std::uint8_t>(value);
}
void CTexture::SetAddressV(int index, int value) {
  if (DeviceTexture* t = Source(index)) t->address_v = static_cast<std::uint8_t>(value);
}
void CTexture::SetMagFilter(int index, int value) {
  if (DeviceTexture* t = Source(index)) t->mag_filter = static_cast<std::uint8_t>(value);
}
void CTexture::SetMinFilter(int index, int value) {
  if (DeviceTexture* t = Source(index)) t->min_filter = static_cast<std::uint8_t>(value);
}

int CTexture::SetAsRenderTarget(int index) {
  DeviceTexture* t = Source(index);
  gfx::Device* dev = GetRenderDevice();
  // Without a render-target surface there is nothing to draw into: the current
  // target stays and the capture is refused.
  if (!t || !t->surface || !dev) return -1;
  // Remembered before the flag is cleared, since ClearRenderTarget uses it to decide whether to
  // switch back.
  saved_target_restored_ = IsTargetRestored() ? 1 : 0;
  ClearTargetRestored();
  dev->SetRenderTarget(0, t->surface);
  dev->SetDepthStencilSurface(nullptr);
  // The targets were changed on the device directly, so cached state may no longer match it.
  InvalidateRenderStateCache();
  return 1;
}

// Overwrites the entry with the game target's picture, drawn as one rectangle under shader variant
// 3; the caller's variant is put back afterwards. The frame target returns only if it was current
// before the capture, otherwise the entry stays bound.
int CTexture::ClearRenderTarget(int index, int, int, int, int) {
  if (index < 0 || index >= GetCount()) return -1;
  if (SetAsRenderTarget(index) < 0) return -1;
  const int variant = GetShaderVariant();
  SetShaderVariant(3);
  SetAlphaTest(0.0f);
  SetTextureCached(GetGameTargetTexture(), 0);
  Set2DDrawState(kBlend2DTextured);
  DrawRect2DUV(nullptr, 0.0f);
  SetShaderVariant(variant);
  if (saved_target_restored_) RestoreFrameTarget(GetTargetRestoredDepth());
  return 1;
}
