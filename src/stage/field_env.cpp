/*
 * Both calls return without touching the pack or the renderer.
 */
#include "stage/field_env.h"

void StageEnvLoad(const CatSlot*) {}
void StageEnvApply() {}
