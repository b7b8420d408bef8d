/*
 * Gives one placed instance of a KMD model its pose, material state and draw calls. Starting a
 * motion fills the motion channel; EvaluateMotion samples it into motionOutput_ and copies tracks
 * to nodes in animLocals_; ApplyPose turns those into world_ and skin_. ResetLocalMatrices then
 * copies skin_ to drawPalette_, the palette the draws read, so a pose can be computed while the
 * last one is drawn. The model holds pointers and overrides for whichever object is using it, so
 * posing and drawing set them up first. Objects may share matrices, with a follower using its
 * leader's buffers.
 */
#include "graphics/model_object.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "base/log.h"
#include "core/geometry.h"
#include "graphics/ccamera.h"
#include "graphics/ctexture.h"
#include "graphics/game_shader_constants.h"
#include "graphics/render_state_cache.h"
#include "graphics/scene_shader_constants.h"
#include "graphics/shader_selection.h"

namespace {

// Atomic, so objects reset on different threads take different numbers before Reset masks them.
std::atomic<int> g_serial{0};

// Rounds up to a multiple of 16: 20 gives 35 with the low four bits cleared, 32, while 16 stays
// 16.
std::size_t Pad16(std::size_t v) { return (v + 15) & ~std::size_t(15); }

// Reads the same tint w that ObjectMaterialStep overwrites with a material's opacity, so the
// result also reflects what was drawn before.
bool ModelColourVisible() { return GetCurrentTint().w > 0.0f; }

}  // namespace

// ---- material animation ----

bool CheckMatAnimBlock(const void* data, std::size_t size, MatAnimBlock* out, const char** why) {
  // Lets a check store its reason and return false in one expression; `why` may be null.
  auto fail = [&](const char* text) {
    if (why) *why = text;
    return false;
  };
  if (!data || size < sizeof(MatAnimHeader)) return fail("shorter than its header");
  MatAnimHeader h;
  // Copied rather than read through a pointer, because alignment is not checked until further
  // down.
  std::memcpy(&h, data, sizeof h);
  // Written as a negated range so that NaN is refused too, since comparisons with NaN are false.
  // The bounds also keep the cast to int below in range.
  if (!(h.frameCount >= 1.0f && h.frameCount <= 65535.0f)) return fail("frame count out of range");
  if (h.entriesPerFrame < 0) return fail("negative entry count");
  const int frames = static_cast<int>(h.frameCount);
  // Needs 64 bits: 65535 frames of 32767 entries at 16 bytes is about 34 thousand million.
  const std::uint64_t bytes = std::uint64_t(frames) * std::uint64_t(h.entriesPerFrame) * sizeof(MatAnimEntry);
  // The subtraction cannot wrap, as size is already known to cover the header. Ten frames of three
  // entries need 480 bytes, so a block of at least 488.
  if (bytes > size - sizeof(MatAnimHeader)) return fail("entries outside the block");
  if (reinterpret_cast<std::uintptr_t>(data) % 4 != 0) return fail("block not aligned");
  // A null `out` makes this a pure check. The entries pointer refers into the caller's data, which
  // must outlive the view.
  if (out) {
    out->frames = frames;
    out->perFrame = h.entriesPerFrame;
    out->loop = h.loop != 0;
    out->entries = reinterpret_cast<const MatAnimEntry*>(static_cast<const std::uint8_t*>(data) + sizeof h);
  }
  return true;
}

// State -1 is an idle channel and 0 a running one. Channel 0 drives texture offsets and channel 1
// opacity, as Apply reads them. With model_ cleared, Advance and Apply do nothing until a model is
// set again.
void CMatAnim::Reset() {
  for (int c = 0; c < 2; ++c) {
    state_[c] = -1;
    speed_[c] = frame_[c] = stored_[c] = draw_[c] = loopFrame_[c] = end_[c] = 0;
    block_[c] = MatAnimBlock{};
    hasBlock_[c] = false;
  }
  model_ = nullptr;
  opacity_ = 1.0f;
}

// Starts the block on both channels. A refused block leaves whatever was running untouched. The
// entries are not copied, so the block must stay in memory while it plays.
bool CMatAnim::Play(const void* block, std::size_t size, float speed, float start, float end, const char* name) {
  if (!block) return false;
  MatAnimBlock b;
  const char* why = "";
  if (!CheckMatAnimBlock(block, size, &b, &why)) {
    LOG_ERROR("matanim", "%s: material animation refused: %s", name ? name : "(unnamed)", why);
    return false;
  }
  for (int c = 0; c < 2; ++c) {
    state_[c] = 0;
    speed_[c] = speed;
    frame_[c] = stored_[c] = draw_[c] = loopFrame_[c] = start;
    const float last = static_cast<float>(b.frames - 1);
    // A negative end means the last frame and a larger one is cut to it: with 30 frames, -1 and
    // 100 both give 29, and 12 stays 12.
    end_[c] = end < 0 ? last : (end > last ? last : end);
    block_[c] = b;
    hasBlock_[c] = true;
  }
  return true;
}

void CMatAnim::Advance(float step) {
  if (!model_) return;
  for (int c = 0; c < 2; ++c) {
    if (state_[c] != 0 || !hasBlock_[c]) continue;
    frame_[c] += speed_[c] * step;
    if (frame_[c] > end_[c]) {
      if (block_[c].loop) {
        // Frame end + 1 maps back to the loop frame with the overshoot kept: from end 29 and loop
        // frame 5, 30.5 becomes 5.5. A frame between 29 and 30 would land below the loop frame, so
        // the next line lifts it to 5.
        frame_[c] = frame_[c] - (end_[c] + 1) + loopFrame_[c];
        if (frame_[c] > end_[c] || frame_[c] < loopFrame_[c]) frame_[c] = loopFrame_[c];
      } else {
        frame_[c] = end_[c];
      }
    }
  }
}

// Writes the stored and drawn frames too, so a jump shows at the next Apply instead of passing
// through two Store calls.
void CMatAnim::SetFrame(float frame) {
  for (int c = 0; c < 2; ++c) {
    if (state_[c] != 0 || !hasBlock_[c]) continue;
    const float f = frame < 0 ? 0.0f : (frame > end_[c] ? end_[c] : frame);
    frame_[c] = stored_[c] = draw_[c] = f;
  }
}

void CMatAnim::Store() {
  for (int c = 0; c < 2; ++c) {
    if (state_[c] != 0) continue;
    // The order matters: the old stored frame goes to the draw before the current one replaces it.
    // A frame reached by Advance is therefore drawn after the second Store.
    draw_[c] = stored_[c];
    stored_[c] = frame_[c];
  }
}

// Two idle channels count as finished and a running looped block does not. For the rest a plain
// comparison is enough, because Advance stops a frame exactly at the end.
bool CMatAnim::IsFinished() const {
  if (state_[0] != 0 && state_[1] != 0) return true;
  for (int c = 0; c < 2; ++c)
    if (state_[c] == 0 && hasBlock_[c] && block_[c].loop) return false;
  for (int c = 0; c < 2; ++c)
    if (state_[c] == 0 && hasBlock_[c] && frame_[c] < end_[c]) return false;
  return true;
}

