/*
 * Lets tests run handler programs on elements without the real runtime. FxFakeBlob turns a record
 * into prepared effect data, and FxFakeCore::Create, which must come first, measures the element
 * stream and builds the birth, update and apply programs from it. After that an element is born,
 * updated once per frame and applied; the phases share its bytes in the stream, so what birth
 * stores there is what the later programs find. The contexts are returned by value for the tests
 * to inspect, but they point back into the core.
 */
#pragma once
// A stand-in for the effect runtime core in the node machinery's tests: it
// owns one node's relocated effect data, its programs carved from a work area,
// its element streams and the parent transform the elements hang from, and
// steps elements through birth, update and apply with fixed seeds and frame
// times.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "effect/fx_build_context.h"
#include "effect/fx_data.h"
#include "effect/machinery/fx_program.h"
#include "effect/machinery/fx_tex_layers.h"
#include "effect/nodes/fx_kind_a.h"
#include "lib/fx_writer.h"

// An effect whose root is `root`; false when the writer or the open refuses it.
inline bool FxFakeBlob(std::vector<std::uint8_t>* out, const fx_tools::Record& root, std::uint8_t euler = 0) {
  fx_tools::Effect e;
  e.root = root;
  e.prewarm_stepped[0] = euler;
  const Bytes b = fx_tools::WriteEffectData(e);
  out->assign(b.begin(), b.end());
  // Prepares the bytes in place, so out has to hold the finished copy before this call.
  return FxPrepareEffectData(out->data(), out->size(), "test");
}

inline void FxSetFloat(fx_tools::Record& r, std::uint32_t at, float v) {
  // Copies the bits of the float unchanged. Words are keyed by byte offset, which is why the
  // vector helper below steps by 4.
  std::uint32_t u;
  std::memcpy(&u, &v, 4);
  r.words[at] = u;
}
inline void FxSetVec3(fx_tools::Record& r, std::uint32_t at, float x, float y, float z) {
  FxSetFloat(r, at, x);
  FxSetFloat(r, at + 4, y);
  FxSetFloat(r, at + 8, z);
}

struct FxFakeElement {
  // In ticks of 1/10000 second, the scale Update uses, so the default life is one second.
  std::int32_t time[2] = {10000, 0};  // life, age
  float position[3] = {0, 0, 0};
  FxKindAParentBlock block{};
};

// Owns the memory behind all the raw pointers it hands out. Element indices must stay below the
// capacity given to Create, as the accessors do not check them.
class FxFakeCore {
 public:
  // Builds the programs of the record at `record` (a blob offset; the root
  // when 0) with `capacity` elements. False when the build fails.
  bool Create(std::vector<std::uint8_t> blob, std::uint32_t capacity = 4, std::uint32_t seed = 1,
              const FxKindChannels& kind = kFxKindAChannels, std::uint32_t record = 0) {
    // Has to be settled before the next lines, which take addresses inside it.
    blob_ = std::move(blob);
    record_ = blob_.data() + (record ? record : FxEffectRootOffset(blob_.data(), blob_.size()));
    const std::uint8_t euler = blob_[0x4E] == 1;
    cursor_ = FxMakeInstallCursor(blob_.data(), record_, euler, blob_[0x4F] == 1);
    element_bytes_ = FxChannelsElementBytes(kind, cursor_);
    // Counting and installing use the same kind and cursor, so the space reserved fits the
    // handlers that are put in it.
    FxChannelsCountHandlers(counts_, kind, cursor_);
    std::size_t need = 0;
    for (std::uint32_t c : counts_) need += FxProgramBytes(c);
    // Allocated as 64-bit words for alignment and rounded up: a need of 20 bytes gives three
    // words. The build context is still told the exact need.
    work_.reset(new std::uint64_t[need / 8 + 1]);
    build_.first = {reinterpret_cast<std::uint8_t*>(work_.get()), need};
    if (!FxInstanceWorkAlloc(programs_, &build_, counts_)) return false;
    FxChannelsInstallHandlers(programs_, kind, cursor_);
    // Rounded up to whole words plus a spare one: four elements of 12 bytes take 48 bytes and get
    // seven words. The spare word keeps the storage non-empty even when an element needs no bytes.
    streams_.assign((std::size_t(element_bytes_) * capacity + 7) / 8 + 1, 0);
    elements_.assign(capacity, FxFakeElement{});
    random_.Seed(seed);
    frame_.instance_scale = 1.0f;
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(frame_.camera, identity, sizeof identity);
    return true;
  }

  std::uint8_t* Stream(std::uint32_t i) {
    return reinterpret_cast<std::uint8_t*>(streams_.data()) + std::size_t(i) * element_bytes_;
  }
  float StreamFloat(std::uint32_t i, std::uint32_t at) {
    float f;
    // Copied bytewise, so the offset need not be aligned for a float.
    std::memcpy(&f, Stream(i) + at, 4);
    return f;
  }

  // Birth of element i with life `life_ticks`.
  FxBirthContext Birth(std::uint32_t i, std::int32_t life_ticks = 10000) {
    FxFakeElement& e = elements_[i];
    e.time[0] = life_ticks;
    // Age returns to zero, so an element slot can be born again.
    e.time[1] = 0;
    FxBirthContext c{};
    c.head = Head(i);
    c.random = &random_;
    c.parent_translate = parent_translate;
    c.parent_rotation = parent_rotation;
    c.parent_scale = parent_scale;
    c.emission_direction[0] = c.emission_direction[1] = c.emission_direction[2] = 1.0f;
    c.model = model;
    c.model_list = model_list.empty() ? nullptr : model_list.data();
    c.model_count = static_cast<std::uint32_t>(model_list.size());
    // Counts births across all elements, whichever slot they go to.
    c.spawn_index = spawn_index++;
    FxRunBirthProgram(programs_[kFxBirthProgram], &c);
    // The programs advance the cursor in the context head; the final value of each phase is kept
    // so that tests can compare them.
    birth_cursor = c.head.cursor;
    return c;
  }

