#include "hud/hud_neighbours.h"

namespace {
HudScreenHooks g_screens;
}  // namespace

void ClearHudMarkers() {}
void ResetLockOnMarker() {}
void UpdateAndDrawLockOnMarker() {}
void ResetDamageNumbers() {}
void BindDamageNumbers() {}
void UpdateDamageNumbers() {}
void DrawDamageNumbers() {}
std::int32_t RequestDamageNumber(const Vec4&, std::int32_t, const void*) { return -1; }
void ResetComboDisplay() {}
void BindComboDisplay() {}
void UpdateComboDisplay() {}
void DrawHitCounter() {}
void DrawComboDamage() {}
void ResetFieldMap() {}
void ReleaseFieldMap() {}
void LoadFieldMapPictures() {}
void LoadFieldMap() {}
void SetFieldMapRemain(bool, std::int32_t) {}
void UpdateFieldMap() {}
void DrawFieldMap() {}
void ResetMemberGauges() {}
void UpdateMemberGauges() {}
void DrawMemberGauges() {}
void ResetSupportCallGauges() {}
void ReleaseSupportCallGauges() {}
void BindSupportCallPictures() {}
void UpdateSupportCallGauges() {}
void DrawSupportCallGauges() {}

void SetHudScreenHooks(const HudScreenHooks& hooks) { g_screens = hooks; }
const HudScreenHooks& GetHudScreenHooks() { return g_screens; }
