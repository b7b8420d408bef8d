/*
 * Turns the name tables of an effect and its nested effects into linked references, and fills and
 * empties those references. After opening, the caller alternates FxNextReferenceList and
 * FxResolveDataReferences until the first returns 0, because a nested effect's names can be read
 * only once its data has arrived. Texture references are then laid out in a work area sized by
 * FxTextureReferenceBytes, and GPU objects are made from the resource list. The list links lie
 * inside the arrays themselves, so both lists must be released before FxCloseEffectData or the end
 * of the work area takes that memory away.
 */
#include "effect/fx_parse.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/log.h"
#include "effect/fx_cache.h"
#include "effect/fx_comb_sort.h"
#include "effect/fx_data.h"
#include "effect/fx_gpu_pass.h"
#include "effect/fx_render.h"
#include "effect/fx_runtime_core.h"
#include "effect/fx_shader_pack.h"

namespace {

constexpr const char* kTag = "effect";

struct SortPair {
  std::uint32_t key;
  const void* name;
  bool at;  // a texture name that started with an at sign
};

// The name after a leading at sign, and whether there was one.
const void* SkipAt(const void* name, int width, bool* at) {
  // Compared byte by byte, low byte first, so a two-byte name needs no alignment. The bytes 40 00
  // 61 00 are seen as an at sign and the result points at 61 00.
  const auto* p = static_cast<const std::uint8_t*>(name);
  *at = width == 2 ? (p[0] == 0x40 && p[1] == 0) : p[0] == 0x40;
  return *at ? p + width : p;
}

// Collects the names of `table` as (key, name) pairs sorted by key; the
// count (the check bounds it by 64).
std::uint32_t SortedNames(const FxReferenceLevel* level, int table, SortPair* pairs, bool textures) {
  const std::uint32_t n = FxEffectNameCount(level->blob, level->size, table);
  const int width = FxEffectNameWidth(level->blob, level->size);
  std::uint32_t m = 0;
  // The cap keeps `pairs` from overflowing. Missing names are skipped and the rest packed
  // together, so the result can be smaller than the table's count.
  for (std::uint32_t i = 0; i < n && m < kFxMaxNamesPerTable; ++i) {
    const void* name = FxEffectName(level->blob, level->size, table, static_cast<int>(i));
    if (!name) continue;
    bool at = false;
    // The at sign is removed before hashing, so a name gets the same key with or without it; the
    // flag travels with the pair through the sort.
    if (textures) name = SkipAt(name, width, &at);
    pairs[m++] = {FxHashName(name, width), name, at};
  }
  FxCombSort(pairs, m, [](const SortPair& a, const SortPair& b) { return a.key < b.key; });
  return m;
}

// A data reference array (models or nested effects) from the heap.
FxReferenceArray* BuildDataArray(const FxReferenceLevel* level, int table, std::uint32_t kind) {
  SortPair pairs[kFxMaxNamesPerTable];
  const std::uint32_t n = SortedNames(level, table, pairs, false);
  // Null stands for an empty table and for a failed allocation alike; BuildLevel treats both as no
  // references.
  if (n == 0) return nullptr;
  // One block holds the array header, then n items, then n payloads, so a single free gives back
  // all of it.
  const std::size_t bytes = sizeof(FxReferenceArray) + n * (sizeof(FxResourceItem) + sizeof(FxDataPayload));
  void* block = FxHeapAlloc(static_cast<std::uint32_t>(bytes), alignof(FxResourceItem));
  if (!block) return nullptr;
  // Zeroed payloads have no data and no refused flag, which is how FxResolveDataReferences
  // recognises a reference it still has to resolve.
  std::memset(block, 0, bytes);
  auto* array = static_cast<FxReferenceArray*>(block);
  auto* items = reinterpret_cast<FxResourceItem*>(array + 1);
  auto* payloads = reinterpret_cast<FxDataPayload*>(items + n);
  array->items = items;
  array->count = n;
  // The character width is kept in each payload because resolving sees only the list items, not
  // the level they came from.
  const int width = FxEffectNameWidth(level->blob, level->size);
  for (std::uint32_t i = 0; i < n; ++i) {
    payloads[i].name = pairs[i].name;
    payloads[i].width = static_cast<std::uint8_t>(width);
    items[i].kind = kind;
    items[i].payload = &payloads[i];
    // Sort key and item key are one hash, over the name's own characters.
    items[i].key = pairs[i].key;
    items[i].link.prev = items[i].link.next = &items[i].link;
  }
  return array;
}

// Builds the model and nested-effect references of one level, links them into the context's list
// and returns how many were added. The level's blob must already be prepared.
int BuildLevel(FxParseContext* context, FxReferenceLevel* level) {
  level->models = BuildDataArray(level, kFxModelNames, kFxResourceModel);
  level->nested = BuildDataArray(level, kFxNestedNames, kFxResourceEffect);
  const std::uint32_t models = level->models ? level->models->count : 0;
  const std::uint32_t nested = level->nested ? level->nested->count : 0;
  if (models + nested == 0) return 0;
  for (std::uint32_t i = 0; i < models; ++i) FxRingPushBack(context->references, &level->models->items[i].link);
  for (std::uint32_t i = 0; i < nested; ++i) FxRingPushBack(context->references, &level->nested->items[i].link);
  // children[i] belongs to nested->items[i]; Descend relies on the shared index. If this
  // allocation fails, the nested references stay listed but are not descended into.
  if (nested) {
    const std::size_t bytes = sizeof(FxReferenceLevel) * nested;
    void* block = FxHeapAlloc(static_cast<std::uint32_t>(bytes), alignof(FxReferenceLevel));
    if (block) {
      level->children = static_cast<FxReferenceLevel*>(block);
      for (std::uint32_t i = 0; i < nested; ++i) {
        new (&level->children[i]) FxReferenceLevel{};
        // The child keeps a raw pointer to its parent. For the first level that is a field of the
        // context itself, so the context must stay at its address once its first list is built.
        level->children[i].parent = level;
        level->children[i].depth = level->depth + 1;
      }
    }
  }
  return static_cast<int>(models + nested);
}

// Leaves a nested reference unresolved for good.
void Refuse(FxDataPayload* payload) {
  FxCacheUnref(payload->node);
  payload->node = nullptr;
  payload->data = nullptr;
  payload->size = 0;
  // Without this flag the cleared data would look like a reference not yet resolved, and the next
  // round would fetch it again.
  payload->refused = 1;
}

// Compares data pointers along the level and its ancestors only. A nesting B nesting A is caught,
// while two siblings may both nest the same effect.
bool OnChain(const FxReferenceLevel* level, const void* blob) {
  for (; level; level = level->parent)
    if (level->blob == blob) return true;
  return false;
}

// Deepens the tree by one level per call: built children are walked through, and unbuilt ones are
// built but not entered, since their own references still have to be resolved. With A nesting B
// nesting C, the first list call adds B, the second builds B and adds C, and the third builds C.
int Descend(FxParseContext* context, FxReferenceLevel* level) {
  if (!level->nested || !level->children) return 0;
  int sum = 0;
  for (std::uint32_t i = 0; i < level->nested->count; ++i) {
    FxReferenceLevel* child = &level->children[i];
    if (child->built) {
      sum += Descend(context, child);
      continue;
    }
    auto* payload = static_cast<FxDataPayload*>(level->nested->items[i].payload);
    // A nested effect that is missing or refused leaves only its own reference
    // unresolved; its siblings go on.
    if (!payload->data || payload->refused) continue;
    // The name belongs to the cache node, so it has to be logged before Refuse drops the hold on
    // that node.
    const char* name = payload->node ? payload->node->name : "?";
    if (OnChain(level, payload->data)) {
      LOG_ERROR(kTag, "effect \"%s\" nests itself; the reference stays unresolved", name);
      Refuse(payload);
      continue;
    }
    // A child exactly at the limit is still built. The limit also bounds the recursion of the
    // other walks over the levels.
    if (child->depth > kFxMaxNestingDepth) {
      LOG_ERROR(kTag, "effect \"%s\" nests deeper than %d levels; the reference stays unresolved", name,
                kFxMaxNestingDepth);
      Refuse(payload);
      continue;
    }
    if (!FxPrepareEffectData(payload->data, payload->size, name)) {
      Refuse(payload);
      continue;
    }
    // The blob is set only after preparation succeeds; the texture walks take a null blob to mean
    // a level that adds nothing.
    child->blob = payload->data;
    child->size = payload->size;
    child->built = 1;
    // A child without references adds 0 here but stays marked as built, so later calls pass
    // through it instead of preparing it again.
    sum += BuildLevel(context, child);
  }
  return sum;
}

// Children go first because their count is stored in the nested array. The texture array is not
// freed here, since it lies in the work area and not on the heap.
void FreeLevel(FxReferenceLevel* level) {
  if (level->children && level->nested) {
    for (std::uint32_t i = 0; i < level->nested->count; ++i) FreeLevel(&level->children[i]);
  }
  FxHeapFree(level->children);
  FxHeapFree(level->models);
  FxHeapFree(level->nested);
  level->children = nullptr;
  level->models = level->nested = nullptr;
}

std::size_t TextureArrayBytes(std::uint32_t n) {
  return n ? sizeof(FxReferenceArray) + n * (sizeof(FxResourceItem) + sizeof(FxTexturePayload)) : 0;
}

constexpr std::size_t kWorkAlign = alignof(FxResourceItem);

// Rounds up to a multiple of the alignment: with an alignment of 8, 20 becomes 24 and 24 stays 24.
std::size_t Rounded(std::size_t n) { return (n + kWorkAlign - 1) / kWorkAlign * kWorkAlign; }

// Only sizes are rounded, not the cursor, so the area itself has to start aligned. A request that
// does not fit returns null and leaves the area unchanged.
std::uint8_t* Take(FxWorkArea* area, std::size_t n) {
  n = Rounded(n);
  if (n == 0 || !area || n > area->remaining) return nullptr;
  std::uint8_t* p = area->cursor;
  area->cursor += n;
  area->remaining -= n;
  return p;
}

// Drops the payload's hold on its object; the payload forgets it, so a second
// release reaches nothing.
template <typename Payload, typename Object>
void ReleaseObject(void* payload, void (*release)(Object*)) {
  auto* p = static_cast<Payload*>(payload);
  release(p->resource);
  p->resource = nullptr;
}

void ReleaseTexture(FxRenderContext* render, FxTexturePayload* t) {
  FxGpuTextureRef* ref = t->resource;
  // A released payload forgets its texture, so neither a second release nor
  // a draw can reach an object that may be gone.
  t->resource = nullptr;
  // The render context is asked before the reference is read, so one it no longer lists is not
  // touched.
  if (!ref || !FxTextureRefListed(render, ref)) return;
  // While others still hold the texture only the count drops; the last holder goes on to give it
  // back to the host.
  if (ref->head.count > 1) {
    --ref->head.count;
    return;
  }
  // Both values are copied out first because the reference cannot be read after its release, and
  // the host callback needs them.
  gfx::Texture* texture = ref->texture;
  void* handle = ref->head.handle;
  FxReleaseTextureRef(ref);
  const FxHostServices& s = FxServices();
  if (s.texture_release) s.texture_release(texture, handle, s.user);
}

void CreateTexture(FxRenderContext* render, FxResourceItem* item, FxTexturePayload* t) {
  // Names that began with an at sign are not requested from the host, so their resource stays
  // null.
  if (t->reserved) return;
  // Textures are shared by key within a render context, so a name already loaded costs one more
  // count and no host call.
  if (FxGpuTextureRef* found = FxFindTextureRef(render, item->key)) {
    ++found->head.count;
    t->resource = found;
    return;
  }
  char name[64];
  if (!FxHostName(t->name, t->width, name, sizeof name)) {
    LOG_ERROR(kTag, "a texture name cannot be handed to the host");
    return;
  }
  const FxHostServices& s = FxServices();
  gfx::Texture* texture = nullptr;
  void* handle = nullptr;
  if (!s.texture_acquire || !s.texture_acquire(name, t->host_byte, &texture, &handle, s.user) || !texture) return;
  FxGpuTextureRef* ref = FxCreateTextureRef(render, item->key, texture);
  if (!ref) {
    // Without a reference nothing would remember the texture, so it goes straight back to the
    // host.
    if (s.texture_release) s.texture_release(texture, handle, s.user);
    return;
  }
  // The host's handle is kept so that ReleaseTexture can pass it back with the texture.
  ref->head.handle = handle;
  t->resource = ref;
}

}  // namespace

