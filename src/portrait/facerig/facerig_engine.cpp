// The engine's outer interface: memory hooks and the error code, start and
// shutdown, model information, picture binding, variants and the set-up.
#include <cstdlib>
#include <cstring>

#include "portrait/facerig/facerig.h"
#include "portrait/facerig/facerig_draw.h"
#include "portrait/facerig/facerig_anim.h"

namespace {

// Null hooks mean malloc and free. A block has to be released under the pair of hooks it was
// allocated with, so they must not change while blocks are alive.
FaceAllocHook g_allocate = nullptr;
FaceFreeHook g_release = nullptr;
FaceMemoryCounter g_counter = nullptr;
// Holds a single code: a later error replaces an earlier one, and reading it resets it.
std::int32_t g_error = kFaceRigOk;
FaceRenderHost* g_host = nullptr;

// Matches the part's own layer value, not its position in the array, and takes the first hit.
const FaceRigPart* FindPart(const FaceRigModel* model, int layer) {
  if (!model || !model->parts) return nullptr;
  for (int i = 0; i < model->partCount; ++i)
    if (model->parts[i].layer == layer) return &model->parts[i];
  return nullptr;
}

int LayerState(const FaceRigModel* model, int layerId) {
  // An id outside the table reads as state 0, so the callers use the layer's own texture.
  if (!model->layerStates || layerId < 0 || layerId >= model->layerTableCount) return 0;
  return model->layerStates[layerId];
}

// State 1 puts the main texture in place of the layer's own; states 0 and 2 both read the layer's
// own. k has to be a valid fixed index, as only the state lookup tests its range.
TextureBox* FixedTexture(const FaceRigModel* model, int k) {
  return LayerState(model, k) == 1 ? model->mainTexture : model->fixedTextures[k];
}

// Binds a texture by layer id to the table that the draw reads for it: fixed
// textures (ids 0-20), part layers (30 + n) or the extra layers.
int BindLayerTexture(FaceRigModel* model, int layerId, TextureBox* texture, int state) {
  if (!model || layerId < 0) {
    FaceRigSetError(kFaceRigBadArgument);
    return 0;
  }
  if (layerId < kFaceFixedTextureCount || (layerId >= kFaceLayerIdPartBase && layerId < kFaceLayerIdExtraBase)) {
    // An id in a valid range can still lie past this model's state table; testing before either
    // write leaves the old binding whole on failure.
    if (layerId >= model->layerTableCount) {
      FaceRigSetError(kFaceRigBadArgument);
      return 0;
    }
    if (layerId < kFaceFixedTextureCount)
      model->fixedTextures[layerId] = texture;
    else
      model->partLayerTextures[layerId - kFaceLayerIdPartBase] = texture;
    // Replaces the 1 left by FaceRigSetMainTexture, so the layer reads its own texture from here
    // on, even if that is null.
    model->layerStates[layerId] = state;
    return 1;
  }
  // The index found by id is shared by the texture and state arrays. Ids between the fixed and
  // part ranges match no branch and end in the error.
  if (layerId >= kFaceLayerIdExtraBase) {
    for (int k = 0; k < model->extraLayerCount; ++k) {
      if (model->extraLayers[k].id != layerId) continue;
      model->extraTextures[k] = texture;
      model->extraStates[k] = state;
      return 1;
    }
  }
  FaceRigSetError(kFaceRigBadArgument);
  return 0;
}

void SelectVariantIn(FaceRigModel* model, int slot, int variant) {
  // A slot without a default mesh would have nothing to return to, so it is left alone.
  if (!model->variantDefaults[slot]) return;
  if (variant == 0) {
    model->variantSelected[slot] = 0;
    model->variantTable[slot] = model->variantDefaults[slot];
    return;
  }
  if (variant < 1 || variant > kFaceVariantsPerSlot || !model->extraLayerMeshes) return;
  // Each slot owns a run of consecutive ids: slot 0 with variant 1 is kFaceLayerIdExtraBase
  // itself, and slot 1 with variant 1 lies kFaceVariantsPerSlot further on.
  const int id = kFaceLayerIdExtraBase + kFaceVariantsPerSlot * slot + variant - 1;
  // Without an extra layer that has both this id and a mesh, the earlier selection stays.
  for (int k = 0; k < model->extraLayerCount; ++k) {
    if (model->extraLayers[k].id != id || !model->extraLayerMeshes[k]) continue;
    model->variantSelected[slot] = variant;
    model->variantTable[slot] = model->extraLayerMeshes[k];
    return;
  }
}

}  // namespace

