/*
 * Connects a stage's life cycle to the effect host and the screen effects. LoadFieldEffects starts
 * the host; within a stage, party and enemy keys are gathered in lists, requested from the host,
 * and released again by EndStageEffects, which empties both lists. Per-frame work goes through
 * UpdateFieldEffects and the two draw calls. The lists, the controller pointer and the stored
 * scene matrices share one static record, g_field.
 */
#include "graphics/field_effects.h"

#include "base/log.h"
#include "core/region.h"
#include "graphics/ccamera.h"
#include "graphics/cshader_bank.h"
#include "graphics/ctexture.h"
#include "graphics/cvo3_ctrl.h"
#include "graphics/draw2d.h"
#include "graphics/render_state_cache.h"
#include "graphics/screen_blur.h"
#include "graphics/screen_quad.h"
#include "graphics/screen_wipe.h"
#include "graphics/shader_selection.h"

namespace {

struct FieldEffects {
  CVo3Ctrl* controller = nullptr;
  // The extra last element takes the common set's key in BeginStageEffects. Added sets cannot
  // overwrite it, because party_count stops at kPartyEffectSets.
  NameKey party[kPartyEffectSets + 1] = {};
  int party_count = 0;
  NameKey enemies[kEnemyEffectSets] = {};
  int enemy_count = 0;
  Mat44 scene_view{};
  Mat44 scene_projection{};
};
FieldEffects g_field;

NameKey CommonSetKey() { return NameHash("act"); }

}  // namespace

// Without an installed hook every group gets sub-key 0.
std::uint32_t AssetGroupSubKey(NameKey group) {
  const EffectSetHooks& hooks = GetEffectSetHooks();
  return hooks.group_sub_key ? hooks.group_sub_key(group) : 0;
}

// The controller pointer is kept and the pool hook still runs when Init fails, so a failed start
// is logged but does not stop loading.
void LoadFieldEffects() {
  RegionResetZero(20);
  RegionResetZero(21);
  g_field.controller = GetVo3Ctrl();
  if (!g_field.controller->Init()) LOG_ERROR("effect", "the effect host did not start; no effects will show");
  if (GetEffectSetHooks().make_pool) GetEffectSetHooks().make_pool();
}

void UnloadFieldEffects() {
  CVo3Ctrl* host = GetVo3Ctrl();
  host->Unload();
  host->Shutdown();
  if (GetEffectSetHooks().release_all) GetEffectSetHooks().release_all();
}

CVo3Ctrl* GetFieldEffectController() { return g_field.controller; }

void BeginStageEffects() {
  g_field.party[kPartyEffectSets] = CommonSetKey();
  GetVo3Ctrl()->Unload();
  GetBlur().Init();
  ResetScreenWipe();
}

// Returns the resulting count, not success: a zero key or a full list leaves it unchanged.
// Duplicates are stored again, and so are requested and released once per entry.
int AddPartyEffectSet(NameKey group) {
  if (!group) return g_field.party_count;
  if (g_field.party_count >= kPartyEffectSets) {
    LOG_ERROR("effect", "party effect set %08x refused: the list holds %d", group, kPartyEffectSets);
    return g_field.party_count;
  }
  g_field.party[g_field.party_count++] = group;
  return g_field.party_count;
}

int AddEnemyEffectSet(NameKey group) {
  if (!group) return g_field.enemy_count;
  if (g_field.enemy_count >= kEnemyEffectSets) {
    LOG_ERROR("effect", "enemy effect set %08x refused: the list holds %d", group, kEnemyEffectSets);
    return g_field.enemy_count;
  }
  g_field.enemies[g_field.enemy_count++] = group;
  return g_field.enemy_count;
}

int PartyEffectSetCount() { return g_field.party_count; }
int EnemyEffectSetCount() { return g_field.enemy_count; }

// These requests come before LoadEnemyEffectSets, whose closing LoadRequestedSets call is the one
// load step here.
void RequestStageEffectSets() {
  CVo3Ctrl* host = GetVo3Ctrl();
  host->RequestEffectSet(CommonSetKey(), CommonSetKey());
  for (int i = 0; i < g_field.party_count; ++i)
    host->RequestEffectSet(g_field.party[i], AssetGroupSubKey(g_field.party[i]));
}

