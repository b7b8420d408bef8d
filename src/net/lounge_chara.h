#pragma once
// The room members' characters as the game builds them: one story player per
// member slot, built from that slot's player resources (sets 0 to 3) once the
// slot's load job of kind 7 ran and the load queue is empty, idling on its
// first motion on its stand.
#include "net/lounge_members.h"
#include "net/room_scene.h"

class CStoryPlayable;
struct CharaResourceSet;

namespace net {

LoungeMembers& GameLoungeMembers();
RoomSceneCharas& GameRoomSceneCharas();
// Member i's character (tests and tools look at it).
const CStoryPlayable& LoungeMemberCharacter(int slot);
// The kind-7 job of slot i ran.
void MarkLoungeMemberLoaded(int slot);

// Builds a lounge character from a loaded resource set and starts its first
// motion; false when the set gave no body (the character then stands without
// one). The room members and the preview share it.
bool BuildLoungeCharacter(CStoryPlayable& c, const CharaResourceSet* set);

}  // namespace net