// ---- memory hooks and errors ----

void FaceRigSetAllocator(FaceAllocHook allocate, FaceFreeHook release) {
  g_allocate = allocate;
  g_release = release;
}
void FaceRigSetMemoryCounter(FaceMemoryCounter counter) { g_counter = counter; }

// Adds 3 and clears the two low bits: 5 gives 8, while 8 and 0 stay as they are.
std::size_t RoundUp4(std::size_t n) { return (n + 3) & ~static_cast<std::size_t>(3); }

void* FaceRigAlloc(std::size_t size) {
  // Beyond this the rounding would wrap round to zero and give a block far too small.
  if (size > SIZE_MAX - 3) return nullptr;
  const std::size_t rounded = RoundUp4(size);
  return g_allocate ? g_allocate(rounded) : std::malloc(rounded);
}

void* FaceRigAllocZeroed(std::size_t count, std::size_t size) {
  // Dividing finds an overflowing product before it is formed; the test of size keeps zero out of
  // the divisor.
  if (size && count > SIZE_MAX / size) return nullptr;
  void* block = FaceRigAlloc(count * size);
  if (block) std::memset(block, 0, RoundUp4(count * size));
  return block;
}

void FaceRigFree(void* block) {
  if (!block) return;
  if (g_release)
    g_release(block);
  else
    std::free(block);
}

int FaceRigCountMemory(std::int32_t change) { return g_counter ? g_counter(change) : 0; }

std::int32_t FaceRigGetError() {
  const std::int32_t code = g_error;
  g_error = kFaceRigOk;
  return code;
}
void FaceRigSetError(std::int32_t code) { g_error = code; }

float SwapFloatBytes(float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, 4);
  bits = SwapBytes32(bits);
  std::memcpy(&v, &bits, 4);
  return v;
}
std::int32_t SwapIntBytes(std::int32_t v) {
  return static_cast<std::int32_t>(SwapBytes32(static_cast<std::uint32_t>(v)));
}

// ---- start and shutdown ----

int FaceRigInit(FaceRenderHost* host, const FaceRigConfig* config) {
  g_error = kFaceRigOk;
  g_host = host;
  if (!InitFaceGrid(config)) return 0;
  BuildFaceBlinkCurves();
  return 1;
}

FaceRenderHost* FaceRigGetHost() { return g_host; }

// ---- model information and part operations ----

std::int32_t FaceRigGetInfo(const FaceRigModel* model, int which) {
  if (model && which == 0) return model->flags;
  if (model && which == 1) return model->expressionCount;
  FaceRigSetError(kFaceRigBadArgument);
  return -1;
}

int FaceRigPartInfo(const FaceRigModel* model, int layer, int mode, std::int32_t* out) {
  if (!model || !out) return 0;
  // The count belongs to the whole model, so this mode ignores the layer.
  if (mode == 2) {
    *out = model->partCount;
    return 1;
  }
  const FaceRigPart* part = FindPart(model, layer);
  if (!part) return 0;
  *out = mode == 0 ? part->shown : 0;
  return 1;
}

