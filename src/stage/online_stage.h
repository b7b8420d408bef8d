#pragma once
// The online stage exchange: the members' payloads, the host, the shared
// pause and end. Not built yet: nothing is exchanged and this machine is
// member 0 and the host.
#include <cstdint>

class CTask;

void OnlineStageApplyPayloads();
void OnlineStageRefreshHost();
int GetOnlineLocalMember();
int32_t OnlineStagePost(CTask* task);