// Writes the drawn frame into the model's own materials, so the values stay there until something
// else writes them. Entries are matched to materials by index.
void CMatAnim::Apply(float* lastAlpha) {
  if (!model_) return;
  const int materials = model_->GetMaterialCount();
  for (int c = 0; c < 2; ++c) {
    if (state_[c] != 0 || !hasBlock_[c]) continue;
    const MatAnimBlock& b = block_[c];
    float f = draw_[c] < 0 ? 0.0f : draw_[c];
    int current, next = -1;
    // With 30 frames, 10.25 blends frames 10 and 11 by 0.25. At 29.5 a looped block blends frame
    // 29 towards frame 0, and an unlooped one holds frame 29.
    if (static_cast<float>(b.frames) > f + 1) {
      current = static_cast<int>(f);
      next = current + 1;
    } else if (b.loop) {
      current = static_cast<int>(f);
      next = 0;
    } else {
      current = b.frames - 1;
    }
    // Play does not limit the start frame, so a looped block can arrive here past its last frame;
    // without this the entry pointer would leave the block.
    if (current >= b.frames) current = b.frames - 1;
    const MatAnimEntry* cur = b.entries + std::size_t(current) * b.perFrame;
    if (c == 0) {
      const float fraction = next >= 0 ? f - static_cast<int>(f) : 0.0f;
      const MatAnimEntry* nxt = next >= 0 ? b.entries + std::size_t(next) * b.perFrame : nullptr;
      for (int e = 0; e < b.perFrame; ++e) {
        MatAnimEntry a, n;
        std::memcpy(&a, cur + e, sizeof a);
        if (nxt) std::memcpy(&n, nxt + e, sizeof n);
        // The index comes from the block and may not fit this model. Such an entry is skipped and
        // the others still apply.
        if (a.material >= static_cast<std::uint32_t>(materials)) continue;
        KmdTextureLayer& layer = model_->GetMaterial(static_cast<int>(a.material))->layers[0];
        // While a scroll is set, u and v hold its rates, which an offset written here would
        // destroy.
        if (layer.lock) continue;
        const float u = nxt ? a.u + (n.u - a.u) * fraction : a.u;
        const float v = nxt ? a.v + (n.v - a.v) * fraction : a.v;
        auto to16 = [](float x) {
          const float s = x * 32767.0f;
          // A block's offsets are outside data: one that is not a number scrolls nowhere.
          if (std::isnan(s)) return std::int16_t{0};
          // Clamped before the cast, since converting a float outside the range of int is
          // undefined. 0.5 gives 16383 after truncation and 1.5 gives 32767.
          return static_cast<std::int16_t>(s > 32767.0f ? 32767 : s < -32768.0f ? -32768 : static_cast<int>(s));
        };
        layer.u = to16(u);
        layer.v = to16(v);
      }
    } else {
      // Reports the alpha of the last entry applied, or 1 when no entry matched a material.
      if (lastAlpha) *lastAlpha = 1.0f;
      for (int e = 0; e < b.perFrame; ++e) {
        MatAnimEntry a;
        std::memcpy(&a, cur + e, sizeof a);
        if (a.material >= static_cast<std::uint32_t>(materials)) continue;
        // Opacity steps from frame to frame without interpolation and is scaled by the object's
        // own value: an entry of 0.5 under a value of 0.5 gives 0.25.
        const float alpha = a.opacity * opacity_;
        model_->GetMaterial(static_cast<int>(a.material))->opacity = alpha;
        if (lastAlpha) *lastAlpha = alpha;
      }
    }
  }
}

// The value is kept even without a model, though the result is then false. While channel 1 runs,
// Apply multiplies it in.
bool CMatAnim::SetMaterialValue(float v) {
  opacity_ = v;
  if (!model_) return false;
  // With channel 1 idle Apply writes no opacity, so the value goes straight to the materials that
  // the draw records use.
  if (state_[1] == -1)
    for (int m = 0; m < model_->GetMeshCount(); ++m) {
      const KmdMeshRecord* mesh = model_->Mesh(m);
      for (int i = 0; i < mesh->recordCount; ++i) {
        KmdDrawRecord& r = model_->Records()[mesh->firstRecord + i];
        if (r.kind == kKmdDrawMaterial) r.material->opacity = v;
      }
    }
  return true;
}

// ---- motion channel ----

void MotionChannel::Clear() {
  motion = blendFrom = nullptr;
  nodeMap = nullptr;
  frame = blendFromFrame = 0;
  loop = false;
  speed = 1.0f;
  blendElapsed = 0;
  wrapped = false;
  // Default cross-fade length in frames. PlayMotion sets none of its own, so it uses this or
  // whatever PlayMotionEx or SetBlendFrames stored last.
  blendLength = 10.0f;
}

// Unlike Clear this keeps the node map, loop flag, speed and blend length. The map points into the
// object's buffers and would otherwise be lost for the next motion.
void MotionChannel::Stop() {
  motion = blendFrom = nullptr;
  frame = blendFromFrame = 0;
}

// ---- model object: life ----

std::size_t ModelObject::NodeBufferSize(int n) {
  if (n < 0) n = 0;
  // 384 bytes are six 64-byte matrices per node, followed by room for four padded int lists. Ten
  // nodes give 3840 + 4 x 48 = 4032, enough for the 4016 that SetupBuffers takes. Pass the larger
  // of node count and capacity, as SetupBuffers uses that.
  return std::size_t(n) * 384 + 4 * Pad16(4 * std::size_t(n));
}

// Drops pointers without freeing or unlinking; Release does both first and then calls this.
void ModelObject::Reset() {
  matAnim_.Reset();
  for (MaterialEffectChannel& c : materialEffects_) c = MaterialEffectChannel{};
  widgetRecord_ = WidgetPlaybackRecord{};
  channel_.Clear();
  for (auto& s : swaps_) s = TextureSwapSlot{};
  skin_ = drawPalette_ = animLocals_ = world_ = override_ = motionOutput_ = nullptr;
  parent_ = nullptr;
  model_ = nullptr;
  set_ = nullptr;
  serial_ = g_serial.fetch_add(1) + 1;
  // Keeps the number within the 32 output slots of a CKmo. Objects whose numbers differ by 32 get
  // the same slot, but EvaluateMotion samples straight into the object's own buffer, so their
  // matrices do not mix.
  serial_ &= 31;
  lastAlpha_ = 1.0f;
  rangeStart_ = rangeEnd_ = total_ = 0;
  listCapacity_ = 0;
  sources_ = targets_ = overrideList_ = nullptr;
  rootNode_ = -1;
  overrideCount_ = 0;
  cullCamera_ = nullptr;
  outline_ = followParent_ = nodesChanged_ = motionRestarted_ = false;
  perMeshCulling_ = true;
  motionOption_ = false;
  visible_ = true;
  noPrivateNodeMap_ = false;
  nodeCapacity_ = 0;
}

// ---- material effect channels ----

const KmdMaterial* ModelObject::FindEffectMaterial(std::uint32_t tag) const {
  // Tag 0 marks a free channel, so it cannot also name a material. The first material with a
  // matching shader key wins.
  if (!IsLoaded() || tag == 0) return nullptr;
  for (int i = 0; i < model_->GetMaterialCount(); ++i)
    if (const KmdMaterial* m = model_->GetMaterial(i); m && m->shaderKey == tag) return m;
  return nullptr;
}

