#include "net/net_module.h"

#include "core/scene.h"
#include "core/task.h"
#include "net/seams_tasks.h"

namespace {
void StartMultiplayer(CTask* manager, void*) { StartTask(manager, MultiplayerSceneMain, nullptr); }
}  // namespace

void RegisterNetModule() { RegisterScene(kSceneMultiplayer, StartMultiplayer); }
