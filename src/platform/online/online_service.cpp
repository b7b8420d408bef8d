#include "platform/online/online_service.h"

// No online service exists yet: start-up succeeds so the single-player game runs.
bool OnlineServiceInit() { return true; }
void OnlineServiceRunCallbacks() {}
void OnlineServiceShutdown() {}
