#pragma once
// The adventure player as the scenes start it: a scene is requested by kind
// and script name, then played by a child task that signals its parent when
// the scene is over. The player that serves a script's requests comes with the
// adventure scenes; until then a started scene is over in its first frame
// (nothing is shown), while the request stays readable.
#include <cstdint>

class CTask;
struct EventRecord;

inline constexpr int kAdvSceneNameSize = 32;

// Records the scene to play next; false for a null or empty name.
bool RequestAdvScene(int kind, const char* name);
// The event's scene: its kind and its name.
bool RequestAdvFromEvent(const EventRecord* event);
// The scene of the event of that name; false when there is none.
bool RequestAdvEventByName(const char* name);
// The event chosen among the selectable events of the kind; null when none.
const EventRecord* SelectEventByTrigger(int kind);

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