void LoadEnemyEffectSets() {
  CVo3Ctrl* host = GetVo3Ctrl();
  for (int i = 0; i < g_field.enemy_count; ++i)
    host->RequestEffectSet(g_field.enemies[i], AssetGroupSubKey(g_field.enemies[i]));
  host->LoadRequestedSets();
}

void RegisterStageEffects() { GetVo3Ctrl()->RebuildResources(); }

void EndStageScreenEffects() {
  GetBlur().Release();
  StopScreenWipe();
}

// Sub-keys are looked up afresh, so the hook must still give the values it gave at request time
// for each release to name the same pair. The counts are cleared only after the loops that depend
// on them.
void EndStageEffects() {
  CVo3Ctrl* host = GetVo3Ctrl();
  for (int i = 0; i < g_field.enemy_count; ++i)
    host->ReleaseEffectSet(g_field.enemies[i], AssetGroupSubKey(g_field.enemies[i]));
  for (int i = 0; i < g_field.party_count; ++i)
    host->ReleaseEffectSet(g_field.party[i], AssetGroupSubKey(g_field.party[i]));
  g_field.enemy_count = 0;
  g_field.party_count = 0;
  host->ReleaseEffectSet(CommonSetKey(), CommonSetKey());
  host->Unload();
}

// The stop flag is inverted for PrepareFrame: stop 0 passes 1, any other value passes 0. The blur
// advances by frame_time in both cases.
void UpdateFieldEffects(std::uint8_t stop, float frame_time, const CCamera* camera) {
  CVo3Ctrl* host = GetVo3Ctrl();
  host->Update(camera);
  host->PrepareFrame(stop == 0 ? 1 : 0);
  GetBlur().Update(frame_time);
}

// Does nothing until LoadFieldEffects has stored the controller.
void DrawFieldEffects3D() {
  if (g_field.controller) g_field.controller->Draw3D();
}
void DrawFieldEffects2D() {
  if (g_field.controller) g_field.controller->Draw2D();
}

void UpdateStageScreenEffects(float step) { GetScreenWipe().Update(step); }
void UpdateScreenWipeOnly(float step) { GetScreenWipe().Update(step); }

void KillAllEffects() { GetVo3Ctrl()->KillAll(true); }
void ResetEffects() { GetVo3Ctrl()->Reset(); }
void ResumeStageEffects() {
  GetVo3Ctrl()->ShowProtected();
  GetVo3Ctrl()->ResumeAll();
}

// A null camera keeps the matrices stored last, so the getters go on returning the earlier view;
// before any store they return zeroed matrices.
void StoreSceneCameraMatrices(const CCamera* camera) {
  if (!camera) return;
  camera->GetViewMatrix(g_field.scene_view);
  camera->GetProjectionMatrix(g_field.scene_projection);
}
void GetSceneViewMatrix(Mat44& out) { out = g_field.scene_view; }
void GetSceneProjectionMatrix(Mat44& out) { out = g_field.scene_projection; }

void SetStageModelRenderStates() {
  SetShaderVariant(0);
  SetZFunc(3);
  SetZWrite(1);
  SetBlendSetSelect(1);
  SetCullMode(1);
  SetAlphaTest(4.0f / 255.0f);
}

void ClearAaTarget(CTexture* aa_target) {
  if (aa_target) aa_target->ClearRenderTarget(0);
}

// The states set here are not put back: depth writes stay off until something like
// SetStageModelRenderStates turns them on again.
void DrawAaTarget(CTexture* aa_target) {
  if (!aa_target) return;
  SetShaderVariant(0);
  SetZFunc(7);
  SetZWrite(0);
  Set2DDrawState(kBlend2DScreenCopy);
  BindTextureSetEntry(aa_target, 0, 0);
  const Rect2DUVRecord rect{0, 0, 1, 1, 1, 0, 1, 0, 1, 1, 1, 1, 1};
  DrawRect2DUV(&rect, 0.0f);
}

void ClearAndDrawAaTarget(CTexture* aa_target) {
  ClearAaTarget(aa_target);
  DrawAaTarget(aa_target);
}
