/*
 * Keeps the one current scene request and starts the task that plays it. Requests by event name or
 * record all end in RequestAdvScene, which overwrites the kind and name; both start functions go
 * through StartPlayer, which does the bookkeeping. The state is shared by the whole program and is
 * not cleared by starting a scene.
 */
#include "adv/adv_player.h"

#include <cstring>

#include "adv/adv_scene.h"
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

// The counter and the reset flag change only once a task exists, so a failed start leaves both as
// they were.
CTask* StartPlayer(CTask* parent, bool reset) {
  CTask* t = StartAdvSceneTask(parent, reset);
  if (!t) {
    LOG_ERROR("adv", "no task node for the adventure scene %s", Requests().name);
    return nullptr;
  }
  ++Requests().played;
  Requests().lastReset = reset;
  return t;
}

}  // namespace

void SetAdvRequestKind(int kind) { Requests().kind = kind; }

// The buffer is zeroed first and the copy stops one byte short, so the name always ends in a NUL.
// The source must not be the request's own buffer, which is empty by the time it is read.
void SetAdvRequestName(const char* name) {
  char* dst = Requests().name;
  std::memset(dst, 0, kAdvSceneNameSize);
  if (name) std::strncpy(dst, name, kAdvSceneNameSize - 1);
}

void RequestAdvScene(int kind, const char* name) {
  SetAdvRequestKind(kind);
  SetAdvRequestName(name);
}

bool RequestAdvFromEvent(const EventRecord* event) {
  if (!event) return false;
  // The record's name field need not end in a NUL when it is full.
  char name[sizeof event->name + 1] = {};
  std::memcpy(name, event->name, sizeof event->name);
  RequestAdvScene(event->triggerKind, name);
  return true;
}

bool RequestAdvEventByName(const char* name) { return name && RequestAdvFromEvent(FindEvent(name)); }
bool RequestAdvM000() { return RequestAdvEventByName("adv_m000"); }
bool RequestAdvM010() { return RequestAdvEventByName("adv_m010"); }

const EventRecord* SelectEventByTrigger(int trigger) {
  // The trigger set is one 32-bit word.
  if (trigger < 0 || trigger >= 32) return nullptr;
  // The trigger number becomes a bit: trigger 5 gives 0x20.
  return SelectEvent(uint64_t{1} << trigger, -1);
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