// The result tells whether the part exists, not whether anything changed: other modes still return
// 1, as in the two value functions below.
int FaceRigShowPart(FaceRigModel* model, int layer, int mode, std::int32_t value) {
  auto* part = const_cast<FaceRigPart*>(FindPart(model, layer));
  if (!part) return 0;
  if (mode == 0) part->shown = static_cast<std::uint8_t>(value);
  return 1;
}

int FaceRigSetPartValue(FaceRigModel* model, int layer, int mode, float value) {
  auto* part = const_cast<FaceRigPart*>(FindPart(model, layer));
  if (!part) return 0;
  if (mode == 1) part->opacity = value;
  return 1;
}

int FaceRigGetPartValue(const FaceRigModel* model, int layer, int mode, float* out) {
  const FaceRigPart* part = FindPart(model, layer);
  if (!part) return 0;
  if (mode == 1 && out) *out = part->opacity;
  return 1;
}

int FaceRigSetPartFadeTiming(FaceRigModel* model, int layer, int table, float duration, float delay) {
  if (!FindPart(model, layer)) return 0;
  if (table < 0 || table > 1) {
    FaceRigSetError(kFaceRigBadArgument);
    return 0;
  }
  auto clamp01 = [](float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; };
  // The row is the layer number, not the part's position. Values are pulled into 0 to 1 first, so
  // 1.5 is stored as 1 and -0.2 as 0.
  model->fadeTimings[table][layer][0] = clamp01(duration);
  model->fadeTimings[table][layer][1] = clamp01(delay);
  return 1;
}

int FaceRigGetTextureSize(const FaceRigModel* model, std::int32_t* a, std::int32_t* b) {
  // No model gives a default size and counts as success; a model with both sizes zero gives zeros
  // and returns 0.
  if (!model) {
    *a = 512;
    *b = 512;
    return 1;
  }
  if (model->textureSize[0] || model->textureSize[1]) {
    *a = model->textureSize[0];
    *b = model->textureSize[1];
    return 1;
  }
  *a = 0;
  *b = 0;
  return 0;
}

// The index has to be chosen as in FaceRigGetDrawList, or the length would belong to the other
// list.
int FaceRigGetDrawListLength(const FaceRigModel* model) {
  return model ? model->drawListLengths[model->maskMode == 1 ? 0 : 1] : 0;
}
const std::int32_t* FaceRigGetDrawList(const FaceRigModel* model) {
  return model ? model->drawLists[model->maskMode == 1 ? 0 : 1] : nullptr;
}

TextureBox* FaceRigGetTexture(const FaceRigModel* model, int t) {
  if (!model) return nullptr;
  const bool contour = (model->flags & 1) != 0;
  // Contour models take some draw slots from fixed textures 16 to 19: slot 3 reads 18 there and 6
  // elsewhere, while slot 163 reads 6 for both.
  switch (t) {
    case 0:
    case 12:
    case 14:
    case 172:
    case 174: return FixedTexture(model, 1);
    case 1: return FixedTexture(model, contour ? 16 : 8);
    case 161: return FixedTexture(model, 8);
    case 2:
    case 4:
    case 7:
    case 9: return contour ? FixedTexture(model, 17) : nullptr;
    case 3: return FixedTexture(model, contour ? 18 : 6);
    case 163: return FixedTexture(model, 6);
    case 5: return FixedTexture(model, contour ? 19 : 10);
    case 165: return FixedTexture(model, 10);
    case 6: return FixedTexture(model, contour ? 16 : 9);
    case 166: return FixedTexture(model, 9);
    case 8: return FixedTexture(model, contour ? 18 : 7);
    case 168: return FixedTexture(model, 7);
    case 10: return FixedTexture(model, contour ? 19 : 11);
    case 170: return FixedTexture(model, 11);
    case 11:
    case 13:
    case 30:
    case 31:
    case 171:
    case 173:
    case 175: return FixedTexture(model, 0);
    case 15:
    case 16: {
      if (contour) return nullptr;
      TextureBox* brow = FixedTexture(model, t == 15 ? 14 : 15);
      return brow ? brow : FixedTexture(model, 0);
    }
    case 17: return FixedTexture(model, 4);
    case 18: return FixedTexture(model, 3);
    case 19:
    case 20:
    case 21:
    case 22:
    case 23: return FixedTexture(model, 2);
    case 24:
    case 25: return FixedTexture(model, 20);
    case 32:
    case 176: return FixedTexture(model, 5);
    default: break;
  }
  // Here the slot is the layer id: 33 checks state 33 and reads partLayerTextures[3].
  if (t >= 33 && t <= 160)
    return LayerState(model, t) == 1 ? model->mainTexture : model->partLayerTextures[t - kFaceLayerIdPartBase];
  return nullptr;
}

