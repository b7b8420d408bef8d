#pragma once
// The adventure scene as its callers start it: a scene is requested by kind
// and script name, then played by a child task (the scene task) that signals
// its parent 4 when the scene is over and 9 after the ending command. The
// request stays readable after the scene.
#include <cstdint>

class CTask;
struct EventRecord;

inline constexpr int kAdvSceneNameSize = 32;

// The scene request: the kind picks the script package, the name the script
// in it (at most 31 characters; an empty name plays the package's first
// script). It stays until the next request overwrites it.
void SetAdvRequestKind(int kind);
// Copies at most 31 characters; a null name is the empty name.
void SetAdvRequestName(const char* name);
void RequestAdvScene(int kind, const char* name);
// The event's scene: its kind and its name; false (nothing requested) for null.
bool RequestAdvFromEvent(const EventRecord* event);
// The scene of the event of that name; false, the request unchanged, when no
// event has it (or the event table is not loaded).
bool RequestAdvEventByName(const char* name);
// The scenes the online flow plays.
bool RequestAdvM000();
bool RequestAdvM010();
// The event chosen among the events of that trigger that may play now; null
// when none qualifies or the trigger is outside 0-31. Requests nothing.
const EventRecord* SelectEventByTrigger(int trigger);

// The player of the requested scene as a child of the parent; the second form
// first resets the controller's persistent part (the gallery's replays).
CTask* StartAdvTask(CTask* parent);
CTask* StartAdvTaskReset(CTask* parent);

// The last requested scene is the final story scene (kind 7, "adv_s200").
bool IsAdvRequestS200();
int GetAdvRequestKind();  // -1 before any request
const char* GetAdvRequestName();
// Scenes played since the last clear, and whether the last one reset the controller.
int GetAdvScenesPlayed();
bool WasLastAdvSceneReset();
void ClearAdvRequests();
