#pragma once
// The glue between the scenes and the effect host: program-wide set-up and
// release, the quest stage's effect sets (the common action set, one set per
// party character, the enemies' sets), the host's frame calls from the stage's
// update and draw, the scene's camera matrices and a few render-state helpers.
#include <cstdint>

#include "core/math.h"
#include "core/name_hash.h"

class CCamera;
class CTexture;
class CVo3Ctrl;

inline constexpr int kPartyEffectSets = 6;
inline constexpr int kEnemyEffectSets = 8;

// Program start and end.
void LoadFieldEffects();
void UnloadFieldEffects();
CVo3Ctrl* GetFieldEffectController();

// The quest stage's sequence.
void BeginStageEffects();
// Null keys are ignored; a key beyond the list's capacity is refused (logged).
// Both return the new count.
int AddPartyEffectSet(NameKey group);
int AddEnemyEffectSet(NameKey group);
void RequestStageEffectSets();
void LoadEnemyEffectSets();
void RegisterStageEffects();
void EndStageScreenEffects();
void EndStageEffects();
int PartyEffectSetCount();
int EnemyEffectSetCount();
// The sub-key a set is requested and released with.
std::uint32_t AssetGroupSubKey(NameKey group);

// Per frame.
void UpdateFieldEffects(std::uint8_t stop, float frame_time, const CCamera* camera);
void DrawFieldEffects3D();
void DrawFieldEffects2D();
void UpdateStageScreenEffects(float step);
void UpdateScreenWipeOnly(float step);

// Other entry points.
void KillAllEffects();
void ResetEffects();
void ResumeStageEffects();
void StoreSceneCameraMatrices(const CCamera* camera);
void GetSceneViewMatrix(Mat44& out);
void GetSceneProjectionMatrix(Mat44& out);
void SetStageModelRenderStates();
// Capture into and draw of the game system's anti-alias target set.
void ClearAaTarget(CTexture* aa_target);
void DrawAaTarget(CTexture* aa_target);
void ClearAndDrawAaTarget(CTexture* aa_target);