// Returns the context even when opening fails, so the result has to be tested with FxIsOpen.
// Earlier contents are overwritten without being freed; a context in use must be closed first.
FxParseContext* FxOpenEffectData(FxParseContext* context, void* blob, std::size_t size, const char* name) {
  if (!context) return nullptr;
  *context = FxParseContext{};
  // Only the pointer is kept, so the name must outlive the context's use of it in log messages.
  context->name = name;
  if (!blob || !FxPrepareEffectData(blob, size, name)) return context;
  void* block = FxHeapAlloc(sizeof(FxInstanceRoot), alignof(FxInstanceRoot));
  if (!block) return context;
  context->root = new (block) FxInstanceRoot{};
  // A ring's links lead back to its head, so both heads live in the heap block, whose address does
  // not change.
  FxRingInit(&context->root->references);
  FxRingInit(&context->root->resources);
  context->references = &context->root->references;
  context->resources = &context->root->resources;
  context->top.blob = blob;
  context->top.size = static_cast<std::uint32_t>(size);
  context->top.built = 0;
  return context;
}

bool FxIsOpen(const FxParseContext* context) { return context && context->top.blob && context->root; }

// Frees the arrays without dropping the cache holds recorded in their payloads;
// FxReleaseDataReferences has to run before this.
void FxCloseEffectData(FxParseContext* context) {
  if (!context) return;
  FreeLevel(&context->top);
  FxHeapFree(context->root);
  FxHeapFree(context->node_block);
  *context = FxParseContext{};
}

