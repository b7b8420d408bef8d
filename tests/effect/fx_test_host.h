/*
 * Replaces the table that FxServices() returns with static callbacks that find their host through
 * the user pointer. Acquires look a name up in the host's maps and lend the stored bytes, the heap
 * pair tracks its blocks in a set, and log entries are kept in call order. Effects, models and
 * textures must be added before the runtime asks for them, and a destroyed host leaves an empty
 * table behind.
 */
#pragma once
// A fake effect host for the runtime's tests: heap blocks counted, effect data
// and models served from copies by name, textures as made-up handles, and a
// log of every acquire and release.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "effect/fx_cache.h"
#include "effect/fx_services.h"
#include "lib/byte_writer.h"

namespace gfx {
class Texture;
}

class FxTestHost {
 public:
  FxTestHost() {
    instance_ = this;
    FxHostServices& s = FxServices();
    s = FxHostServices{};
    s.heap_alloc[0] = &Alloc;
    s.heap_free[0] = &Free;
    s.texture_acquire = &TextureAcquire;
    s.texture_release = &TextureRelease;
    s.effect_acquire = &EffectAcquire;
    s.effect_release = &EffectRelease;
    s.model_acquire = &ModelAcquire;
    s.model_release = &ModelRelease;
    s.user = this;
  }
  ~FxTestHost() {
    // The caches go first, while the callbacks are still installed, so that whatever they give
    // back reaches this host.
    FxCacheClear(FxCacheKind::Model);
    FxCacheClear(FxCacheKind::Effect);
    FxServices() = FxHostServices{};
    // Blocks that were never returned are freed silently here, so a leak shows only if the test
    // reads live_blocks() earlier.
    for (void* p : live_) std::free(p);
    instance_ = nullptr;
  }
  FxTestHost(const FxTestHost&) = delete;
  FxTestHost& operator=(const FxTestHost&) = delete;

  void AddEffect(const std::string& name, const Bytes& bytes) { effects_[name] = bytes; }
  void AddModel(const std::string& name, const Bytes& bytes) { models_[name] = bytes; }
  // The size is read before the name is inserted, so the first texture gets number 1 and handle
  // 64, the second 128.
  void AddTexture(const std::string& name) { textures_[name] = FakeTexture(textures_.size() + 1); }
  // Throws for a name that was never added.
  Bytes& Effect(const std::string& name) { return effects_.at(name); }

  static gfx::Texture* FakeTexture(std::size_t n) { return reinterpret_cast<gfx::Texture*>(n * 64); }

  std::size_t live_blocks() const { return live_.size(); }
  int failing_allocations = 0;   // this many allocations from now fail
  std::vector<std::string> log;  // "acquire texture X", "release model Y", ...
  int Count(const std::string& entry) const {
    int n = 0;
    for (const auto& e : log) n += e == entry;
    return n;
  }

 private:
  static FxTestHost& Self(void* user) { return *static_cast<FxTestHost*>(user); }
  static void* Alloc(std::uint32_t size, std::uint32_t alignment, void* user) {
    FxTestHost& h = Self(user);
    if (h.failing_allocations > 0) {
      --h.failing_allocations;
      return nullptr;
    }
    if (alignment < sizeof(void*)) alignment = sizeof(void*);
    // aligned_alloc wants a size that is a multiple of the alignment: 20 bytes at 16 become 32,
    // and 0 bytes become one alignment unit.
    const std::size_t rounded = (size + alignment - 1) / alignment * alignment;
    void* p = std::aligned_alloc(alignment, rounded ? rounded : alignment);
    h.live_.insert(p);
    return p;
  }
  static void Free(void* block, void* user) {
    FxTestHost& h = Self(user);
    // A pointer that is not in the set, such as one freed already, is ignored.
    if (h.live_.erase(block)) std::free(block);
  }
  static bool TextureAcquire(const char* name, std::uint8_t, gfx::Texture** texture, void** handle, void* user) {
    FxTestHost& h = Self(user);
    h.log.push_back(std::string("acquire texture ") + name);
    const auto f = h.textures_.find(name);
    if (f == h.textures_.end()) return false;
    *texture = f->second;
    *handle = &f->second;
    return true;
  }
  static void TextureRelease(gfx::Texture* texture, void*, void* user) {
    FxTestHost& h = Self(user);
    // The release brings only the handle, so the name is searched for; an unknown handle logs
    // nothing.
    for (const auto& [name, t] : h.textures_)
      if (t == texture) h.log.push_back("release texture " + name);
  }
  // The attempt is logged even when the name is unknown; the outputs then stay untouched. The data
  // lent is the map's own buffer, good until that entry changes.
  static bool Acquire(std::map<std::string, Bytes>& table, const char* what, const char* name, void** data,
                      std::uint32_t* size, std::uintptr_t* kept, FxTestHost& h) {
    h.log.push_back(std::string("acquire ") + what + " " + name);
    const auto f = table.find(name);
    if (f == table.end()) return false;
    *data = f->second.data();
    *size = static_cast<std::uint32_t>(f->second.size());
    *kept = 7;
    return true;
  }
  static bool EffectAcquire(const char* name, void** data, std::uint32_t* size, std::uintptr_t* kept, void* user) {
    return Acquire(Self(user).effects_, "effect", name, data, size, kept, Self(user));
  }
  static bool ModelAcquire(const char* name, void** data, std::uint32_t* size, std::uintptr_t* kept, void* user) {
    return Acquire(Self(user).models_, "model", name, data, size, kept, Self(user));
  }
  static void EffectRelease(const char* name, void*, std::uintptr_t, void* user) {
    Self(user).log.push_back(std::string("release effect ") + name);
  }
  static void ModelRelease(const char* name, void*, std::uintptr_t, void* user) {
    Self(user).log.push_back(std::string("release model ") + name);
  }

  static inline FxTestHost* instance_ = nullptr;
  std::set<void*> live_;
  std::map<std::string, Bytes> effects_, models_;
  std::map<std::string, gfx::Texture*> textures_;
};
