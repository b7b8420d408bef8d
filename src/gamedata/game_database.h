#pragma once
// The save records and the never-saved run-time area back to the all-zero
// state a fresh process starts with, so that a start-up begins the same way
// when a game already ran in this process (test harnesses, replays).
void ClearGameRecordsForStartup();