  // One frame of `t` seconds for element i: the age advances first, the
  // program then reads it.
  FxElementContext Update(std::uint32_t i, float t) {
    FxFakeElement& e = elements_[i];
    FxElementContext c{};
    c.head = Head(i);
    c.random = &random_;
    frame_.frame_time = t;
    frame_.stopped = std::fabs(t) < 0.000001f;
    c.frame = &frame_;
    // Read before the age advances, so it is true on the first frame after birth, and stays true
    // while frames add no ticks.
    c.start = e.time[1] <= 0;
    // Truncated to whole ticks: 0.25 s adds 2500, while a frame shorter than 1/10000 s adds
    // nothing.
    e.time[1] += static_cast<std::int32_t>(t * 10000.0f);
    c.frame_time = t;
    c.element_time = e.time;
    // Not clamped: an age of 15000 in a life of 10000 gives 1.5.
    c.normalised_age = static_cast<float>(e.time[1]) / static_cast<float>(e.time[0]);
    c.camera = frame_.camera;
    c.identity_rotation = kFxZeroRotation;
    c.parent_translate = parent_translate;
    c.parent_rotation = parent_rotation;
    c.parent_scale = parent_scale;
    c.parent_basis = parent_basis;
    c.rotation_angles = kFxZeroVec3;
    for (float& s : c.instance_scale) s = frame_.instance_scale;
    c.alpha = 1.0f;
    // The colour is set up before the program, whose handlers may change it, and the parent's
    // colour comes in only afterwards, in the finish step.
    FxKindAStartColour(&c);
    FxRunUpdateProgram(programs_[kFxUpdateProgram], &c);
    std::memcpy(e.position, c.element_position, sizeof e.position);
    FxKindAFinishUpdate(&e.block, c, parent_colour);
    update_cursor = c.head.cursor;
    return c;
  }

  FxApplyContext Apply(std::uint32_t i) {
    FxApplyContext c{};
    c.head = Head(i);
    const float instance[3] = {frame_.instance_scale, frame_.instance_scale, frame_.instance_scale};
    // Kept in a member because the returned context points at it; a local array would be gone by
    // then.
    std::memcpy(instance_scale_, instance, sizeof instance);
    c.instance_scale = instance_scale_;
    c.identity_rotation = kFxZeroRotation;
    c.parent_translate = parent_translate;
    c.parent_rotation = parent_rotation;
    c.parent_scale = parent_scale;
    c.parent_basis = parent_basis;
    c.alpha = 1.0f;
    c.one = 1.0f;
    // Prepares the texture layers before any apply handler runs.
    FxResetTexLayers(&c);
    FxRunApplyProgram(programs_[kFxApplyProgram], &c);
    apply_cursor = c.head.cursor;
    return c;
  }

  FxFrameParams& frame() { return frame_; }
  FxFakeElement& element(std::uint32_t i) { return elements_[i]; }
  std::uint32_t element_bytes() const { return element_bytes_; }
  const std::uint32_t* counts() const { return counts_; }
  FxHandlerProgram* const* programs() const { return programs_; }
  const std::uint8_t* record() const { return record_; }
  const std::vector<std::uint8_t>& blob() const { return blob_; }

  // The parent the elements hang from; tests move it between frames.
  float parent_translate[3] = {0, 0, 0};
  float parent_rotation[4] = {0, 0, 0, 0};
  float parent_scale[3] = {1, 1, 1};
  // Held separately from parent_rotation, and nothing here derives one from the other, so a test
  // that turns the parent has to set both.
  float parent_basis[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  float parent_colour[4] = {1, 1, 1, 1};
  const void* model = nullptr;
  std::vector<const void*> model_list;
  std::uint32_t spawn_index = 0;
  std::uint32_t birth_cursor = 0, update_cursor = 0, apply_cursor = 0;

 private:
  FxContextHead Head(std::uint32_t i) {
    // Starts with a zeroed cursor and fresh modifiers in every phase, so birth, update and apply
    // walk the element's stream from the same place.
    FxContextHead h{};
    h.stream = Stream(i);
    h.blob = blob_.data();
    h.record = record_;
    h.modifiers = FxModifierCursorAt(blob_.data(), record_);
    // The element index serves as the seed, so an element gets the same one in all three phases.
    h.variance_seed = i;
    return h;
  }

  std::vector<std::uint8_t> blob_;
  const std::uint8_t* record_ = nullptr;
  FxInstallCursor cursor_{};
  std::uint32_t element_bytes_ = 0;
  std::uint32_t counts_[3] = {0, 0, 0};
  // Point into work_, which therefore has to live as long as they are used.
  FxHandlerProgram* programs_[3] = {nullptr, nullptr, nullptr};
  std::unique_ptr<std::uint64_t[]> work_;
  FxBuildContext build_;
  std::vector<std::uint64_t> streams_;
  std::vector<FxFakeElement> elements_;
  FxRandom random_{};
  FxFrameParams frame_{};
  float instance_scale_[3] = {1, 1, 1};
};
