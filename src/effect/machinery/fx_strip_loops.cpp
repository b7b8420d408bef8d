/*
 * Writes the live strips of a node into the pass's vertex buffer and appends one draw request for
 * all of them. Survey counts strips and points, Fits checks the room, and only then does Start
 * record the offset. Each strip then sets up its parent and strip-level state and runs its points
 * through the element program and a vertex writer, and Command closes the draw. A joint angle
 * above zero selects the segmented path, otherwise the plain one.
 */
#include "effect/machinery/fx_strip_loops.h"

#include <cstring>

#include "effect/machinery/fx_apply_loop.h"
#include "effect/machinery/fx_record.h"
#include "effect/machinery/fx_tex_layers.h"

namespace {

// Record fields of the strip records the loops read.
constexpr std::uint32_t kOrderKey = 440, kAlphaRatio = 444, kColourRatio = 448, kJointAngle = 536, kAlphaMode = 580;

// Spawned only selects the parent handling in Parent; the rest is the same for both.
template <bool Spawned>
class StripLoop {
 public:
  StripLoop(FxDrawPass* pass, FxDrawNode* node) : pass_(pass), node_(node) {}

  // Counts the strips and their points; false when there is nothing to draw
  // or nowhere to draw it.
  bool Survey() {
    // Requiring a free command here is what lets Command write without a check of its own.
    if (!pass_->vertices || !pass_->commands || pass_->commands >= pass_->commands_end) return false;
    if (!node_->record || !node_->slots || !node_->elements || !node_->live || !node_->strips) return false;
    stride_ = node_->material.vertex_stride;
    std::uint32_t k = 0;
    for (std::int32_t s = 0; s < node_->slots_in_use && std::uint32_t(s) < node_->slot_capacity; ++s) {
      const std::uint32_t n = node_->slots[s].live;
      // k stays at or below live_count, so the subtraction cannot wrap.
      if (n > node_->live_count - k) return false;  // a run past the live array: the update pass is broken
      k += n;
      // A lone point spans no segment, but its index has already been counted in k.
      if (n < 2) continue;
      strips_ += 1;
      points_ += n;
    }
    return strips_ > 0;
  }

  bool Fits(std::uint64_t vertices) const { return std::uint64_t(pass_->used) + vertices * stride_ <= pass_->capacity; }

  static void Plain(FxDrawPass* pass, FxDrawNode* node) {
    StripLoop l(pass, node);
    if (!l.Survey() || !node->builder || !node->strips->head || !node->strips->head_alt) return;
    // Two vertices per point plus two joining vertices between neighbours: 3 strips with 10 points
    // in all need 24.
    if (!l.Fits(2 * l.points_ + 2 * (l.strips_ - 1))) return;
    l.Start();
    std::uint32_t drawn = 0;
    l.ForStrips([&](std::int32_t s, const std::int32_t* run, std::uint32_t n) {
      std::uint8_t* out = pass->vertices + pass->used;
      const std::uint8_t* begin = out;
      l.StripStart(s);
      // strip_t runs from 0 to 1 along the strip: 5 points step by 0.25. The inner test keeps the
      // divisor at 1 or more.
      const float step = 1.0f / float(n - 1 > 1 ? n - 1 : 1);
      float t = 0.0f;
      for (std::uint32_t i = 0; i < n; ++i) {
        if (i > 0) {
          l.ResetPoint();
          t += step;
        }
        l.a_.c.strip_t = i == 0 ? 0.0f : t;
        l.Element(run[i]);
        // Every strip but the first gets a head vertex, and every strip but the last a head_alt,
        // joining them all into one run. Both use the context of the point just evaluated, so they
        // must follow Element.
        if (i == 0 && drawn > 0) out = node->strips->head(&l.a_.c, out, l.stride_);
        out = node->builder(&l.a_.c, out, l.stride_);
        l.a_.c.head.modifiers = l.a_.modifiers;
      }
      drawn += 1;
      // drawn can reach strips_ because ForStrips skips the same short runs as Survey.
      if (drawn < l.strips_) out = node->strips->head_alt(&l.a_.c, out, l.stride_);
      pass->used += static_cast<std::uint32_t>(out - begin);
    });
    l.Command();
  }

  static void Segmented(FxDrawPass* pass, FxDrawNode* node) {
    StripLoop l(pass, node);
    if (!l.Survey() || !node->strips->segment || !node->strips->finish || l.stride_ > kFxStripMaxStride) return;
    // Every segment may gain its most inserted pairs: check that worst case,
    // not the points alone, so no write can pass the capacity.
    if (!l.Fits(FxStripWorstCase(l.strips_, l.points_, l.points_ - l.strips_))) return;
    const float joint = FxRecF32(node->record, kJointAngle) * kFxDegToRad;
    // The slots are packed by the actual stride, so the stride limit tested above is what keeps
    // them inside this buffer.
    alignas(16) std::uint8_t window_bytes[kFxStripWindowSlots * kFxStripMaxStride] = {};
    std::uint8_t* window[kFxStripWindowSlots];
    for (int i = 0; i < kFxStripWindowSlots; ++i) window[i] = window_bytes + std::size_t(i) * l.stride_;
    // Outlives the strip loop: it stays null until a first point has been built, so the first
    // strip gets no join.
    const std::uint8_t* last = nullptr;
    bool first_point = true;
    l.Start();
    l.ForStrips([&](std::int32_t s, const std::int32_t* run, std::uint32_t n) {
      std::uint8_t* out = pass->vertices + pass->used;
      std::uint8_t* const begin = out;
      std::uint8_t* cursor = window[0];
      if (last) {
        // The trailing join: the previous strip's last minus-edge vertex again.
        std::memcpy(out, last + l.stride_, l.stride_);
        out += l.stride_;
      }
      l.StripStart(s);
      const float step = 1.0f / float(n - 1 > 1 ? n - 1 : 1);
      float t = 0.0f;
      for (std::uint32_t i = 0; i < n; ++i) {
        l.a_.c.strip_t = t;
        l.Element(run[i]);
        // first_point is true once per draw, whereas i restarts with each strip.
        last = node->strips->segment(&l.a_.c, joint, &cursor, &out, window, i, l.stride_, first_point);
        first_point = false;
        l.a_.c.head.modifiers = l.a_.modifiers;
        // Resetting after the point leaves what StripStart set up in force for the strip's first
        // point.
        l.ResetPoint();
        t += step;
      }
      // finish still moves out, so used may only be advanced after it.
      node->strips->finish(joint, last, &out, window, node->strips->textures, l.stride_);
      pass->used += static_cast<std::uint32_t>(out - begin);
    });
    l.Command();
  }

