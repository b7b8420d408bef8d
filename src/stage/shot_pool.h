#pragma once
// The stage's shot pool: the records of every live shot, their update and
// their effects. The shots themselves are not built yet: the pool holds no
// records and every operation does nothing.
class CameraManager;
class CFieldCtrl;

void ShotPoolResetGlobals();
// 100 records from memory region 4 when the stage is wired.
void ShotPoolAlloc();
void ShotPoolFree();
void ShotPoolSetField(CFieldCtrl* field);
void ShotPoolSetCamera(CameraManager* camera);
void ShotPoolUpdate(float step);
// A frozen stage's only shot work.
void ShotPoolFrozenStep();
void ShotPoolHideEffects();
void ShotPoolShowEffects();