int FxNextReferenceList(FxParseContext* context) {
  if (!FxIsOpen(context)) return 0;
  if (!context->top.built) {
    // Marked before building, so an effect without references is not built a second time.
    context->top.built = 1;
    return BuildLevel(context, &context->top);
  }
  return context->top.children ? Descend(context, &context->top) : 0;
}

void FxResolveDataReferences(FxParseContext* context) {
  if (!FxIsOpen(context)) return;
  FxRingLink* head = context->references;
  for (FxRingLink* l = head->next; l != head; l = l->next) {
    // The cast from link to item holds only while the link is the first member of FxResourceItem.
    auto* item = reinterpret_cast<FxResourceItem*>(l);
    if (item->kind != kFxResourceModel && item->kind != kFxResourceEffect) continue;
    auto* payload = static_cast<FxDataPayload*>(item->payload);
    // Each round walks the whole list again, and this test limits the work to references that are
    // still open.
    if (payload->data || payload->refused) continue;
    const FxCacheKind kind = item->kind == kFxResourceModel ? FxCacheKind::Model : FxCacheKind::Effect;
    const std::uint32_t key = FxHashName(payload->name, payload->width);
    FxCacheNode* node = FxCacheFind(kind, key);
    if (node) {
      // A cache hit takes its hold here; FxCacheUnref in Refuse or FxReleaseDataReferences drops
      // it again.
      ++node->count;
    } else {
      char name[64];
      if (!FxHostName(payload->name, payload->width, name, sizeof name)) {
        LOG_ERROR(kTag, "effect \"%s\" names a %s the host cannot be asked for", context->name ? context->name : "?",
                  kind == FxCacheKind::Model ? "model" : "nested effect");
        payload->refused = 1;
        continue;
      }
      bool refused = false;
      node = FxCacheAcquire(kind, name, key, &refused);
      // A failure that is not a refusal leaves the payload open, so the next resolve call tries
      // again.
      if (!node) {
        // A model that failed its check is not asked for again by this instance.
        payload->refused = refused ? 1 : 0;
        continue;
      }
    }
    payload->data = node->data;
    payload->size = node->size;
    payload->node = node;
  }
}