 private:
  // Calls f(slot, run of live indices, point count) for every strip in slot order.
  template <typename F>
  void ForStrips(F&& f) {
    std::uint32_t k = 0;
    for (std::int32_t s = 0; s < node_->slots_in_use && std::uint32_t(s) < node_->slot_capacity; ++s) {
      const std::uint32_t n = node_->slots[s].live;
      if (n >= 2) f(s, node_->live + k, n);
      // Skipped slots must advance k too: live counts 3, 1, 4 put the drawn runs at 0 and 4.
      k += n;
    }
  }

  void Start() {
    start_ = pass_->used;
    a_.Start(pass_, node_);
  }

  // What every point after a strip's first starts from.
  void ResetPoint() { a_.ResetTransform(); }

  void StripStart(std::int32_t s) {
    // The strip program runs last, on top of the parent values and the reset texture layers.
    Parent(node_->slots[s]);
    FxResetTexLayers(&a_.c);
    const FxStripSlot* strip = std::uint32_t(s) < node_->strips->slot_count ? &node_->strips->slots[s] : nullptr;
    // Channels without stream bytes (fixed flips, composers) run on a strip
    // whose stream is empty.
    if (strip) {
      a_.c.head.stream = strip->stream;
      a_.c.head.cursor = 0;
      a_.c.head.modifiers = a_.modifiers;
      // Seeding with the slot number gives a strip the same variance on each draw while it keeps
      // its slot.
      a_.c.head.variance_seed = std::uint32_t(s);
      FxRunApplyProgram(node_->strips->programs[kFxApplyProgram], &a_.c);
    }
  }

  void Parent(const FxParentSlot& slot) {
    a_.Parent<Spawned>(pass_, node_, slot, {kColourRatio, kAlphaRatio, kAlphaMode});
  }

  void Element(std::int32_t i) { a_.RunElement(node_, i); }

  void Command() {
    FxDrawRequest& r = *pass_->commands++;
    r.kind = kFxRequestUnmerged;
    // The record is identified by its offset from the start of the blob.
    r.word = static_cast<std::uint32_t>(node_->record - node_->blob);
    r.payload = &node_->material;
    r.word2 = pass_->command_word;
    r.sort_key = FxRecF32(node_->record, kOrderKey);
    r.offset = start_;
    // Bytes written since Start become vertices: 960 bytes at a stride of 32 are 30.
    r.vertex_count = stride_ ? (pass_->used - start_) / stride_ : 0;
  }

  FxDrawPass* pass_;
  FxDrawNode* node_;
  FxApplyLoopContext a_;
  std::uint32_t stride_ = 0;
  std::uint32_t start_ = 0;
  std::uint64_t strips_ = 0;
  std::uint64_t points_ = 0;
};

}  // namespace

std::uint64_t FxStripWorstCase(std::uint64_t strips, std::uint64_t points, std::uint64_t segments) {
  // Two strips of 5 points have 8 segments: 20 + 1584 + 2 = 1606 vertices. The test on strips
  // stops the unsigned strips - 1 from wrapping at zero.
  return 2 * points + 198 * segments + (strips ? 2 * (strips - 1) : 0);
}

void FxElementLoopESpawnPlain(FxDrawPass* p, FxDrawNode* n) { StripLoop<true>::Plain(p, n); }
void FxElementLoopEBuildPlain(FxDrawPass* p, FxDrawNode* n) { StripLoop<false>::Plain(p, n); }
void FxElementLoopESpawnSegmented(FxDrawPass* p, FxDrawNode* n) { StripLoop<true>::Segmented(p, n); }
void FxElementLoopEBuildSegmented(FxDrawPass* p, FxDrawNode* n) { StripLoop<false>::Segmented(p, n); }

namespace {
// A zero or negative angle, or a missing record, falls back to the plain loop.
bool Segmented(const FxDrawNode* node) { return node && node->record && FxRecF32(node->record, kJointAngle) > 0.0f; }
}  // namespace

FxElementLoop FxSelectSpawnElementLoopE(const FxDrawNode* node, std::uint8_t) {
  return Segmented(node) ? &FxElementLoopESpawnSegmented : &FxElementLoopESpawnPlain;
}
FxElementLoop FxSelectBuildElementLoopE(const FxDrawNode* node, std::uint8_t) {
  return Segmented(node) ? &FxElementLoopEBuildSegmented : &FxElementLoopEBuildPlain;
}
