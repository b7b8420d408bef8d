#pragma once
// The room's members as the game data, the stage and the characters ask about
// them. The online layer sits above these and fills the hooks at start-up;
// unfilled (or outside a room) there is no member: nobody is present, the
// local player is the host and every phase reads absent (255).
struct NetMemberQueryHooks {
  bool (*is_present)(int index) = nullptr;
  bool (*is_self)(int index) = nullptr;
  bool (*is_local_host)() = nullptr;
  int (*host_index)() = nullptr;
  int (*phase)(int index) = nullptr;
  // Member i's payload when its last packet holds exactly `length` payload bytes.
  const unsigned char* (*payload)(int index, int length) = nullptr;
};
void SetNetMemberQueryHooks(const NetMemberQueryHooks& hooks);
const NetMemberQueryHooks& GetNetMemberQueryHooks();

bool IsNetMemberPresent(int index);
bool IsNetMemberSelf(int index);
bool IsLocalPlayerHost();
int GetHostMemberIndex();
int GetMemberPhase(int index);
const unsigned char* GetMemberPayload(int index, int length);
