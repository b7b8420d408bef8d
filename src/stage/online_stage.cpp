#include "stage/online_stage.h"

void OnlineStageApplyPayloads() {}
void OnlineStageRefreshHost() {}
int GetOnlineLocalMember() { return 0; }
int32_t OnlineStagePost(CTask*) { return 0; }