HostMesh* const* FaceRigGetVariantTable(const FaceRigModel* model) {
  if (!model || model->extraLayerCount == 0) return nullptr;
  return model->variantTable;
}

int FaceRigGetVariant(const FaceRigModel* model, int slot) {
  if (!model || slot < 0 || slot >= kFaceVariantSlots) return 0;
  return model->variantSelected[slot];
}

std::int32_t FaceRigGetGreyMapWidth(const FaceRigModel* model) { return model ? model->greyMapWidth : 0; }

void FaceRigSelectVariant(FaceRigModel* model, int slot, int variant) {
  if (!model) return;
  if (slot >= 0 && slot < kFaceVariantSlots) {
    SelectVariantIn(model, slot, variant);
  } else if (slot == kFaceVariantSlots) {
    // The number one past the last slot stands for slots 2 to 7; a slot that lacks the variant
    // keeps its choice.
    for (int s = 2; s <= 7; ++s) SelectVariantIn(model, s, variant);
  }
}

// ---- picture binding ----

void FaceRigSetMainTexture(FaceRigModel* model, TextureBox* texture) {
  if (!model) return;
  model->mainTexture = texture;
  // Overrides earlier single bindings, whose pointers stay stored, so separate layers must be
  // bound after the main texture.
  for (int i = 0; i < model->layerTableCount; ++i) model->layerStates[i] = 1;
  for (int k = 0; k < model->extraLayerCount; ++k) model->extraStates[k] = 1;
}

int FaceRigSetLayerTexture(FaceRigModel* model, int layerId, TextureBox* texture) {
  return BindLayerTexture(model, layerId, texture, 0);
}
int FaceRigSetLayerTextureAlt(FaceRigModel* model, int layerId, TextureBox* texture) {
  return BindLayerTexture(model, layerId, texture, 2);
}
int FaceRigSetPartTexture(FaceRigModel* model, int fixedSlot, TextureBox* texture) {
  if (fixedSlot < 0 || fixedSlot >= kFaceFixedTextureCount) {
    FaceRigSetError(kFaceRigBadArgument);
    return 0;
  }
  return BindLayerTexture(model, fixedSlot, texture, 0);
}
int FaceRigSetPartTextureAlt(FaceRigModel* model, int fixedSlot, TextureBox* texture) {
  if (fixedSlot < 0 || fixedSlot >= kFaceFixedTextureCount) {
    FaceRigSetError(kFaceRigBadArgument);
    return 0;
  }
  return BindLayerTexture(model, fixedSlot, texture, 2);
}

int FaceRigSetZMap(FaceRigModel* model, int id, GreyMap* map) {
  if (!model || id < 0 || id >= kFaceZMapSlots) {
    FaceRigSetError(kFaceRigBadArgument);
    return 0;
  }
  model->zMaps[id] = map;
  return 1;
}

int FaceRigSetTorsoMap(FaceRigModel* model, int id, GreyMap* map) {
  if (!model || id < 0 || id >= kFaceTorsoMapSlots) {
    FaceRigSetError(kFaceRigBadArgument);
    return 0;
  }
  model->torsoMaps[id] = map;
  return 1;
}

