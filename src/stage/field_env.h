#pragma once
// The field environment: the light and fog of the field pack's "param"
// table, applied to the renderer before the stage draws. Not built yet: no
// environment is read and the renderer keeps its defaults.
struct CatSlot;

void StageEnvLoad(const CatSlot* fieldPack);
void StageEnvApply();
