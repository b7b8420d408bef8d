#pragma once
// The quest stage scene: a task that loads the stage's packs, builds its
// managers and starts the run task, which runs the stage's passes once a
// frame and hands the draw a copy of the cast list; both tear everything
// down when the quest ends and the parent is signalled 1.
#include <cstdint>

#include "stage/stage_phases.h"

class CFadeInst;
class CTask;

// Single-player entry: a child of the parent whose first update pass 2 sets
// the stage up; null (logged) when the task pool is full.
CTask* CreateStageTask(CTask* parent);
// Online entry: the same with the online flag on.
CTask* CreateOnlineStageTask(CTask* parent);

// The scene's progress, for the flows and the tests: the outer task's load
// step counter, whether the stage is built and the late-update count.
bool IsStageBuilt();
std::uint32_t GetStageLoadStep();
std::int32_t GetStageLateUpdateCount();
bool IsStageFieldReady();
void SetStageFieldReady(bool ready);
// The scene's own fade, drawn last in the overlay pass.
CFadeInst& GetStageFade();
// Bit 1: the demo phase asks the draw to clear the capture target.
void RequestStageCapture();
bool IsStageCaptureRequested();
// The display thread has cleared the capture target.
void ClearStageCaptureRequest();