int FaceRigSetBaseMaps(FaceRigModel* model, int count, const int* ids, std::int32_t width, std::int32_t height,
                       GreyMap* const* maps) {
  if (!model || width <= 0 || height <= 0 || count < 0 || count > kFaceBaseMaps || (count && (!ids || !maps))) {
    FaceRigSetError(kFaceRigBadArgument);
    return 0;
  }
  for (int i = 0; i < count; ++i) {
    if (ids[i] < 0 || ids[i] >= kFaceBaseMaps) {
      FaceRigSetError(kFaceRigBadArgument);
      return 0;
    }
    model->baseMaps[ids[i]] = maps[i];
  }
  // Read back from baseMaps, so a map left out of this call keeps its earlier binding there, while
  // maps set separately in these three places are replaced.
  model->zMaps[0] = model->baseMaps[0];      // face depth
  model->zMaps[2] = model->baseMaps[2];      // hair depth
  model->torsoMaps[0] = model->baseMaps[1];  // torso factor
  model->greyMapWidth = width;
  model->greyMapHeight = height;
  return 1;
}

void FaceRigSetDepth(FaceRigModel* model, float range, float pivotDepth) {
  model->depthRange = range;
  // Before version 39 the midpoint follows the range, 0.25 for a range of 0.5, so a
  // FaceRigSetDepthMidpoint value survives only if set after this call.
  if (model->version < 39) model->depthMidpoint = range * 0.5f;
  model->pivot[2] = pivotDepth;
}
void FaceRigSetDepthShift(FaceRigModel* model, float shift) { model->depthShift = shift; }
void FaceRigSetDepthMidpoint(FaceRigModel* model, float midpoint) { model->depthMidpoint = midpoint; }

void FaceRigSetEyeColour(FaceRigModel* model, float r, float g, float b) {
  for (FaceEyeRecord& eye : model->rig.eyes) {
    eye.colour1[0] = r;
    eye.colour1[1] = g;
    eye.colour1[2] = b;
  }
}

int FaceRigCorrectBudget(std::int32_t* budget, std::int32_t recordSize) {
  if (*budget == 0 || recordSize == 0) return -1;
  if (recordSize >= kFaceBudgetRecordSize) return 1;
  // Adds the shortfall of one record: a size 8 below kFaceBudgetRecordSize turns 1000 into 1008.
  // In 64 bits the sum can't overflow before the range test.
  const std::int64_t raised = static_cast<std::int64_t>(*budget) + kFaceBudgetRecordSize - recordSize;
  if (raised > INT32_MAX) return -1;  // only a negative record size gets here
  *budget = static_cast<std::int32_t>(raised);
  return 1;
}

// ---- set-up ----

int FaceRigSetup(FaceRigModel* model) {
  if (!model) {
    FaceRigSetError(kFaceRigBadArgument);
    return 0;
  }
  if (!SetupPartMeshes(model, model->flags) || !FaceRigInitAnimState(model)) return 0;
  // Expressions 5 to 7 exist only in models with at least eight.
  if (model->expressionCount >= 8) FaceRigSetMouthExpressions(model, 5, 6, 7);
  FaceRigApplyAnimParams(model, model->animParams);
  FaceRigApplyAutoTable(model, model->autoTable, 0);
  if (model->hasMovementLimits) {
    const float* l = model->movementLimits;
    // Three stored limits each serve as a symmetric pair, 20 becoming 20 and -20; the fourth is
    // passed unchanged.
    FaceRigSetLookLimits(model, l[0], -l[0], l[1], -l[1], l[2], -l[2], l[3]);
  }
  model->sizedExpressionCount = model->expressionCount;
  // A variant chosen before set-up is kept; only slots still at 0 take their default.
  for (int s = 0; s < kFaceVariantSlots; ++s)
    if (!model->variantSelected[s]) model->variantTable[s] = model->variantDefaults[s];
  return 1;
}
