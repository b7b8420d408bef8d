#pragma once
// Load request kind 7: prepares a lounge member (its model and camera binding).
void LoungeMemberSetup(int index);
