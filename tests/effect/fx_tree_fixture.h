/*
 * Turns described records into a running instance tree. The helpers place emission values at the
 * byte offsets given by the runtime's own field table, and the tree class writes the effect to
 * bytes, opens them in a parse context, resolves each reference list and then builds. Nested
 * effects have to be on the host before the build, because their names are resolved during it.
 */
#pragma once
// An instance tree built from written effect data over the fake host: the
// effect and the effects it nests served by name, the parse context walked
// and resolved, the tree built and stepped.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "effect/fx_data.h"
#include "effect/fx_parse.h"
#include "effect/fx_test_host.h"
#include "effect/fx_tree.h"
#include "effect/fx_tree_kinds.h"
#include "lib/fx_writer.h"

namespace fx_tree_fixture {

// Words hold raw 32-bit patterns, so the bits are copied, not converted: 1.0f is stored as
// 0x3F800000.
inline void SetFloat(fx_tools::Record& r, std::uint32_t at, float v) {
  std::uint32_t u;
  std::memcpy(&u, &v, 4);
  r.words[at] = u;
}

// The emission block of a record of any emitting type.
struct Emission {
  bool enable = true;
  std::int32_t life = 10, life_spread = 0;
  std::int32_t delay = 0, delay_spread = 0;
  std::uint32_t count = 1, burst = 2, bursts = 1, gap = 0, gap_spread = 0;
  float interval = 1.0f;
  bool interval_endless = false, key_endless = false, loop = false;
  std::vector<std::array<float, 5>> keys;  // key mode when not empty
  std::uint32_t key_loops = 1;
  std::uint32_t fixed_seed = 0;  // 0: the counter's seed
};

inline fx_tools::Record Node(std::uint32_t type, const Emission& m) {
  fx_tools::Record r;
  r.type = type;
  // The type must be one that has emission fields, since the result is dereferenced at once.
  const FxEmissionFields& f = *FxFindEmissionFields(type);
  // Flags share words with their neighbours: build the bytes, then the words.
  std::map<std::uint32_t, std::uint8_t> bytes;
  // Offset 0 in the table means that the type has no such field.
  if (f.enable) bytes[f.enable] = m.enable;
  if (f.element_loop) bytes[f.element_loop] = m.loop;
  bytes[f.interval_endless] = m.interval_endless;
  bytes[f.key_endless] = m.key_endless;
  // Byte offset 0x0D lands in word 0x0C at bits 8 to 15; or-ing keeps the flags that share the
  // word.
  for (const auto& [at, v] : bytes) r.words[at & ~3u] |= std::uint32_t(v) << (8 * (at & 3));
  r.words[f.delay] = static_cast<std::uint32_t>(m.delay);
  r.words[f.delay + 4] = static_cast<std::uint32_t>(m.delay_spread);
  r.words[f.life] = static_cast<std::uint32_t>(m.life);
  r.words[f.life + 4] = static_cast<std::uint32_t>(m.life_spread);
  r.words[f.count] = m.count;
  r.words[f.burst_length] = m.burst;
  r.words[f.burst_count] = m.bursts;
  r.words[f.gap] = m.gap;
  r.words[f.gap + 4] = m.gap_spread;
  r.words[f.key_loops] = m.key_loops;
  SetFloat(r, f.interval, m.interval);
  if (!m.keys.empty()) {
    r.words[f.key_mode] = 1;
    fx_tools::SetEmissionKeys(r, f.key_count, f.key_table, m.keys);
  }
  r.words[f.link_modes] = 1;
  r.words[f.link_modes + 4] = 1;
  r.words[f.link_modes + 8] = 1;
  if (m.fixed_seed) {
    r.words[f.fixed_seed_flag] = 1;
    r.words[f.fixed_seed] = m.fixed_seed;
  }
  return r;
}

inline fx_tools::Record Nested(const std::string& name, bool draw = true) {
  fx_tools::Record r;
  r.type = 17;
  r.size = 80;
  r.names[48] = name;
  r.words[72] = draw ? 1 : 0;
  return r;
}

inline fx_tools::Record Type5(std::uint32_t lifetime, bool endless = false) {
  fx_tools::Record r;
  r.type = 5;
  r.size = 520;
  r.words[136] = 1u | (endless ? 1u << 8 : 0u);
  r.words[152] = lifetime;
  return r;
}

class Tree {
 public:
  ~Tree() { Close(); }

  void AddNested(const std::string& name, const fx_tools::Effect& e) {
    host.AddEffect(name, fx_tools::WriteEffectData(e));
  }

  bool Build(const fx_tools::Effect& e, bool threaded = false) {
    Close();
    blob_ = fx_tools::WriteEffectData(e);
    FxOpenEffectData(&context, blob_.data(), blob_.size(), "top");
    if (!FxIsOpen(&context)) return false;
    // Set before resolving and building, so a tree that is refused later still gets closed. Until
    // then its context stays readable.
    open_ = true;
    while (FxNextReferenceList(&context) > 0) FxResolveDataReferences(&context);
    return FxBuildInstanceTree(threaded, &context);
  }
  void Close() {
    // Safe to repeat: Build calls this first and the destructor calls it last, while the host and
    // the bytes still exist.
    if (!open_) return;
    FxReleaseDataReferences(&context);
    FxCloseEffectData(&context);
    open_ = false;
  }
  FxTreeRoot* root() { return FxTreeOf(&context); }
  // A step of 1.0 adds 10000 to the root's elapsed time. The returned array is the member, so the
  // next call overwrites it.
  const std::uint32_t* Update(float step, const float* placement = nullptr) {
    FxUpdateRecord r{step, 1.0f, placement, nullptr, nullptr, nullptr, nullptr};
    FxUpdateInstanceTree(results, r, &context);
    return results;
  }
  bool Finished() { return FxInstanceTreeFinished(&context); }
  // The node object of top-level entry i.
  template <typename T>
  T* Node(std::uint32_t i) {
    // The cast is unchecked: T has to match the record's type. Fetch the pointer again after each
    // Build.
    return static_cast<T*>(root()->nodes->entries[i].node);
  }

  FxTestHost host;
  FxParseContext context{};
  std::uint32_t results[7] = {};

 private:
  Bytes blob_;
  bool open_ = false;
};

}  // namespace fx_tree_fixture
