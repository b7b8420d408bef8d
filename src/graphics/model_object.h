#pragma once
// Model objects: how the rest of the game owns, poses and draws one KMD model.
// A ModelObject ties a model (CKmdIns) to its texture set, owns the per-node
// matrix buffers, plays one motion on its motion channel, plays a material
// animation, keeps sixteen texture swaps and draws the model in several ways.
// Characters, field objects, items and widget layouts embed them.
//
// A model object may follow another (its parent): it then shares the parent's
// matrix buffers and, with its follow flag set, hands every motion and pose
// operation to the parent. A parent that is released first cuts its followers
// loose, so a follower never reads buffers that are gone.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/math.h"
#include "core/name_hash.h"
#include "graphics/kmd/ckmd_base.h"
#include "graphics/kmd/ckmo.h"

class CCamera;
class CTexture;

// ---- material animation ----

// A checked material animation block: frames of entries that set the first
// layer's offsets and the opacity of materials.
struct MatAnimBlock {
  int frames = 0;
  int perFrame = 0;
  bool loop = false;
  const MatAnimEntry* entries = nullptr;
};
// False (with the reason) when the block's counts do not fit its size.
bool CheckMatAnimBlock(const void* data, std::size_t size, MatAnimBlock* out, const char** why);

class CMatAnim {
 public:
  CMatAnim() { Reset(); }
  virtual ~CMatAnim() = default;

  void Reset();
  void Bind(CKmdIns* model) { model_ = model; }
  CKmdIns* Model() const { return model_; }
  // Both channels play the block from `start` to `end` (negative: its last frame).
  // A null or refused block (logged with `name`) does nothing.
  bool Play(const void* block, std::size_t size, float speed, float start, float end, const char* name = nullptr);
  void SetState(int value) { state_[0] = state_[1] = value; }
  int State(int channel) const { return state_[channel & 1]; }
  void Advance(float step);
  // Both channels at `frame` (clamped to their ends), for the update and the draw alike.
  void SetFrame(float frame);
  // The draw frame trails the update frame by one store.
  void Store();
  bool IsFinished() const;
  // Writes the draw frame's offsets and opacities into the model's materials.
  void Apply(float* lastAlpha);
  bool SetMaterialValue(float v);
  float GetMaterialValue() const { return opacity_; }
  float Frame(int channel) const { return frame_[channel & 1]; }
  float DrawFrame(int channel) const { return draw_[channel & 1]; }

 private:
  int state_[2];
  float speed_[2], frame_[2], stored_[2], draw_[2], loopFrame_[2], end_[2];
  CKmdIns* model_ = nullptr;
  MatAnimBlock block_[2];
  bool hasBlock_[2];
  float opacity_ = 1.0f;
};

// ---- motion channel ----

struct MotionPlayParams {
  float speed = 1.0f;
  float initialFrame = 0.0f;
  float startFrame = 0.0f;
  float endFrame = -1.0f;  // negative: the motion's frame count
  float blendFrames = 0.0f;
  bool loop = false;
};

struct MotionChannel {
  CKmo* motion = nullptr;
  CKmo* blendFrom = nullptr;
  float frame = 0, startFrame = 0, endFrame = 0, blendFromFrame = 0;
  float speed = 1.0f;
  float blendElapsed = 0, blendLength = 10.0f, blendWeight = 0;
  int* nodeMap = nullptr;  // per track: the blend-from motion's track with the same key, or -1
  Mat44* output = nullptr;
  bool loop = false, wrapped = false, mapNeeded = false;

  void Clear();
  void Stop();
};

struct TextureSwapSlot {
  NameKey key = 0;  // material name key; 0 = free
  int material = -1;
  int slotId = -1;
  const CTexture* set = nullptr;
  int index = 0;
};

// What the widget framework keeps of a model's playback; the model object
// only resets it and hands out its address.
struct WidgetPlaybackRecord {
  std::int32_t indices[3] = {-1, -1, -1};
  std::uint32_t word0 = 0;
  float frame = 0.0f;
  std::uint32_t word1 = 0;
  float frameCount = 0.0f;
  std::uint8_t flag = 0;
};

// ---- the model object ----

class ModelObject {
 public:
  static constexpr int kSwapSlots = 16;

  ModelObject() { Reset(); }
  ~ModelObject() { Release(); }
  ModelObject(const ModelObject&) = delete;
  ModelObject& operator=(const ModelObject&) = delete;

  // Bytes a caller block needs for n nodes.
  static std::size_t NodeBufferSize(int n);

  void Reset();
  // Returns the bytes used from the caller block (0 without one).
  std::size_t Create(CKmdIns* model, const CTexture* set, int nodeCapacity, bool outline = false,
                     ModelObject* shareWith = nullptr, void* block = nullptr, bool noPrivateNodeMap = false);
  void Release();
  bool IsLoaded() const { return model_ && model_->IsLoaded(); }
  CKmdIns* Model() const { return model_; }
  int SerialNumber() const { return serial_; }

