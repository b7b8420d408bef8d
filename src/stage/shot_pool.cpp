/*
 * Every function here has an empty body, so calling them in any order changes nothing.
 */
#include "stage/shot_pool.h"

void ShotPoolResetGlobals() {}
void ShotPoolAlloc() {}
void ShotPoolFree() {}
void ShotPoolSetField(CFieldCtrl*) {}
void ShotPoolSetCamera(CameraManager*) {}
void ShotPoolUpdate(float) {}
void ShotPoolFrozenStep() {}
void ShotPoolHideEffects() {}
void ShotPoolShowEffects() {}