void ModelObject::ResetMaterialEffects() {
  if (!IsLoaded()) return;
  // The tags stay, so a channel keeps its place and merely reports -1, the same answer as for an
  // unknown tag.
  for (MaterialEffectChannel& c : materialEffects_) c.mode = -1;
}

void ModelObject::SetMaterialEffectMode(std::uint32_t tag, int mode) {
  if (mode < 0 || mode > 2 || !FindEffectMaterial(tag)) return;
  // The first free channel is remembered, not taken at once: the tag may sit in a later one, and
  // taking the free one early would leave two channels for one tag.
  MaterialEffectChannel* free = nullptr;
  for (MaterialEffectChannel& c : materialEffects_) {
    if (c.tag == tag) {
      c.mode = mode;
      return;
    }
    if (c.tag == 0 && !free) free = &c;
  }
  // A model has at most the three channel tags; a fourth is kept too.
  if (free) *free = MaterialEffectChannel{tag, mode};
}

int ModelObject::GetMaterialEffectMode(std::uint32_t tag) const {
  for (const MaterialEffectChannel& c : materialEffects_)
    if (c.tag == tag && tag != 0) return c.mode;
  return -1;
}

bool ModelObject::GetMaterialEffect(std::uint32_t tag, MaterialEffectValues* out) const {
  const KmdMaterial* m = FindEffectMaterial(tag);
  if (!m) return false;
  if (out) *out = MaterialEffectValues{m->effectDelay, m->effectTarget, m->effectStep, m->effectValue};
  return true;
}

// Returns the bytes used from `block`. That is 0 for own or shared memory as well as for a null
// model, so 0 alone does not mean failure.
std::size_t ModelObject::Create(CKmdIns* model, const CTexture* set, int capacity, bool outline, ModelObject* shareWith,
                                void* block, bool noPrivateNodeMap) {
  if (model_ || skin_) Release();
  if (!model) return 0;
  noPrivateNodeMap_ = noPrivateNodeMap;
  model_ = model;
  set_ = set;
  if (outline) {
    outline_ = true;
    if (auto* toon = dynamic_cast<CKmd_Toon*>(model)) toon->SetDepthBias(4, 0);
  }
  // The model may still carry node bindings from another object, so they are cleared before this
  // one uses it.
  model->BindNodes(nullptr, nullptr);
  model->SetNodesBound(false);
  std::size_t used = 0;
  const int n = model->GetNodeCount();
  if (n > 0 || capacity > 0) {
    if (!SetupBuffers(capacity, shareWith, static_cast<std::uint8_t*>(block), &used)) return 0;
    model->SetAnimatedMatrices(motionOutput_);
  }
  return block ? used : 0;
}

// Takes the matrices from one of three places: another object, the caller's block, or own vectors.
// Buffers from a block remain the caller's to free.
bool ModelObject::SetupBuffers(int capacity, ModelObject* shareWith, std::uint8_t* block, std::size_t* used) {
  // Sharing needs a leader that has matrices and whose node count equals `capacity`. The link is
  // recorded on both sides so that either object can be released first. A sharing object gets no
  // motion output or lists of its own.
  if (shareWith && shareWith != this && shareWith->GetNodeCount() == capacity && shareWith->skin_) {
    parent_ = shareWith;
    shareWith->followers_.push_back(this);
    skin_ = shareWith->skin_;
    drawPalette_ = shareWith->drawPalette_;
    animLocals_ = shareWith->animLocals_;
    world_ = shareWith->world_;
    override_ = shareWith->override_;
    return true;
  }
  const int nodes = model_->GetNodeCount();
  const int count = nodes > capacity ? nodes : capacity;
  const int outputs = count > 1 ? count : 1;
  const std::size_t n = static_cast<std::size_t>(count);
  Mat44* m = nullptr;
  int* ints = nullptr;
  if (block) {
    // Layout of the block: five matrix arrays, the source and target lists, the motion output,
    // then the node map and override list unless they are left out. NodeBufferSize must cover any
    // change here.
    std::uint8_t* at = block;
    m = reinterpret_cast<Mat44*>(at);
    at += 5 * Pad16(n * sizeof(Mat44));
    ints = reinterpret_cast<int*>(at);
    at += Pad16(8 * n);
    motionOutput_ = reinterpret_cast<Mat44*>(at);
    at += Pad16(std::size_t(outputs) * sizeof(Mat44));
    channel_.nodeMap = noPrivateNodeMap_ ? nullptr : reinterpret_cast<int*>(at);
    if (!noPrivateNodeMap_) at += Pad16(4 * n);
    overrideList_ = noPrivateNodeMap_ ? nullptr : reinterpret_cast<int*>(at);
    if (!noPrivateNodeMap_) at += Pad16(4 * n);
    *used = static_cast<std::size_t>(at - block);
  } else {
    // The pointers below refer into these vectors, so they must not grow afterwards. The four int
    // lists lie at 0, n, 2n and 3n.
    ownedMatrices_.assign(5 * n + std::size_t(outputs), Mat44{});
    ownedInts_.assign(4 * n, 0);
    m = ownedMatrices_.data();
    ints = ownedInts_.data();
    motionOutput_ = m + 5 * n;
    channel_.nodeMap = noPrivateNodeMap_ ? nullptr : ints + 2 * n;
    overrideList_ = noPrivateNodeMap_ ? nullptr : ints + 3 * n;
  }
  skin_ = m;
  drawPalette_ = m + n;
  animLocals_ = m + 2 * n;
  world_ = m + 3 * n;
  override_ = m + 4 * n;
  // Identity gives an undistorted model and usable node positions before the first pose is
  // computed.
  for (std::size_t i = 0; i < n; ++i) {
    Mat44SetIdentity(skin_[i]);
    Mat44SetIdentity(drawPalette_[i]);
    Mat44SetIdentity(animLocals_[i]);
    Mat44SetIdentity(world_[i]);
    Mat44SetIdentity(override_[i]);
  }
  sources_ = ints;
  targets_ = ints + n;
  listCapacity_ = count;
  for (int i = 0; i < count; ++i) sources_[i] = targets_[i] = i;
  for (int i = 0; i < outputs; ++i) Mat44SetIdentity(motionOutput_[i]);
  if (channel_.nodeMap)
    for (int i = 0; i < count; ++i) channel_.nodeMap[i] = i;
  if (overrideList_)
    for (int i = 0; i < count; ++i) overrideList_[i] = -1;
  // Bounds track numbers in the motion output, while listCapacity_ bounds the node lists.
  nodeCapacity_ = outputs;
  return true;
}

// Followers point into this object's matrices, so their pointers must be cleared before that
// memory goes.
void ModelObject::DetachFollowers() {
  for (ModelObject* f : followers_) {
    f->parent_ = nullptr;
    f->followParent_ = false;
    f->skin_ = f->drawPalette_ = f->animLocals_ = f->world_ = f->override_ = nullptr;
  }
  followers_.clear();
}