  bool IsVisible() const { return visible_; }
  void SetVisible(bool v) { visible_ = v; }
  void SetMotionOption(bool interpolate) { motionOption_ = interpolate; }
  void SetFollowParent(bool follow) { followParent_ = follow; }
  ModelObject* Parent() const { return parent_; }
  void SetCullCamera(const CCamera* camera) { cullCamera_ = camera; }
  void SetPerMeshCulling(bool on) { perMeshCulling_ = on; }

  // Textures.
  void SetTexture(const CTexture* set, int index, int slot);
  const CTexture* TextureSet() const { return set_; }
  void BindTextureSet(const CTexture* set);
  bool SwapTexture(const char* material, int layer, const CTexture* set, int index);
  void ApplyTextureSwaps();
  // Further swap records, applied after the sixteen slots by the draws that
  // ignore the fade and the UI draw; the object keeps its own copy.
  void SetExtraSwaps(const TextureSwapSlot* records, int count);
  void ApplyExtraSwaps();
  void SetShaderReplacement(std::uint32_t key, int number);
  void ClearShaderReplacements();

  // Material animation.
  CMatAnim& MatAnim() { return matAnim_; }
  void BindMatAnim() { matAnim_.Bind(model_); }
  bool PlayMatAnim(const void* block, std::size_t size, float speed, float start, float end) {
    return matAnim_.Play(block, size, speed, start, end, model_ ? model_->Name().c_str() : nullptr);
  }
  // Writes the state word of both channels (-1 stops them).
  void SetMatAnimState(int value) { matAnim_.SetState(value); }
  void AdvanceMatAnim(float step) { matAnim_.Advance(step); }
  void SetMatFrame(float frame) { matAnim_.SetFrame(frame); }
  void StorePreviousFrame();
  void StoreMatAnimFrame() { matAnim_.Store(); }
  bool IsMatAnimFinished() const { return matAnim_.IsFinished(); }
  bool SetMaterialValue(float v) { return IsLoaded() && matAnim_.SetMaterialValue(v); }
  float GetMaterialValue() const { return matAnim_.GetMaterialValue(); }
  float LastMaterialAlpha() const { return lastAlpha_; }

  // Material effect channels: the model's materials whose shader key is the
  // channel's four-letter tag ("RIM1" as its four bytes). A channel reports
  // the authored values of its first material; its mode (0, 1 or 2; -1 after
  // a reset) is this object's own. Nothing happens on a model that is not
  // loaded or has no material of that tag.
  struct MaterialEffectValues {
    float delay = 0.0f, target = 0.0f, step = 0.0f, value = 0.0f;
  };
  static constexpr int kMaterialEffectChannels = 4;
  void ResetMaterialEffects();
  void SetMaterialEffectMode(std::uint32_t tag, int mode);
  int GetMaterialEffectMode(std::uint32_t tag) const;
  bool GetMaterialEffect(std::uint32_t tag, MaterialEffectValues* out) const;

  // Nodes.
  int GetNodeCount() const;
  int FindNode(const char* name) const { return FindNodeByHash(NameHash(name)); }
  int FindNodeByHash(NameKey key) const;
  Mat44* GetNodeAnimMatrix(int i) const { return Entry(animLocals_, i); }
  Mat44* GetNodeWorldMatrix(int i) const { return Entry(world_, i); }
  Mat44* GetNodeOverrideMatrix(int i) const { return Entry(override_, i); }
  bool CopyNodeWorldMatrix(int i, Mat44* out) const;
  // The translation row of world matrix i; nothing written without the array.
  void GetNodePosition(int i, Vec4* out) const;
  // The rest offset (x, y, z, 1) and parent word of node i in the model data,
  // or a new rest offset and the node detached (parent word + 1000) or
  // attached again. The model data is shared by every user of the model.
  bool GetNodeOffset(Vec4* out, int i, int* parentWord) const;
  bool SetNodeOffset(const Vec4* offset, int i, bool detach);
  void SetNodeAnimMatrix(int i, const Mat44& m);
  void SetNodeWorldMatrix(int i, const Mat44& m);
  void SetNodeOverrideMatrix(int i, const Mat44& m);
  Mat44* GetWorkingMatrices() const { return drawPalette_; }
  const Mat44* SkinPalette() const { return skin_; }
  void SetNodeLocalMatrix(int i, const Mat44& worldSpace);
  // The draw palette becomes the skin palette of the last pose.
  void ResetLocalMatrices();
  int SetRootNode(int i);
  void GetRootNodeMatrix(Mat44& out) const;
  bool SetOutlineDepthBias(std::uint32_t a, std::uint32_t b);
  bool GetOutlineDepthBias(std::uint32_t* a, std::uint32_t* b) const;
  WidgetPlaybackRecord* GetWidgetRecord() { return &widgetRecord_; }