// Run this after the last walk over the levels, because built children keep the blob pointers they
// took from these payloads. The refused flag is left set, so a later resolve still skips those
// references.
void FxReleaseDataReferences(FxParseContext* context) {
  if (!FxIsOpen(context)) return;
  FxRingLink* head = context->references;
  for (FxRingLink* l = head->next; l != head; l = l->next) {
    auto* item = reinterpret_cast<FxResourceItem*>(l);
    if (item->kind != kFxResourceModel && item->kind != kFxResourceEffect) continue;
    auto* payload = static_cast<FxDataPayload*>(item->payload);
    FxCacheUnref(payload->node);
    payload->node = nullptr;
    payload->data = nullptr;
    payload->size = 0;
  }
}

// Counts names before missing ones are skipped and rounds each level as Take does, so the sum is
// never less than FxBuildTextureReferences needs for the same tree.
std::size_t FxTextureReferenceBytes(const FxReferenceLevel* level) {
  if (!level || !level->blob) return 0;
  std::size_t bytes = Rounded(TextureArrayBytes(
      std::min<std::uint32_t>(FxEffectNameCount(level->blob, level->size, kFxTextureNames), kFxMaxNamesPerTable)));
  if (level->children && level->nested)
    for (std::uint32_t i = 0; i < level->nested->count; ++i) bytes += FxTextureReferenceBytes(&level->children[i]);
  return bytes;
}

