#pragma once
// Calls the load queue and the action asset group make into the character code
// before it exists.

// Load request kind 6: runs a character resource object's set-up on the load thread.
void RunCharaResourceSetup(void* object);
struct LoadRequest;
bool QueueCharaResourceSetup(void* object);
void CharaResourceLoadStep(LoadRequest* request);
// Lays the "COMMON_ATK" parameter block out and fills the common attack tables;
// a null block is ignored.
void ReadCommonAttackTables(const void* data, int size);
const void* GetCommonAttackTables();