// The order matters: followers let go of the buffers, the leader forgets this object, the vectors
// are freed, and Reset then clears the pointers needed by the earlier steps.
void ModelObject::Release() {
  DetachFollowers();
  if (parent_) {
    auto& list = parent_->followers_;
    for (std::size_t i = 0; i < list.size(); ++i)
      if (list[i] == this) {
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
  }
  ownedMatrices_.clear();
  // clear() alone keeps the capacity; this asks for the memory back.
  ownedMatrices_.shrink_to_fit();
  ownedInts_.clear();
  ownedInts_.shrink_to_fit();
  extraSwaps_.clear();
  extraSwaps_.shrink_to_fit();
  Reset();
}

// ---- textures ----

void ModelObject::SetTexture(const CTexture* set, int index, int slot) {
  if (!set || !model_) return;
  model_->SetTexture(set->GetTexture(index), slot);
  // Remembered as the base set, which ApplyTextureSwaps binds again at the next draw.
  set_ = set;
}

void ModelObject::BindTextureSet(const CTexture* set) {
  if (!set || !model_) return;
  model_->BindTextureSet(set);
  set_ = set;
}

// Records the swap for the draws to apply. False means an unknown material, a layer without a
// texture slot, or a full table.
bool ModelObject::SwapTexture(const char* material, int layer, const CTexture* set, int index) {
  if (!IsLoaded() || !material || layer < 0 || index < 0) return false;
  const NameKey key = NameHash(material);
  const int m = model_->FindMaterialByKey(key);
  if (m < 0) return false;
  const int slotId = model_->GetMaterialTextureSlot(m, layer);
  if (slotId < 0) return false;
  // Slots fill from the front and are cleared together, so a matching entry cannot lie behind a
  // free one. Swapping the same material and slot again replaces the old record.
  for (TextureSwapSlot& s : swaps_)
    if (s.key == 0 || (s.key == key && s.slotId == slotId)) {
      s = TextureSwapSlot{key, m, slotId, set, index};
      return true;
    }
  return false;
}

// Binds the base set first and then lays the overrides on it. Draw and its sibling calls clear the
// overrides afterwards, so they do not show on another object using the model.
void ModelObject::ApplyTextureSwaps() {
  if (!IsLoaded()) return;
  if (set_) model_->BindTextureSet(set_);
  for (const TextureSwapSlot& s : swaps_)
    if (s.key != 0) model_->SetTextureOverride(s.slotId, s.set, s.index);
}

// The records are copied; a null pointer or a count of zero leaves the list empty.
void ModelObject::SetExtraSwaps(const TextureSwapSlot* records, int count) {
  extraSwaps_.clear();
  if (records && count > 0) extraSwaps_.assign(records, records + count);
}

void ModelObject::ApplyExtraSwaps() {
  if (!IsLoaded() || extraSwaps_.empty()) return;
  if (set_) model_->BindTextureSet(set_);
  for (const TextureSwapSlot& s : extraSwaps_)
    if (s.key != 0) model_->SetTextureOverride(s.slotId, s.set, s.index);
}

void ModelObject::SetShaderReplacement(std::uint32_t key, int number) {
  if (model_) model_->SetShaderReplacement(key, number);
}
void ModelObject::ClearShaderReplacements() {
  if (model_) model_->ClearShaderReplacements();
}

void ModelObject::StorePreviousFrame() {
  if (ModelObject* p = Followed()) p->matAnim_.Store();
  matAnim_.Store();
}

// ---- nodes ----

int ModelObject::GetNodeCount() const {
  if (ModelObject* p = Followed()) return p->GetNodeCount();
  return IsLoaded() ? model_->GetNodeCount() : 0;
}

int ModelObject::FindNodeByHash(NameKey key) const { return IsLoaded() ? model_->FindNodeByKey(key) : -1; }

void ModelObject::GetNodePosition(int i, Vec4* out) const {
  const Mat44* m = GetNodeWorldMatrix(i);
  // Matrices are in row-vector form, with the translation in row 3. A node without a matrix leaves
  // `out` unchanged.
  if (m && out) *out = Vec4((*m)(3, 0), (*m)(3, 1), (*m)(3, 2), (*m)(3, 3));
}

bool ModelObject::GetNodeOffset(Vec4* out, int i, int* parentWord) const {
  if (!IsLoaded() || !out || i < 0) return false;
  return model_->GetNode(i, parentWord, out);
}

bool ModelObject::SetNodeOffset(const Vec4* offset, int i, bool detach) {
  if (!IsLoaded() || !offset || i < 0) return false;
  return model_->SetNode(i, detach, offset);
}

bool ModelObject::CopyNodeWorldMatrix(int i, Mat44* out) const {
  if (!out || !IsLoaded() || i < 0 || i >= model_->GetNodeCount() || !world_) return false;
  *out = world_[i];
  return true;
}

// Poses one node by hand. Call it after EvaluateMotion and before ApplyPose, because the next
// evaluation drops the nodes added here.
void ModelObject::SetNodeAnimMatrix(int i, const Mat44& m) {
  if (!animLocals_ || i < 0 || i >= listCapacity_) return;
  // The caller may pass a reference to this very element, which needs no copy.
  if (&animLocals_[i] != &m) animLocals_[i] = m;
  if (total_ < listCapacity_) {
    bool listed = false;
    // Nodes driven by the motion are already listed. Another one is appended behind rangeEnd_,
    // where ApplyPose still binds it but EvaluateMotion does not copy a track over it.
    for (int k = 0; k < total_ && !listed; ++k) listed = targets_[k] == i;
    if (!listed) {
      sources_[total_] = i;
      targets_[total_++] = i;
    }
  }
  nodesChanged_ = true;
}

void ModelObject::SetNodeWorldMatrix(int i, const Mat44& m) {
  if (world_ && i >= 0 && i < GetNodeCount()) world_[i] = m;
}

// The matrix is refreshed even for a listed node, but the node is listed once, since FinishPose
// multiplies once per list entry.
void ModelObject::SetNodeOverrideMatrix(int i, const Mat44& m) {
  if (!override_ || !overrideList_ || i < 0 || i >= listCapacity_) return;
  override_[i] = m;
  for (int k = 0; k < overrideCount_; ++k)
    if (overrideList_[k] == i) return;
  if (overrideCount_ < listCapacity_) overrideList_[overrideCount_++] = i;
}

// Changes the draw palette alone, so the effect lasts until ResetLocalMatrices refills it. Nodes
// without an inverse bind matrix are left as they are.
void ModelObject::SetNodeLocalMatrix(int i, const Mat44& worldSpace) {
  if (!IsLoaded() || !drawPalette_) return;
  const Mat44* bind = model_->GetInverseBind(i);
  if (bind) Mat44Multiply(drawPalette_[i], *bind, worldSpace);
}

void ModelObject::ResetLocalMatrices() {
  // memcpy must not be given overlapping ranges, hence the test for equal pointers.
  if (!skin_ || !drawPalette_ || skin_ == drawPalette_) return;
  std::memcpy(drawPalette_, skin_, sizeof(Mat44) * static_cast<std::size_t>(GetNodeCount()));
}

int ModelObject::SetRootNode(int i) {
  if (!IsLoaded()) {
    rootNode_ = -1;
    return -1;
  }
  // Stored without a range check; PlayMotion and EvaluateMotion compare it with the node count
  // before using it.
  rootNode_ = i;
  model_->SetRootNode(i);
  return i;
}

void ModelObject::GetRootNodeMatrix(Mat44& out) const {
  if (IsLoaded())
    model_->GetRootMatrix(out);
  else
    Mat44SetIdentity(out);
}

bool ModelObject::SetOutlineDepthBias(std::uint32_t a, std::uint32_t b) {
  auto* toon = outline_ ? dynamic_cast<CKmd_Toon*>(model_) : nullptr;
  if (!toon) return false;
  toon->SetDepthBias(a, b);
  return true;
}
bool ModelObject::GetOutlineDepthBias(std::uint32_t* a, std::uint32_t* b) const {
  auto* toon = outline_ ? dynamic_cast<const CKmd_Toon*>(model_) : nullptr;
  if (!toon) return false;
  toon->GetDepthBias(a, b);
  return true;
}

// ---- motion ----

void ModelObject::StartMotion(CKmo* m, bool loop) {
  MotionChannel& c = channel_;
  // A cross-fade needs equal track counts; otherwise, or when either motion is null, the new
  // motion starts without one.
  CKmo* previous = c.motion && m && c.motion->GetTrackCount() == m->GetTrackCount() ? c.motion : nullptr;
  c.blendFrom = previous;
  if (previous) {
    c.blendFromFrame = c.frame;
    // Holds the old motion at the end it was played to: a 100-frame motion cut at 40 fades from at
    // most 40. This must run before endFrame is replaced below.
    if (previous->GetFrameCount() > c.endFrame && c.blendFromFrame >= c.endFrame) c.blendFromFrame = c.endFrame;
  }
  c.frame = 0;
  c.loop = loop;
  c.speed = 1.0f;
  c.startFrame = c.endFrame = 0;
  c.blendElapsed = 0;
  c.motion = m;
  if (m) c.endFrame = static_cast<float>(m->GetFrameCount());
}

void ModelObject::PlayMotion(CKmo* motion, bool loop, int ch) {
  if (ModelObject* p = Followed()) return p->PlayMotion(motion, loop, ch);
  if (ch != 0) return;
  motionRestarted_ = true;
  // Must be decided before StartMotion replaces channel_.motion.
  const bool blending = channel_.motion && motion && channel_.motion->GetTrackCount() == motion->GetTrackCount();
  StartMotion(motion, loop);
  // The weight belongs to the old motion: 1 shows the old pose alone and 0 the new one.
  if (blending) channel_.blendWeight = 1.0f;
  // The root's own track is never cross-faded.
  if (motion && rootNode_ >= 0 && IsLoaded() && rootNode_ < model_->GetNodeCount()) {
    const int track = motion->TrackIndexByKey(model_->GetNodes()[rootNode_].nameKey);
    // The flag is stored in the motion itself, so it holds for other objects playing it too.
    if (track >= 0) motion->SetTrackBlendEnabled(track, false);
  }
}

// A null motion drops the current one at once. A blend length of zero or less cuts straight to the
// new motion.
void ModelObject::PlayMotionEx(CKmo* m, const MotionPlayParams& p, int ch) {
  if (ModelObject* parent = Followed()) return parent->PlayMotionEx(m, p, ch);
  if (ch != 0) return;
  motionRestarted_ = true;
  MotionChannel& c = channel_;
  if (!m) {
    c.motion = c.blendFrom = nullptr;
    return;
  }
  c.blendLength = p.blendFrames;
  if (c.blendLength > 0) {
    c.blendElapsed = 0;
    c.blendWeight = 1.0f;
    CKmo* previous = c.motion && c.motion->GetTrackCount() == m->GetTrackCount() ? c.motion : nullptr;
    c.blendFrom = previous;
    if (previous) {
      c.blendFromFrame = c.frame;
      if (previous->GetFrameCount() > c.endFrame && c.blendFromFrame >= c.endFrame) c.blendFromFrame = c.endFrame;
    }
  } else {
    c.blendFrom = nullptr;
  }
  c.motion = m;
  c.frame = p.initialFrame;
  c.loop = p.loop;
  c.speed = p.speed;
  c.startFrame = p.startFrame;
  // A negative end frame means the whole length of the motion.
  c.endFrame = p.endFrame < 0 ? static_cast<float>(m->GetFrameCount()) : p.endFrame;
}

void ModelObject::StopMotion(int ch) {
  if (ModelObject* p = Followed()) return p->StopMotion(ch);
  if (ch == 0) channel_.Stop();
}

bool ModelObject::IsMotionEnding(int ch, float lookahead) const {
  if (ModelObject* p = Followed()) return p->IsMotionEnding(ch, lookahead);
  if (!IsLoaded() || ch != 0) return true;
  const MotionChannel& c = channel_;
  if (c.loop) return false;
  if (!c.motion) return true;
  const float t = c.frame + lookahead;
  // The last whole frame is endFrame - 1. With an end of 60, frame 55 and a lookahead of 4 reach
  // 59 and count as ending. Backward playback ends at the start frame.
  return c.speed < 0 ? t <= c.startFrame : t >= c.endFrame - 1;
}

bool ModelObject::IsMotionFinished() const {
  const MotionChannel& c = channel_;
  if (c.loop) return false;
  if (!c.motion) return true;
  return c.speed < 0 ? c.frame <= c.startFrame : c.frame >= c.endFrame - 1;
}

// A step of 0 rebuilds the pose at the given frame without moving time on, although AdvanceFrame
// still applies its limits to a frame past the end.
void ModelObject::SetMotionFrame(float frame, int ch) {
  if (ModelObject* p = Followed()) return p->SetMotionFrame(frame, ch);
  if (ch != 0) return;
  channel_.frame = frame;
  EvaluateMotion(0);
  ApplyPose();
}

float ModelObject::GetMotionFrame(int ch) const {
  if (ModelObject* p = Followed()) return p->GetMotionFrame(ch);
  return ch == 0 ? channel_.frame : 0.0f;
}
float ModelObject::GetEndFrame(int ch) const {
  if (ModelObject* p = Followed()) return p->GetEndFrame(ch);
  return ch == 0 ? channel_.endFrame : 0.0f;
}
void ModelObject::SetMotionSpeed(float speed, int ch) {
  if (ModelObject* p = Followed()) return p->SetMotionSpeed(speed, ch);
  if (ch == 0) channel_.speed = speed;
}
float ModelObject::GetMotionSpeed(int ch) const {
  if (ModelObject* p = Followed()) return p->GetMotionSpeed(ch);
  return ch == 0 ? channel_.speed : 0.0f;
}
void ModelObject::SetBlendFrames(float frames, int ch) {
  if (ModelObject* p = Followed()) return p->SetBlendFrames(frames, ch);
  if (ch == 0) channel_.blendLength = frames;
}
bool ModelObject::IsMotionLooping(int ch) const {
  if (ModelObject* p = Followed()) return p->IsMotionLooping(ch);
  return ch == 0 && channel_.loop;
}

void ModelObject::AdvanceBlend(float step) {
  MotionChannel& c = channel_;
  if (!c.blendFrom) return;
  // Fade time follows the playback speed. With length 10, speed 1 and step 1 the weight runs 0.9,
  // 0.8 and so on, and the tenth call drops the old motion.
  c.blendElapsed += c.speed * step;
  if (c.blendElapsed >= c.blendLength) {
    c.blendFrom = nullptr;
    c.blendWeight = 0;
    return;
  }
  float w = c.blendLength > 0 ? 1.0f - c.blendElapsed / c.blendLength : 0.0f;
  // Backward playback makes the elapsed time negative: -2 of 10 gives 1.2, which is cut to 1.
  if (w > 1.0f) w = 1.0f;
  if (w < 0.0f) {
    c.blendFrom = nullptr;
    w = 0;
  }
  c.blendWeight = w;
}

void ModelObject::AdvanceFrame(float step) {
  MotionChannel& c = channel_;
  c.frame += c.speed * step;
  c.wrapped = false;
  if (c.loop) {
    if (c.frame > c.endFrame) {
      c.wrapped = true;
      // Keeps the overshoot: with range 0 to 60, 60.5 becomes 0.5. If the step was longer than the
      // range, the frame is still past the end and goes to the start.
      c.frame = c.frame - c.endFrame + c.startFrame;
      if (c.frame > c.endFrame) c.frame = c.startFrame;
    }
  } else if (c.speed < 0) {
    // Backward playback stops at the start frame, taking a negative one as 0.
    if (c.frame <= c.startFrame) c.frame = c.startFrame < 0 ? 0 : c.startFrame;
  } else if (c.frame > c.endFrame) {
    c.frame = c.endFrame;
  }
}

// Pairs motion tracks with model nodes by name key, so a motion fits models with other node
// orders. Pair k says that track sources_[k] moves node targets_[k]. It runs after a motion was
// started, not per frame.
void ModelObject::BuildNodeMap() {
  rangeStart_ = rangeEnd_ = total_ = 0;
  CKmo* m = channel_.motion;
  const int nodes = model_->GetNodeCount();
  if (m && m->IsLoaded() && sources_) {
    int last = -1, mapped = 0;
    for (int k = 0; k < m->GetTrackCount(); ++k) {
      if (!m->IsTrackEnabled(k) || mapped >= nodes) continue;
      const NameKey key = m->BoneKey(k);
      int found = -1;
      // Searches onward from the last match and then backward, so tracks in node order are found
      // at the first comparison. Starting from -1, the first search covers the whole list.
      for (int l = last + 1; l < nodes && found < 0; ++l)
        if (model_->GetNodes()[l].nameKey == key) found = l;
      for (int l = last - 1; l >= 0 && found < 0; --l)
        if (model_->GetNodes()[l].nameKey == key) found = l;
      if (found < 0) continue;
      // Only tracks the motion output holds can be copied to a node.
      if (rangeEnd_ < listCapacity_ && k < nodeCapacity_) {
        sources_[rangeEnd_] = k;
        targets_[rangeEnd_++] = found;
        ++mapped;
      }
      last = found;
    }
  }
  CKmo* from = channel_.blendFrom;
  channel_.mapNeeded = false;
  if (m && from && channel_.nodeMap) {
    // Blending pairs tracks by number unless a map is given. The map is therefore built just when
    // the bones differ in order or name, and holds for each own track the old motion's track of
    // the same bone.
    bool same = m->GetTrackCount() == from->GetTrackCount();
    for (int t = 0; same && t < m->GetTrackCount(); ++t) same = m->BoneKey(t) == from->BoneKey(t);
    if (!same) {
      channel_.mapNeeded = true;
      const int n = m->GetTrackCount() < listCapacity_ ? m->GetTrackCount() : listCapacity_;
      for (int t = 0; t < n; ++t) channel_.nodeMap[t] = from->TrackIndexByKey(m->BoneKey(t));
    }
  }
}

// Samples at the current frame and then advances it, so a new motion shows its initial frame
// first. The blend weight is advanced before sampling.
void ModelObject::EvaluateMotion(float step) {
  // An object that shares matrices without following leaves them to their owner; writing here
  // would overwrite the owner's pose.
  if (parent_ && !followParent_) return;
  if (ModelObject* p = Followed()) return p->EvaluateMotion(step);
  if (!IsLoaded() || !animLocals_) return;
  // The draw palette is left alone: the draw may be reading it while the next
  // frame's motions are evaluated, and ResetLocalMatrices refills it whole.
  for (int k = rangeEnd_; k < total_; ++k) {
    const int node = targets_[k];
    if (node >= 0 && node < nodeCapacity_) Mat44SetIdentity(motionOutput_[node]);
  }
  if (motionRestarted_) {
    motionRestarted_ = false;
    BuildNodeMap();
  }
  // Forgets the nodes that SetNodeAnimMatrix appended, keeping the pairs that come from the
  // motion.
  total_ = rangeEnd_;
  MotionChannel& c = channel_;
  if (!c.motion) {
    // ApplyPose then passes no animated matrices to the model.
    nodesChanged_ = false;
    return;
  }
  CKmo* m = c.motion;
  m->SetOutput(motionOutput_, serial_);
  m->SetOutputCount(nodeCapacity_, serial_);
  AdvanceBlend(step);
  // Sampled at this object's own time into its own output: other users of the
  // same motion keep theirs.
  const bool interp = motionOption_;
  const float time = m->WrapTime(c.frame);
  // Three cases: one motion alone, a fade between two times of the same motion, and a fade between
  // two motions, with a node map if their tracks differ.
  if (!c.blendFrom) {
    m->SampleAllAt(motionOutput_, nodeCapacity_, time, interp);
  } else if (c.blendFrom == m) {
    m->BlendTimesAt(motionOutput_, nodeCapacity_, time, c.blendFromFrame, c.blendWeight, interp);
  } else {
    m->BlendRemappedAt(motionOutput_, nodeCapacity_, time, c.blendWeight, c.blendFrom, c.blendFromFrame,
                       c.mapNeeded ? c.nodeMap : nullptr, interp);
  }
  // Replaces the root's matrix with the new motion's own value during a fade.
  if (rootNode_ >= 0 && c.blendFrom && rootNode_ < model_->GetNodeCount()) {
    const int track = m->TrackIndexByKey(model_->GetNodes()[rootNode_].nameKey);
    if (track >= 0 && track < nodeCapacity_) m->SampleTrackAt(&motionOutput_[track], track, time, interp);
  }
  AdvanceFrame(step);
  for (int k = 0; k < rangeEnd_; ++k) animLocals_[targets_[k]] = motionOutput_[sources_[k]];
  nodesChanged_ = true;
}

// Runs after the world matrices are computed, so an override moves its own node without being
// passed on to child nodes.
void ModelObject::FinishPose() {
  const int n = model_->GetNodeCount();
  if (!skin_) return;
  for (int k = 0; k < overrideCount_; ++k) {
    const int i = overrideList_[k];
    if (i < 0 || i >= n) continue;
    // Copied because world_[i] is both an operand and the result. With row vectors the override
    // acts first, in the node's own space.
    const Mat44 w = world_[i];
    Mat44Multiply(world_[i], override_[i], w);
  }
  // A vertex goes from bind pose to node space and then to the world. Without inverse bind
  // matrices skin_ keeps its former contents.
  if (model_->HasInverseBind())
    for (int i = 0; i < n; ++i) Mat44Multiply(skin_[i], *model_->GetInverseBind(i), world_[i]);
}

// Lends this object's matrices to the model, computes the node matrices and takes the bindings
// back, so the next user of the model does not inherit them.
void ModelObject::ApplyPose() {
  if (parent_ && !followParent_) return;
  if (ModelObject* p = Followed()) return p->ApplyPose();
  if (!IsLoaded() || !world_) return;
  const Mat44* saved = model_->AnimatedMatrices();
  // Null when neither a motion nor a manual matrix changed the nodes; the listed nodes are then
  // bound to null.
  model_->SetAnimatedMatrices(nodesChanged_ ? animLocals_ : nullptr);
  model_->SetNodeWorldMatrices(world_);
  const Mat44* source = model_->AnimatedMatrices();
  for (int k = 0; k < total_; ++k) model_->BindNode(targets_[k], source ? &source[targets_[k]] : nullptr);
  model_->SetNodesBound(true);
  model_->ComputeNodeMatrices(nullptr);
  model_->BindNodes(nullptr, nullptr);
  model_->SetNodesBound(false);
  FinishPose();
  model_->SetAnimatedMatrices(saved);
}

// Takes over the source's local pose but computes world matrices with this model's own nodes.
// `mask` is handed to the node computation.
void ModelObject::CopyPoseFrom(const ModelObject& source, const std::uint8_t* mask) {
  if (!IsLoaded() || !animLocals_ || !world_) return;
  model_->BindNodes(nullptr, nullptr);
  model_->SetNodesBound(false);
  model_->SetAnimatedMatrices(animLocals_);
  model_->SetNodeWorldMatrices(world_);
  const int n = model_->GetNodeCount();
  const CKmo* m = source.channel_.motion;
  if (m && source.motionOutput_) {
    // Matched by bone name, so the two models may order their nodes differently. Bones the
    // source's motion does not hold get identity.
    for (int i = 0; i < n; ++i) {
      const int t = m->TrackIndexByKey(model_->GetNodes()[i].nameKey);
      if (t >= 0 && t < source.nodeCapacity_)
        animLocals_[i] = source.motionOutput_[t];
      else
        Mat44SetIdentity(animLocals_[i]);
    }
  } else if (source.animLocals_) {
    // Without motion output the matrices are copied by node number, which suits models with the
    // same node order. The smaller count keeps the copy inside both arrays.
    const int count = n < source.listCapacity_ ? n : source.listCapacity_;
    std::memcpy(animLocals_, source.animLocals_, sizeof(Mat44) * static_cast<std::size_t>(count));
  }
  model_->ComputeNodeMatrices(mask);
  FinishPose();
}

// ---- drawing ----

void ModelObject::SetupA(const DrawArgs& a) {
  model_->SetCamera(cullCamera_);
  // Null arguments leave the model's current matrices in place. PrepareView comes last so that it
  // works on the new ones.
  if (a.projection) model_->SetProjectionMatrix(*a.projection);
  if (a.view) model_->SetViewMatrix(*a.view);
  if (a.world) model_->SetWorldMatrix(*a.world);
  model_->PrepareView();
}

// Needs SetupA first, as it tests the view prepared there. Mesh -1 asks about the model as a
// whole.
bool ModelObject::ModelCulled(const DrawArgs& a) const {
  if (!a.cull) return false;
  return !model_->IsInView() || !model_->IsMeshVisible(-1, cullCamera_, a.world, nullptr);
}

// The order matters: swaps go on top of the base set, extra swaps after the ordinary ones, and the
// animation writes the offsets and opacities that ObjectMaterialStep reads while drawing.
void ModelObject::SwapsAndMatAnim(bool extraSwaps) {
  ApplyTextureSwaps();
  if (extraSwaps) ApplyExtraSwaps();
  matAnim_.Apply(&lastAlpha_);
}

// A sharing object takes the palette from its leader at draw time. The returned pointer must go to
// PaletteOut, which gives the model its former palette back.
const Mat44* ModelObject::PaletteIn(bool alternate) {
  const Mat44* palette = parent_ ? parent_->drawPalette_ : drawPalette_;
  const Mat44* saved = model_->SkinMatrices();
  if (palette) model_->SetSkinMatrices(palette);
  model_->SetAlternateProgram(alternate);
  return saved;
}

void ModelObject::PaletteOut(const Mat44* saved) { model_->SetSkinMatrices(saved); }

bool ModelObject::MeshSelected(const DrawArgs& a, int mesh) const {
  // Without groups or without a mask the mesh counts as selected. Otherwise its group picks the
  // mask entry: a mesh in group 2 is skipped when mask[2] is 0, so the mask must reach the highest
  // group number.
  return !a.groups || !a.mask || a.mask[a.groups[mesh]] != 0;
}

bool ModelObject::MeshCulled(const DrawArgs& a, int mesh) const {
  if (!(a.cull && perMeshCulling_ && cullCamera_)) return false;
  return !model_->IsMeshVisible(mesh, cullCamera_, a.world, nullptr) || !model_->IsMeshInView(mesh);
}

// Takes one fog value for the whole model from the centre of its box, and does so for shade kinds
// 3 to 5.
void ModelObject::FogStep() {
  const int kind = model_->ShadeKind();
  if (kind < 3 || kind > 5) return;
  Mat44 wv, wvp;
  Mat44Multiply(wv, model_->WorldMatrix(), model_->ViewMatrix());
  Mat44Multiply(wvp, wv, model_->ProjectionMatrix());
  const Vec4 c((model_->BoxMin().x + model_->BoxMax().x) * 0.5f, (model_->BoxMin().y + model_->BoxMax().y) * 0.5f,
               (model_->BoxMin().z + model_->BoxMax().z) * 0.5f, 1);
  Vec4 p, fog;
  const float* m = wvp.data();
  // Row vector times matrix with w = 1: p.x is c.x m[0] + c.y m[4] + c.z m[8] + m[12].
  for (int j = 0; j < 4; ++j) (&p.x)[j] = c.x * m[j] + c.y * m[4 + j] + c.z * m[8 + j] + m[12 + j];
  SetFogParams(GetFogAttenuation(fog, p));
}

void ModelObject::ObjectMaterialStep(KmdDrawRecord& r) {
  int v = -1;
  ShaderProgram* program = model_->ChooseMainProgram(r, &v);
  model_->SetCurrentProgram(program);
  // Stays false until ActivateShader at the end, so the returns for a missing program or zero
  // opacity leave the shader marked not ready.
  model_->SetShaderReady(false);
  if (!program) return;
  const KmdMaterial& m = *r.material;
  if (m.opacity <= 0.0f) return;
  ColorRGBA tint = GetCurrentTint();
  // Replaces the alpha alone; the tint's colour stays as the caller set it.
  tint.w = m.opacity;
  SetCurrentTint(tint);
  SetShininessX(m.param);
  for (int l = 0; l < m.layerCount; ++l) {
    const KmdTextureLayer& layer = m.layers[l];
    if (!model_->SlotTexture(layer.slot)) continue;
    model_->SetStageTexture(layer.stage, layer.slot);
    // Undoes the packing in CMatAnim::Apply, the factor being close to 1/32767: a stored 16383
    // comes back as about 0.5.
    SetUVScaleConst(l, Vec4(layer.uScale, layer.vScale, layer.u * 3.051e-5f, layer.v * 3.051e-5f));
  }
  model_->BindSharedModelTextures(v, m.shaderKey);
  model_->ActivateShader(r);
}

// Walks the mesh's records in order, because material and palette records set the state for the
// triangles after them. With `dataFirst` the cull mode is left alone and material data is set up
// before the shader.
void ModelObject::ObjectMeshDraw(int mesh, bool dataFirst) {
  const KmdMeshRecord* m = model_->Mesh(mesh);
  if (!m) return;
  if (!dataFirst) SetCullMode(m->cullMode == 1 || m->cullMode == 2 ? m->cullMode : 0);
  model_->SetShaderReady(false);
  for (int i = 0; i < m->recordCount; ++i) {
    KmdDrawRecord& r = model_->Records()[m->firstRecord + i];
    if (r.kind == kKmdDrawMaterial) {
      if (dataFirst) model_->SetupMaterialData(r);
      ObjectMaterialStep(r);
    } else if (r.kind == kKmdDrawTriangles) {
      model_->DrawTriangles(r);
    } else if (r.kind == kKmdDrawPalette) {
      model_->UploadPalette(r);
    }
  }
}

// Tests tint and view again for the single mesh and sets its fog, so callers need not have done
// so.
void ModelObject::GatedMeshDraw(int mesh) {
  if (!IsLoaded() || !ModelColourVisible() || !model_->IsMeshInView(mesh)) return;
  FogStep();
  ObjectMeshDraw(mesh, false);
}

// False means hidden, transparent or culled. Once past culling the result is true, even if
// BeginDraw refused and no mesh was drawn.
bool ModelObject::Draw(const DrawArgs& a) {
  if (!IsLoaded() || !visible_ || !ModelColourVisible()) return false;
  SetupA(a);
  if (ModelCulled(a)) return false;
  SwapsAndMatAnim();
  const Mat44* saved = PaletteIn(a.alternate);
  if (model_->BeginDraw() == 1) {
    FogStep();
    for (int i = 0; i < model_->GetMeshCount(); ++i)
      if (MeshSelected(a, i) && !MeshCulled(a, i)) ObjectMeshDraw(i, false);
    model_->EndDraw();
  }
  PaletteOut(saved);
  // Removes this object's swaps from the model so that another object drawn with it does not show
  // them.
  model_->ClearTextureOverrides();
  return true;
}

bool ModelObject::DrawNoDepth(const DrawArgs& a) {
  if (!model_) return true;
  if (!IsLoaded() || !visible_) return false;
  SetupA(a);
  if (ModelCulled(a)) return false;
  SwapsAndMatAnim();
  const Mat44* saved = PaletteIn(a.alternate);
  model_->BeginDraw();
  // Set after BeginDraw, so that this depth state is the one in force when the meshes are drawn.
  SetZFunc(7);
  SetZWrite(0);
  for (int i = 0; i < model_->GetMeshCount(); ++i)
    if (MeshSelected(a, i) && !MeshCulled(a, i)) GatedMeshDraw(i);
  model_->EndDraw();
  PaletteOut(saved);
  model_->ClearTextureOverrides();
  return true;
}

// The tint is not tested up front, but GatedMeshDraw still skips meshes while its alpha is zero.
// Extra swaps apply here, and the camera's per-mesh culling is left out.
bool ModelObject::DrawIgnoringFade(const DrawArgs& a) {
  if (!model_) return true;
  if (!IsLoaded() || !visible_) return false;
  SetupA(a);
  if (ModelCulled(a)) return false;
  SwapsAndMatAnim(true);
  const Mat44* saved = PaletteIn(a.alternate);
  model_->MakeCurrent();
  for (int i = 0; i < model_->GetMeshCount(); ++i)
    if (MeshSelected(a, i)) GatedMeshDraw(i);
  model_->EndDraw();
  PaletteOut(saved);
  model_->ClearTextureOverrides();
  return true;
}

// Returns -1 without a model or when hidden, otherwise the result of EndDraw, which is called even
// if the model is not loaded. There is no culling of the whole model.
int ModelObject::DrawUi(const DrawArgs& a) {
  if (!model_ || !visible_) return -1;
  model_->SetCamera(cullCamera_);
  if (a.projection) model_->SetProjectionMatrix(*a.projection);
  if (a.view) model_->SetViewMatrix(*a.view);
  if (a.world) model_->SetWorldMatrix(*a.world);
  if (IsLoaded()) {
    SwapsAndMatAnim(true);
    const Mat44* saved = PaletteIn(a.alternate);
    model_->MakeCurrent();
    for (int i = 0; i < model_->GetMeshCount(); ++i) {
      // With a mask the caller's choice is final: selected meshes skip the tint, view and fog
      // steps of GatedMeshDraw.
      if (a.mask) {
        if (MeshSelected(a, i)) ObjectMeshDraw(i, false);
      } else {
        GatedMeshDraw(i);
      }
    }
    PaletteOut(saved);
    model_->ClearTextureOverrides();
  }
  return model_->EndDraw();
}

bool ModelObject::DrawOutline(const DrawArgs& a) {
  if (!outline_ || !IsLoaded() || !visible_ || !ModelColourVisible()) return false;
  auto* toon = dynamic_cast<CKmd_Toon*>(model_);
  if (!toon) return false;
  SetupA(a);
  if (ModelCulled(a)) return false;
  // True here still means visible; there was just no drawing pass to fill.
  if (model_->BeginDraw() != 1) return true;
  FogStep();
  // The material animation is not applied again, so materials keep the values last written to
  // them.
  ApplyTextureSwaps();
  const Mat44* saved = PaletteIn(a.alternate);
  // A mask needs the outline drawn mesh by mesh; without one a single call covers the model and
  // the per-mesh culling is skipped.
  if (a.mask) {
    for (int i = 0; i < model_->GetMeshCount(); ++i)
      if (MeshSelected(a, i) && !MeshCulled(a, i)) toon->DrawOutlineMesh(i, false);
  } else {
    toon->DrawOutline(false);
  }
  model_->EndDraw();
  PaletteOut(saved);
  model_->ClearTextureOverrides();
  return true;
}

// Sets no camera, matrices or palette, so the caller must have prepared the model before this.
bool ModelObject::DrawPrepared() {
  if (!IsLoaded() || !visible_) return false;
  SwapsAndMatAnim();
  SetZFunc(3);
  SetZWrite(1);
  for (int i = 0; i < model_->GetMeshCount(); ++i) GatedMeshDraw(i);
  model_->EndDraw();
  return true;
}

bool ModelObject::DrawOnTop() {
  if (!IsLoaded() || !visible_) return false;
  SwapsAndMatAnim();
  model_->SetAlternateProgram(true);
  if (drawPalette_) model_->SetSkinMatrices(drawPalette_);
  SetShaderVariant(1);
  SetZWrite(0);
  SetZFunc(7);
  // Material data goes first and the mesh's cull mode is not set, so the one already in force
  // applies. Neither tint nor view is tested.
  for (int i = 0; i < model_->GetMeshCount(); ++i) ObjectMeshDraw(i, true);
  model_->EndDraw();
  return true;
}
