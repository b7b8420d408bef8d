#pragma once
// Character data and resources as the rest of the game calls them, before the
// character code exists: resets, resource areas, the common attack tables and the
// resource set-up of load kind 6. Each does the least its callers need.

void CharaDataReset();
void CharaResourceAreasFree();

void RunCharaResourceSetup(void* object);
struct LoadRequest;
bool QueueCharaResourceSetup(void* object);
void CharaResourceLoadStep(LoadRequest* request);
// Lays the "COMMON_ATK" parameter block out and fills the common attack tables;
// a null block is ignored.
void ReadCommonAttackTables(const void* data, int size);
const void* GetCommonAttackTables();
