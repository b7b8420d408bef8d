#pragma once
// Load request kind 7: prepares a lounge member (its model and camera binding).
void LoungeMemberSetup(int index);
struct LoadRequest;
bool QueueLoungeMemberSetup(int index);
void LoungeMemberLoadStep(LoadRequest* request);
