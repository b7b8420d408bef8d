#include "effect/machinery/fx_strip_loops.h"

#include <cstring>

#include "effect/machinery/fx_record.h"
#include "effect/machinery/fx_tex_layers.h"

namespace {

// Record fields of the strip records the loops read.
constexpr std::uint32_t kOrderKey = 440, kAlphaRatio = 444, kColourRatio = 448, kJointAngle = 536, kAlphaMode = 580;

const FxParentTransformBlock kIdentityParent = {{1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}};
const float kWhite[4] = {1, 1, 1, 1};

template <bool Spawned>
class StripLoop {
 public:
  StripLoop(FxDrawPass* pass, FxDrawNode* node) : pass_(pass), node_(node) {}

  // Counts the strips and their points; false when there is nothing to draw
  // or nowhere to draw it.
  bool Survey() {
    if (!pass_->vertices || !pass_->commands || pass_->commands >= pass_->commands_end) return false;
    if (!node_->record || !node_->slots || !node_->elements || !node_->live || !node_->strips) return false;
    stride_ = node_->material.vertex_stride;
    std::uint32_t k = 0;
    for (std::int32_t s = 0; s < node_->slots_in_use && std::uint32_t(s) < node_->slot_capacity; ++s) {
      const std::uint32_t n = node_->slots[s].live;
      if (n > node_->live_count - k) return false;  // a run past the live array: the update pass is broken
      k += n;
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
    if (!l.Fits(2 * l.points_ + 2 * (l.strips_ - 1))) return;
    l.Start();
    std::uint32_t drawn = 0;
    l.ForStrips([&](std::int32_t s, const std::int32_t* run, std::uint32_t n) {
      std::uint8_t* out = pass->vertices + pass->used;
      const std::uint8_t* begin = out;
      l.StripStart(s);
      const float step = 1.0f / float(n - 1 > 1 ? n - 1 : 1);
      float t = 0.0f;
      for (std::uint32_t i = 0; i < n; ++i) {
        if (i > 0) {
          l.ResetPoint();
          t += step;
        }
        l.c_.strip_t = i == 0 ? 0.0f : t;
        l.Element(run[i]);
        if (i == 0 && drawn > 0) out = node->strips->head(&l.c_, out, l.stride_);
        out = node->builder(&l.c_, out, l.stride_);
        l.c_.head.modifiers = l.modifiers_;
      }
      drawn += 1;
      if (drawn < l.strips_) out = node->strips->head_alt(&l.c_, out, l.stride_);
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
    alignas(16) std::uint8_t window_bytes[kFxStripWindowSlots * kFxStripMaxStride] = {};
    std::uint8_t* window[kFxStripWindowSlots];
    for (int i = 0; i < kFxStripWindowSlots; ++i) window[i] = window_bytes + std::size_t(i) * l.stride_;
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
        l.c_.strip_t = t;
        l.Element(run[i]);
        last = node->strips->segment(&l.c_, joint, &cursor, &out, window, i, l.stride_, first_point);
        first_point = false;
        l.c_.head.modifiers = l.modifiers_;
        l.ResetPoint();
        t += step;
      }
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
      k += n;
    }
  }

  void Start() {
    start_ = pass_->used;
    c_ = FxApplyContext{};
    c_.head.blob = node_->blob;
    c_.head.record = node_->record;
    modifiers_ = FxModifierCursorAt(node_->blob, node_->record);
    c_.draw_pass = pass_;
    c_.instance_scale = pass_->instance_scale;
    c_.identity_rotation = kFxZeroRotation;
    std::memcpy(c_.reference_point, pass_->reference_point, sizeof c_.reference_point);
    c_.alpha = 1.0f;
  }

  // What every point after a strip's first starts from.
  void ResetPoint() {
    for (int i = 0; i < 3; ++i) c_.rotation[i] = c_.scale[i] = c_.inherited_scale[i] = 0.0f;
    c_.alpha = 1.0f;
  }

  void StripStart(std::int32_t s) {
    Parent(node_->slots[s]);
    FxResetTexLayers(&c_);
    const FxStripSlot* strip = std::uint32_t(s) < node_->strips->slot_count ? &node_->strips->slots[s] : nullptr;
    // Channels without stream bytes (fixed flips, composers) run on a strip
    // whose stream is empty.
    if (strip) {
      c_.head.stream = strip->stream;
      c_.head.cursor = 0;
      c_.head.modifiers = modifiers_;
      c_.head.variance_seed = std::uint32_t(s);
      FxRunApplyProgram(node_->strips->programs[kFxApplyProgram], &c_);
    }
  }

  void Parent(const FxParentSlot& slot) {
    const FxParentTransformBlock* t = &kIdentityParent;
    const float* colour = kWhite;
    if (slot.parent) {
      if (Spawned) {
        const auto* block = static_cast<const FxParentColourBlock*>(slot.parent);
        t = &block->transform;
        colour = block->colour;
      } else {
        t = static_cast<const FxParentTransformBlock*>(slot.parent);
      }
    }
    const float kc = FxRecF32(node_->record, kColourRatio);
    const float ka = FxRecF32(node_->record, kAlphaRatio);
    c_.blend_k = 1.0f - kc;
    for (int i = 0; i < 3; ++i) c_.blend_offset[i] = colour[i] * kc;
    c_.one = 1.0f;
    if (FxRecU32(node_->record, kAlphaMode) == 1) {
      c_.alpha_multiplier = colour[3] * ka;
      c_.alpha_addend = 0.0f;
    } else {
      c_.alpha_multiplier = 1.0f - ka;
      c_.alpha_addend = colour[3] * ka;
    }
    c_.parent_translate = t->translate;
    c_.parent_rotation = t->rotation;
    c_.parent_scale = t->scale;
    const FxParentBasisFn basis = node_->parent_basis ? node_->parent_basis : &FxParentBasisOwn;
    c_.parent_basis = basis(scratch_, pass_->instance_scale[0], t->scale, t->rotation, t->basis);
  }

  void Element(std::int32_t i) {
    const FxElementRecord& e = node_->elements[i];
    c_.head.stream = e.stream;
    c_.head.cursor = 0;
    c_.head.modifiers = modifiers_;
    c_.head.variance_seed = std::uint32_t(i);
    std::memcpy(c_.element_position, e.position, sizeof c_.element_position);
    if (e.stream) FxRunApplyProgram(node_->programs[kFxApplyProgram], &c_);
  }

  void Command() {
    FxDrawRequest& r = *pass_->commands++;
    r.kind = kFxRequestUnmerged;
    r.word = static_cast<std::uint32_t>(node_->record - node_->blob);
    r.payload = &node_->material;
    r.word2 = pass_->command_word;
    r.sort_key = FxRecF32(node_->record, kOrderKey);
    r.offset = start_;
    r.vertex_count = stride_ ? (pass_->used - start_) / stride_ : 0;
  }

  FxDrawPass* pass_;
  FxDrawNode* node_;
  FxApplyContext c_{};
  FxModifierCursor modifiers_{};
  float scratch_[9] = {};
  std::uint32_t stride_ = 0;
  std::uint32_t start_ = 0;
  std::uint64_t strips_ = 0;
  std::uint64_t points_ = 0;
};

}  // namespace

std::uint64_t FxStripWorstCase(std::uint64_t strips, std::uint64_t points, std::uint64_t segments) {
  return 2 * points + 198 * segments + (strips ? 2 * (strips - 1) : 0);
}

void FxElementLoopESpawnPlain(FxDrawPass* p, FxDrawNode* n) { StripLoop<true>::Plain(p, n); }
void FxElementLoopEBuildPlain(FxDrawPass* p, FxDrawNode* n) { StripLoop<false>::Plain(p, n); }
void FxElementLoopESpawnSegmented(FxDrawPass* p, FxDrawNode* n) { StripLoop<true>::Segmented(p, n); }
void FxElementLoopEBuildSegmented(FxDrawPass* p, FxDrawNode* n) { StripLoop<false>::Segmented(p, n); }

namespace {
bool Segmented(const FxDrawNode* node) { return node && node->record && FxRecF32(node->record, kJointAngle) > 0.0f; }
}  // namespace

FxElementLoop FxSelectSpawnElementLoopE(const FxDrawNode* node, std::uint8_t) {
  return Segmented(node) ? &FxElementLoopESpawnSegmented : &FxElementLoopESpawnPlain;
}
FxElementLoop FxSelectBuildElementLoopE(const FxDrawNode* node, std::uint8_t) {
  return Segmented(node) ? &FxElementLoopEBuildSegmented : &FxElementLoopEBuildPlain;
}