bool FxBuildTextureReferences(FxRingLink* resources, FxReferenceLevel* level, FxWorkArea* area) {
  if (!level || !level->blob) return true;
  SortPair pairs[kFxMaxNamesPerTable];
  const std::uint32_t n = SortedNames(level, kFxTextureNames, pairs, true);
  if (n > 0) {
    std::uint8_t* block = Take(area, TextureArrayBytes(n));
    // Returns false when the area is too small. Levels finished before that keep their items on
    // the resource list.
    if (!block) return false;
    std::memset(block, 0, TextureArrayBytes(n));
    auto* array = reinterpret_cast<FxReferenceArray*>(block);
    auto* items = reinterpret_cast<FxResourceItem*>(array + 1);
    auto* payloads = reinterpret_cast<FxTexturePayload*>(items + n);
    array->items = items;
    array->count = n;
    const int width = FxEffectNameWidth(level->blob, level->size);
    for (std::uint32_t i = 0; i < n; ++i) {
      const bool at = pairs[i].at;
      const void* name = pairs[i].name;
      // The name points into the effect data, which must therefore stay in place until the
      // textures have been created.
      payloads[i].name = name;
      payloads[i].reserved = at ? 1 : 0;
      payloads[i].host_byte = 0;
      payloads[i].width = static_cast<std::uint8_t>(width);
      items[i].kind = kFxResourceTexture;
      items[i].payload = &payloads[i];
      items[i].key = pairs[i].key;
      FxRingPushBack(resources, &items[i].link);
    }
    level->textures = array;
  }
  // A level's own textures are listed before those of its children.
  if (level->children && level->nested)
    for (std::uint32_t i = 0; i < level->nested->count; ++i)
      if (!FxBuildTextureReferences(resources, &level->children[i], area)) return false;
  return true;
}

// Links the caller's item without copying it, so item and payload must live as long as the list.
// The key can be 0 because creation looks up only textures by key.
void FxAddResourceItem(FxRingLink* list, FxResourceItem* item, std::uint32_t kind, void* payload) {
  item->kind = kind;
  item->payload = payload;
  item->key = 0;
  FxRingPushBack(list, &item->link);
}

void FxCreateGpuResources(FxRenderContext* render, FxRingLink* resources) {
  if (!render || !resources) return;
  for (FxRingLink* l = resources->next; l != resources; l = l->next) {
    auto* item = reinterpret_cast<FxResourceItem*>(l);
    switch (item->kind) {
      case kFxResourceVertexBuffer: {
        auto* v = static_cast<FxVertexPayload*>(item->payload);
        // An existing buffer is kept, so a repeated call retries only those that failed. Given
        // bytes make a static buffer, and null bytes a dynamic one of the same size.
        if (!v->resource)
          v->resource = v->bytes ? FxCreateStaticVertexBuffer(render, 0, v->size, v->bytes)
                                 : FxCreateDynamicVertexBuffer(render, 0, v->size);
        break;
      }
      case kFxResourceIndexBuffer: {
        auto* x = static_cast<FxIndexPayload*>(item->payload);
        if (!x->resource) x->resource = FxCreateIndexBuffer(render, 0, x->count, x->width, x->indices);
        break;
      }
      case kFxResourceTexture: CreateTexture(render, item, static_cast<FxTexturePayload*>(item->payload)); break;
      case kFxResourceProgram: {
        auto* request = static_cast<FxProgramRequest*>(item->payload);
        if (!request->program) FxAcquireProgram(FxGetShaderPackHolder(), render, request);
        break;
      }
      case kFxResourceGpuPass: {
        // A pass that cannot be set up leaves its node drawing nothing.
        auto* request = static_cast<FxGpuPassRequest*>(item->payload);
        if (!request->resource) FxCreateGpuElementPass(render, request);
        break;
      }
      default: break;
    }
  }
}

// The items stay linked while buffers, textures and programs lose their pointers, so
// FxCreateGpuResources can fill the same list again.
void FxReleaseGpuResources(FxRenderContext* render, FxRingLink* resources) {
  if (!render || !resources) return;
  for (FxRingLink* l = resources->next; l != resources; l = l->next) {
    auto* item = reinterpret_cast<FxResourceItem*>(l);
    switch (item->kind) {
      case kFxResourceVertexBuffer: ReleaseObject<FxVertexPayload>(item->payload, FxReleaseVertexBuffer); break;
      case kFxResourceIndexBuffer: ReleaseObject<FxIndexPayload>(item->payload, FxReleaseIndexBuffer); break;
      case kFxResourceTexture: ReleaseTexture(render, static_cast<FxTexturePayload*>(item->payload)); break;
      case kFxResourceProgram: {
        auto* request = static_cast<FxProgramRequest*>(item->payload);
        FxReleaseProgram(request->program);
        request->program = nullptr;
        break;
      }
      case kFxResourceGpuPass: FxReleaseGpuElementPass(static_cast<FxGpuPassRequest*>(item->payload)); break;
      default: break;
    }
  }
}

// Returns the ring's head, which is not an item itself: a walk starts at its next link and ends on
// coming back to it.
FxRingLink* FxGetReferenceList(FxParseContext* context) { return context ? context->references : nullptr; }
FxRingLink* FxGetResourceList(FxParseContext* context) { return context ? context->resources : nullptr; }
