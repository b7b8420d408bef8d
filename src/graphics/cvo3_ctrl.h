#pragma once
// The effect host: the game's one controller of the effect runtime. It loads
// effect sets (cats of effect data, textures and models) into sixteen set
// slots, registers their contents with the instance pool, spawns instances at
// fixed places or on model nodes, places every instance each frame and draws
// the 3D and 2D effect passes.
//
// The sets are cats of the asset layer and the followed objects belong to the
// stage; both are reached through hooks that those layers fill at registration.
#include <cstdint>

#include "core/math.h"
#include "core/name_hash.h"
#include "core/thread.h"
#include "graphics/effect_pool.h"

class CCast;
class CCamera;
class CTexture;

inline constexpr int kEffectSetSlots = 16;
inline constexpr const char* kEffectSetArea = "MEM_EFFECT_BM_INFO";

// One parameter entry of a loaded set: name text (terminated), the extra text
// (exactly `extra_size` bytes, not terminated) and the data.
struct EffectParamEntry {
  const char* name;
  const std::uint8_t* extra;
  std::uint32_t extra_size;
  const void* data;
  std::uint32_t size;
};

// What the host needs of the asset layer. A hook left unset answers: nothing
// loads, no set is loaded, no entries, no textures.
struct EffectSetHooks {
  // Queues the load of the "EFFECT" set whose first sub-key is `group` into the
  // effect cat pool's cat `cat_name`, with memory from the named area. False
  // when the asset directory has no such set or the queue refuses it.
  bool (*queue_load)(NameKey group, const char* cat_name, const char* area_name) = nullptr;
  bool (*is_loaded)(const char* cat_name) = nullptr;
  // Parameter entries (section 9) of a loaded cat, in file order.
  int (*param_count)(const char* cat_name) = nullptr;
  bool (*param_at)(const char* cat_name, int i, EffectParamEntry* out) = nullptr;
  // The texture set of that name in the cat's texture section.
  CTexture* (*texture_set)(const char* cat_name, const char* set_name) = nullptr;
  void (*release)(const char* cat_name) = nullptr;
  void (*release_all)() = nullptr;
  // Program start: the effect cat pool gets its slots.
  void (*make_pool)() = nullptr;
  // The name key of the third sub-key text of the group's first "EFFECT" entry, 0 when empty.
  NameKey (*group_sub_key)(NameKey group) = nullptr;
};
void SetEffectSetHooks(const EffectSetHooks& hooks);
const EffectSetHooks& GetEffectSetHooks();

// What the host needs of the stage and the game data: the world matrix of a
// node of a cast's model (nothing written without that model; the host starts
// from the identity) and a cast's time scale (1 while unset).
using EffectNodeMatrixSource = void (*)(const CCast* cast, int model, int node, Mat44& out);
using EffectTimeScaleSource = float (*)(const CCast* cast);
void SetEffectNodeMatrixSource(EffectNodeMatrixSource source);
void SetEffectTimeScaleSource(EffectTimeScaleSource source);

struct EffectFogParams {
  float carried[4];
  float near_plane;
  float far_plane;
  float pair[2];
};
static_assert(sizeof(EffectFogParams) == 32);

struct EffectSetSlot {
  NameKey group;
  std::uint32_t sub_key;
  NameKey cat_key;
  std::int32_t state;  // 0 free, 1 requested, 2 load queued
  std::uint8_t flag;
};
inline constexpr int kEffectSetFree = 0, kEffectSetRequested = 1, kEffectSetQueued = 2;

struct EffectHostState {
  Mat44 view3d, projection3d;
  Mat44 view2d, projection2d;
  float fov;
  float near_plane;
  float far_plane;
  EffectSetSlot slots[kEffectSetSlots];
};

struct EffectSpawnRequest {
  CCast* owner = nullptr;
  int effect = 0;
  Vec4 position{0, 0, 0, 1};
  Vec4 rotation{0, 0, 0, 1};
  Vec4 scale{1, 1, 1, 1};
  Vec4 offset{0, 0, 0, 1};
  Vec4 rotation_offset{0, 0, 0, 1};
  Vec4 colour{1, 1, 1, 1};
  float unused_float = 1.0f;
  int model = -1;
  int node = -1;
  std::int32_t unused_word = 0;
  int protect = 0;
  int follow_time_scale = 1;
};

// Copied into the instance's pool slot at its start.
struct EffectUserBlock {
  CCast* owner;
  std::int32_t model;
  std::int32_t node;
  std::int32_t unused;
  Vec4 offset;
  Vec4 rotation_offset;
  std::int32_t follow_time_scale;
  std::uint8_t zero[8];
};
static_assert(sizeof(EffectUserBlock) == kEffectUserBlockMax);

// The effect numbers stepped twice at their start and ended at once by a stop.
extern const std::int32_t kEffectPrewarmList[];

class CSystem {
 public:
  virtual ~CSystem() = default;
};

class CVo3Ctrl : public CSystem {
 public:
  CVo3Ctrl();
  ~CVo3Ctrl() override;

  bool Init();
  void Reset();
  void Shutdown();
  void ClearEffectSets();
  bool RequestEffectSet(NameKey group, std::uint32_t sub_key);
  void LoadRequestedSets();
  void ReleaseEffectSet(NameKey group, std::uint32_t sub_key);
  void RegisterResources();
  void RebuildResources();
  void Unload();
  // -1 when no effect set is in use (nothing to release or restore), else 0.
  int ReleaseDeviceResources();
  int RestoreDeviceResources();

  EffectHandle Spawn(const EffectSpawnRequest& request);
  void Stop(EffectHandle handle, bool force);
  void Kill(EffectHandle handle, bool force);
  void KillAll(bool force);
  bool IsFinished(EffectHandle handle) const;
  bool IsEffectPlaying(int effect) const;
  int GetEffectKey(EffectHandle handle) const;
  void Hide(EffectHandle handle);
  void Show(EffectHandle handle);
  void ShowProtected();
  void ResumeAll();
  void SetEffectMatrix(EffectHandle handle, const Mat44& matrix, bool one_shot);
  bool OverrideTexture(const char* name, const CTexture* texture);
  void SetFogParams(const EffectFogParams& fog);

  void Update(const CCamera* camera);
  void PrepareFrame(std::uint8_t running);
  void Draw3D();
  void Draw2D();
  void Setup2DCamera();

  static void InstanceCallback(EffectHandle handle, EffectInstanceSlot* slot);

  bool initialised() const { return initialised_; }
  float step() const { return step_; }
  bool paused() const { return paused_ != 0; }
  const EffectFogParams& fog() const { return fog_; }
  int SlotsInUse() const;

 private:
  bool AnySlotInUse() const;
  void RegisterTextures(int slot);
  void RegisterModels(int slot);
  void RegisterEffects(int slot);
  void ReleaseInstancesAndTables();

  CMutex lock_;
  float step_ = 0.0f;
  std::uint8_t paused_ = 0;
  EffectFogParams fog_{};
  bool initialised_ = false;
};

CVo3Ctrl* GetVo3Ctrl();
EffectHostState& GetEffectHostState();
// "MEM_EFFECT_BM_INFO_<slot>".
void EffectSetCatName(int slot, char* out, int size);