  // Motion (channel 0 only).
  void PlayMotion(CKmo* motion, bool loop, int channel = 0);
  void PlayMotionEx(CKmo* motion, const MotionPlayParams& params, int channel = 0);
  void StopMotion(int channel = 0);
  CKmo* GetMotion(int channel = 0) const { return channel == 0 ? channel_.motion : nullptr; }
  bool HasMotion() const { return channel_.motion != nullptr; }
  bool IsMotionEnding(int channel, float lookahead) const;
  bool IsMotionFinished() const;
  void SetMotionFrame(float frame, int channel = 0);
  float GetMotionFrame(int channel = 0) const;
  float GetEndFrame(int channel = 0) const;
  // This object's own channel, also when it follows a parent.
  float GetEndFrameDirect(int channel = 0) const { return channel == 0 ? channel_.endFrame : 0.0f; }
  void SetMotionSpeed(float speed, int channel = 0);
  float GetMotionSpeed(int channel = 0) const;
  void SetBlendFrames(float frames, int channel = 0);
  bool IsMotionLooping(int channel = 0) const;
  const MotionChannel& Channel() const { return channel_; }
  void EvaluateMotion(float step);
  void ApplyPose();
  void CopyPoseFrom(const ModelObject& source, const std::uint8_t* mask);

  // Drawing. Arguments: view, projection, world; optional mesh groups (a byte
  // per mesh) and group mask (a byte per group); the alternate-program byte and
  // the cull request.
  struct DrawArgs {
    const Mat44* view = nullptr;
    const Mat44* projection = nullptr;
    const Mat44* world = nullptr;
    const std::uint8_t* groups = nullptr;
    const std::uint8_t* mask = nullptr;
    bool alternate = false;
    bool cull = false;
  };
  bool Draw(const DrawArgs& a);
  bool DrawNoDepth(const DrawArgs& a);
  bool DrawIgnoringFade(const DrawArgs& a);
  int DrawUi(const DrawArgs& a);
  bool DrawOutline(const DrawArgs& a);
  bool DrawPrepared();
  bool DrawOnTop();

 private:
  static Mat44* Entry(Mat44* array, int i) { return array && i >= 0 ? &array[i] : nullptr; }
  ModelObject* Followed() const { return parent_ && followParent_ ? parent_ : nullptr; }
  bool SetupBuffers(int capacity, ModelObject* shareWith, std::uint8_t* block, std::size_t* used);
  void DetachFollowers();
  void StartMotion(CKmo* motion, bool loop);
  void BuildNodeMap();
  void AdvanceBlend(float step);
  void AdvanceFrame(float step);
  void FinishPose();
  // Draw steps.
  void SetupA(const DrawArgs& a);
  bool ModelCulled(const DrawArgs& a) const;
  void SwapsAndMatAnim(bool extraSwaps = false);
  const Mat44* PaletteIn(bool alternate);
  void PaletteOut(const Mat44* saved);
  bool MeshSelected(const DrawArgs& a, int mesh) const;
  bool MeshCulled(const DrawArgs& a, int mesh) const;
  void FogStep();
  void GatedMeshDraw(int mesh);
  void ObjectMeshDraw(int mesh, bool dataFirst);
  void ObjectMaterialStep(KmdDrawRecord& record);

  const KmdMaterial* FindEffectMaterial(std::uint32_t tag) const;

  CMatAnim matAnim_;
  struct MaterialEffectChannel {
    std::uint32_t tag = 0;  // 0: free
    int mode = -1;
  } materialEffects_[kMaterialEffectChannels];
  WidgetPlaybackRecord widgetRecord_;
  MotionChannel channel_;
  TextureSwapSlot swaps_[kSwapSlots];
  Mat44* skin_ = nullptr;
  Mat44* drawPalette_ = nullptr;
  Mat44* animLocals_ = nullptr;
  Mat44* world_ = nullptr;
  Mat44* override_ = nullptr;
  ModelObject* parent_ = nullptr;
  std::vector<ModelObject*> followers_;
  std::vector<TextureSwapSlot> extraSwaps_;
  Mat44* motionOutput_ = nullptr;
  CKmdIns* model_ = nullptr;
  const CTexture* set_ = nullptr;
  int serial_ = 0;
  float lastAlpha_ = 1.0f;
  int rangeStart_ = 0, rangeEnd_ = 0, total_ = 0;
  int listCapacity_ = 0;
  int* sources_ = nullptr;
  int* targets_ = nullptr;
  int* overrideList_ = nullptr;
  int rootNode_ = -1;
  int overrideCount_ = 0;
  const CCamera* cullCamera_ = nullptr;
  bool outline_ = false;
  bool followParent_ = false;
  bool nodesChanged_ = false;
  bool motionRestarted_ = false;
  bool perMeshCulling_ = true;
  bool motionOption_ = false;
  bool visible_ = true;
  bool noPrivateNodeMap_ = false;
  int nodeCapacity_ = 0;
  // Buffers allocated here (no caller block).
  std::vector<Mat44> ownedMatrices_;
  std::vector<int> ownedInts_;
};
