#pragma once
// The view-mode flag: set while the free viewing camera is active. The field's
// texture scroll stands still while it is set (its per-frame increment of
// 0.001 x frame step becomes 0).
void SetViewModeFlag();
void ClearViewModeFlag();
bool GetViewModeFlag();
