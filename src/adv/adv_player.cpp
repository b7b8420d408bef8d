#include "adv/adv_player.h"

#include <cstring>

#include "base/log.h"
#include "core/task.h"
#include "gamedata/game_vars.h"

namespace {

constexpr int kFinalSceneKind = 7;
constexpr const char* kFinalSceneName = "adv_s200";

struct AdvRequestState {
  int kind = -1;
  char name[kAdvSceneNameSize] = {};
  int played = 0;
  bool lastReset = false;
};

AdvRequestState& Requests() {
  static AdvRequestState state;
  return state;
}

int32_t SceneOverAtOnce(CTask* task) {
  if (task->GetWork() == 0) {
    task->SignalParent(1);
    task->SetWork(1);
    task->Kill();
  }
  return 0;
}

CTask* StartPlayer(CTask* parent, bool reset) {
  CTask* t = StartTask(parent, SceneOverAtOnce, nullptr);
  if (!t) {
    LOG_ERROR("adv", "no task node for the adventure scene %s", Requests().name);
    return nullptr;
  }
  ++Requests().played;
  Requests().lastReset = reset;
  return t;
}

}  // namespace

bool RequestAdvScene(int kind, const char* name) {
  if (!name || !*name) return false;
  AdvRequestState& s = Requests();
  s.kind = kind;
  std::strncpy(s.name, name, sizeof s.name - 1);
  s.name[sizeof s.name - 1] = '\0';
  return true;
}

bool RequestAdvFromEvent(const EventRecord* event) {
  if (!event) return false;
  char name[sizeof event->name + 1] = {};
  std::memcpy(name, event->name, sizeof event->name);
  return RequestAdvScene(event->triggerKind, name);
}

bool RequestAdvEventByName(const char* name) { return name && RequestAdvFromEvent(FindEvent(name)); }

const EventRecord* SelectEventByTrigger(int kind) {
  if (kind < 0 || kind > 63) return nullptr;
  return SelectEvent(uint64_t{1} << kind, -1);
}

CTask* StartAdvTask(CTask* parent) { return StartPlayer(parent, false); }
CTask* StartAdvTaskReset(CTask* parent) { return StartPlayer(parent, true); }

bool IsAdvRequestS200() {
  return Requests().kind == kFinalSceneKind && std::strcmp(Requests().name, kFinalSceneName) == 0;
}

int GetAdvRequestKind() { return Requests().kind; }
const char* GetAdvRequestName() { return Requests().name; }
int GetAdvScenesPlayed() { return Requests().played; }
bool WasLastAdvSceneReset() { return Requests().lastReset; }
void ClearAdvRequests() { Requests() = AdvRequestState{}; }
