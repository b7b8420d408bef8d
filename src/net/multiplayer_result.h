#pragma once
// What an online quest leaves in the game data, and the game clock the quest
// events read while the player is in the multiplayer scene.

namespace net {

// The local weekday as the game counts it (Monday 0 ... Saturday 5, Sunday
// 6) for a civil date; the month is 1-12.
int GameWeekday(int year, int month, int day);

}  // namespace net

// The game clock set from the local calendar: weekday and hour.
void SetGameClockFromCalendar();

// After a quest played in the multiplayer scene: the clock, and when the quest
// was cleared the multiplayer clear count, the quest's best rank, the clear
// count of the quest's category, its points, the completion flag and the
// hundred-clears achievement. The quest events are evaluated again in every
// case.
void RecordMultiplayerResult();
