#pragma once
// The enemies on the quest stage: the stage's hooks for the enemy manager and
// the appearance scenes, the scene queries its events ask, and the enemy
// kinds each stage loads.
#include <cstdint>

#include "core/math.h"

struct StagePartyHooks;
struct StageEventHooks;

// Reads the stage's appearance block and requests the resource set of each
// enemy kind its scenes name (at most 16 kinds).
void LoadStageEnemyScenes(const void* block, std::int32_t size, const char* stageName);
// The kinds' sets given back (the stage's end).
void ReleaseStageEnemyKinds();
int GetStageEnemyKindCount();

// The scene queries of the stage's events; with no scenes each answers false
// but the two "all" queries, which answer true.
bool EnemyScenesHaveLiveMember(std::int32_t key);
bool EnemyGroupHasLiveMember(std::int32_t number);
bool ClearedEnemySceneHolds(std::int32_t key);
bool IsEnemyGroupCleared(std::int32_t number);
bool AllEnemyScenesClearedSoFar();
bool AllEnemyScenesDoneAndCleared();
// Arms the first scene not running whose start test holds at the position.
void CheckEnemySceneAppear(const Vec4* position);
bool EnemySceneConditionHolds(const Vec4* position, std::int32_t number);
// Each running scene's step, then the clear check of each started scene
// not yet cleared.
void RunEnemyScenes();

void FillEnemyStageHooks(StagePartyHooks* party, StageEventHooks* events);
