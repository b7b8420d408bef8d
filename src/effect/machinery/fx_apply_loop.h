#pragma once
// The apply context every element loop (points and quads, strips, meshes)
// runs a node's apply program on: set up once per pass over the node's
// record, the parent's transform and colour taken in per slot, then one
// element's stream run at a time. The loops differ only in what they make of
// the context after each element.
#include <cstdint>
#include <cstring>

#include "effect/machinery/fx_element_loops.h"
#include "effect/machinery/fx_program.h"
#include "effect/machinery/fx_record.h"

// The record offsets through which a node's elements inherit their parent's
// colour and alpha: the two ratios and the alpha mode word (1 multiplies).
struct FxParentInheritFields {
  std::uint32_t colour_ratio, alpha_ratio, alpha_mode;
};

// What a slot without a parent stands on: no transform, white.
inline constexpr FxParentTransformBlock kFxIdentityParent = {
    {1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}};
inline constexpr float kFxParentlessColour[4] = {1, 1, 1, 1};

struct FxApplyLoopContext {
  FxApplyContext c{};
  FxModifierCursor modifiers{};
  float scratch[9] = {};

  // A fresh context over the node's record for this pass, alpha 1.
  void Start(FxDrawPass* pass, const FxDrawNode* node) {
    c = FxApplyContext{};
    c.head.blob = node->blob;
    c.head.record = node->record;
    modifiers = FxModifierCursorAt(node->blob, node->record);
    c.draw_pass = pass;
    c.instance_scale = pass->instance_scale;
    c.identity_rotation = kFxZeroRotation;
    std::memcpy(c.reference_point, pass->reference_point, sizeof c.reference_point);
    c.alpha = 1.0f;
  }

  // What an element starts from: no rotation or scale of its own, alpha 1.
  void ResetTransform() {
    for (int i = 0; i < 3; ++i) c.rotation[i] = c.scale[i] = c.inherited_scale[i] = 0.0f;
    c.alpha = 1.0f;
  }

  // The slot's parent: a group element's block (transform and colour) for
  // spawned nodes, a transform block for built ones, the identity without one.
  template <bool Spawned>
  void Parent(const FxDrawPass* pass, const FxDrawNode* node, const FxParentSlot& slot,
              const FxParentInheritFields& f) {
    const FxParentTransformBlock* t = &kFxIdentityParent;
    const float* colour = kFxParentlessColour;
    if (slot.parent) {
      if (Spawned) {
        const auto* block = static_cast<const FxParentColourBlock*>(slot.parent);
        t = &block->transform;
        colour = block->colour;
      } else {
        t = static_cast<const FxParentTransformBlock*>(slot.parent);
      }
    }
    const float kc = FxRecF32(node->record, f.colour_ratio);
    const float ka = FxRecF32(node->record, f.alpha_ratio);
    c.blend_k = 1.0f - kc;
    for (int i = 0; i < 3; ++i) c.blend_offset[i] = colour[i] * kc;
    c.one = 1.0f;
    if (FxRecU32(node->record, f.alpha_mode) == 1) {
      c.alpha_multiplier = colour[3] * ka;
      c.alpha_addend = 0.0f;
    } else {
      c.alpha_multiplier = 1.0f - ka;
      c.alpha_addend = colour[3] * ka;
    }
    c.parent_translate = t->translate;
    c.parent_rotation = t->rotation;
    c.parent_scale = t->scale;
    const FxParentBasisFn basis = node->parent_basis ? node->parent_basis : &FxParentBasisOwn;
    c.parent_basis = basis(scratch, pass->instance_scale[0], t->scale, t->rotation, t->basis);
  }

  // Element i's stream at the head, its apply program run when it has one.
  void RunElement(const FxDrawNode* node, std::int32_t i) {
    const FxElementRecord& e = node->elements[i];
    c.head.stream = e.stream;
    c.head.cursor = 0;
    c.head.modifiers = modifiers;
    c.head.variance_seed = std::uint32_t(i);
    std::memcpy(c.element_position, e.position, sizeof c.element_position);
    if (e.stream) FxRunApplyProgram(node->programs[kFxApplyProgram], &c);
  }
};
