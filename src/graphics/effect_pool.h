#pragma once
// The host side of the effect runtime: 2048 instance slots, each holding a
// runtime instance made in advance for one effect number, name tables through
// which the runtime finds effect data, textures and models, the runtime's
// memory (arenas), and the per-frame update and the two draw passes.
// One pool per program; the stage's update and draw keep its calls apart.
#include <cstdint>

#include "core/math.h"
#include "effect/fx_runtime.h"
#include "graphics/effect_arena.h"

namespace gfx {
class Device;
class Texture;
}  // namespace gfx

inline constexpr int kEffectSlotCount = 2048;
inline constexpr int kEffectArenaCount = 8;
inline constexpr int kEffectPrewarmMax = 255;

// Slot flags.
inline constexpr std::uint32_t kEffectPaused = 1u << 0;
inline constexpr std::uint32_t kEffectHidden = 1u << 1;
inline constexpr std::uint32_t kEffectCallerPlacement = 1u << 2;

using EffectHandle = int;

// The first sixteen words of a start, kept in the slot.
struct EffectStartHead {
  std::int32_t effect_key;
  float position[3];
  float rotation[3];
  float scale[3];
  float colour[3];
  float speed;
  std::int32_t owner;
  std::int32_t draw_order;
};
static_assert(sizeof(EffectStartHead) == 64);

struct EffectStartRecord {
  EffectStartHead head;
  std::uint8_t protect;
  const void* user_block;
  std::int32_t user_block_length;
};
void InitEffectStartRecord(EffectStartRecord* record);

inline constexpr int kEffectUserBlockMax = 64;

struct EffectInstanceSlot {
  Mat44 placement;
  EffectInstanceSlot* next;
  EffectInstanceSlot* previous;
  FxInstance* instance;
  std::int32_t index;
  std::int32_t effect_key;
  std::int32_t preload_index;
  float speed;
  std::int32_t pass;
  EffectStartHead start;
  std::int32_t protect;
  const void* user_block;
  std::int32_t user_block_length;
  std::int32_t arena;
  alignas(16) std::uint8_t user_storage[kEffectUserBlockMax];
  std::uint32_t flags;
  std::uint8_t allocated;
  std::uint8_t running;
  std::uint8_t one_shot;
};

struct EffectPoolConfig {
  gfx::Device* device;
  gfx::Texture* game_target;
  gfx::Texture* game_depth;
  int back_buffer_height;
  int back_buffer_width;
  void* arena0_base;
  std::uint32_t arena0_size;
  std::uint32_t arena0_records;
};

struct EffectPreloadRecord {
  std::int32_t key;
  const char* name;
  std::int32_t count;
  std::int32_t pass;
};

struct EffectCameraSet {
  Mat44 view;
  Mat44 projection;
  float fov;
  float near_plane;
  float far_plane;
};

// What the texture table files under a name: the texture drawn and the one
// registered (an override replaces the first only).
struct EffectTextureRecord {
  gfx::Texture* current;
  gfx::Texture* own;
};

using EffectInstanceCallback = void (*)(EffectHandle handle, EffectInstanceSlot* slot);

namespace EffectInstancePool {

// Set-up and teardown.
bool Init(const EffectPoolConfig& config);
// The game's targets and back-buffer size after a device reset made them anew.
void SetSceneTargets(gfx::Texture* game_target, gfx::Texture* game_depth, int back_buffer_width,
                     int back_buffer_height);
// Releases the device objects of the host's scene copies (their targets are
// default-pool objects, which a reset refuses to outlive); the next copy makes
// them again.
void ReleaseSceneCopies();
void Shutdown();
bool IsReady();
void ReleaseAll();
void ReleaseArena(int arena);
bool AttachArena(int index, int offset, void* block, std::uint32_t size, std::uint32_t records);
void SelectArena(int index, std::uint8_t reset);
void ResetArena(int index, int offset);
void* ArenaAlloc(std::uint32_t size, int index, std::uint32_t alignment, int arena);
bool ArenaFree(void* address);
EffectArena* GetArena(int index);
int CurrentArena();
void SetPrewarmList(const std::int32_t* list);
bool IsPrewarm(std::int32_t effect_key);
void SetInstanceCallback(EffectInstanceCallback callback);

// Resources. Names hold at most 31 characters.
bool RegisterEffectData(const char* name, std::uint32_t size, const void* data);
bool UnregisterEffectData(const char* name);
void ClearEffectData();
bool RegisterTexture(const char* name, gfx::Texture* texture);
bool UnregisterTexture(const char* name);
void ClearTextures();
bool OverrideTexture(const char* name, gfx::Texture* texture);
bool RestoreTexture(const char* name);
bool RegisterModel(const char* name, std::uint32_t size, const void* data);
bool UnregisterModel(const char* name);
void ClearModels();
const void* FindEffectData(const char* name);
std::uint32_t FindEffectDataId(const char* name);
EffectTextureRecord* FindTexture(const char* name);
const void* FindModel(const char* name);
std::uint32_t FindModelId(const char* name);
int EffectDataCount();
int TextureCount();
int ModelCount();

// Instances.
// Number of instances made (count asked for unless the slots or the data ran out).
int Preload(const EffectPreloadRecord& record);
EffectHandle Start(const EffectStartRecord& record);
void Stop(EffectHandle handle, std::uint8_t mode, std::uint8_t force);
void StopAll(std::uint8_t mode, std::uint8_t force);
void StopByOwner(std::int32_t owner, std::uint8_t mode, std::uint8_t force);
void StopByEffect(std::int32_t effect_key, std::uint8_t mode, std::uint8_t force);
void SetSpeed(EffectHandle handle, float speed);
void ResetSpeed(EffectHandle handle);
void Hide(EffectHandle handle);
void Show(EffectHandle handle);
void HideAll();
void ShowAll();
void HideProtected();
void ShowProtected();
void PauseAll();
void ResumeAll();
void SetPlacementMatrix(EffectHandle handle, const Mat44& matrix, std::uint8_t one_shot);
bool HasPlacementMatrix(EffectHandle handle);
std::int32_t GetEffectKey(EffectHandle handle);
bool IsFinished(EffectHandle handle);
bool IsEffectPlaying(std::int32_t effect_key);
EffectInstanceSlot* GetSlot(EffectHandle handle);
int LiveCount();
int AllocatedCount();
int FreeSlotCount();

// Frame.
void Update(float step);
void SwapFrame();
int SwapFlag();
void SetCamera3D(const Mat44& view, const Mat44& projection, float near_plane, float far_plane, float fov);
void SetCamera2D(const Mat44& view, const Mat44& projection, float near_plane, float far_plane, float fov);
void SetLightDirection(float x, float y, float z);
void SetLightColor(float r, float g, float b);
void SetAmbientColor(float r, float g, float b);
void SetFog(const float fog[8]);
void DrawPass0();
void DrawPass1();
void DrawOne(EffectInstanceSlot* slot);
void ClearDrawList();
int DrawCount();
EffectInstanceSlot* DrawListAt(int i);

}  // namespace EffectInstancePool
