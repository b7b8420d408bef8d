/*
 * Turns the calendar date into the game's weekday and hour, and books an online quest's outcome.
 * The clock is set first because the quest events, evaluated again last, read it.
 */
#include "net/multiplayer_result.h"

#include "core/timer.h"
#include "gamedata/achievements.h"
#include "gamedata/game_record.h"
#include "gamedata/play_state.h"
#include "gamedata/progress.h"
#include "gamedata/quest_tables.h"
#include "stage/quest_state.h"
#include "stage/stage_phases.h"

namespace {

constexpr int kHundredClears = 100;
constexpr int kHundredClearsAchievement = 7;

}  // namespace

namespace net {

int GameWeekday(int year, int month, int day) {
  // Days since the civil epoch 1970-01-01, a Thursday (Thursday is 3 here).
  const int y = month <= 2 ? year - 1 : year;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  // Counts days from March, so a leap day falls at the year's end: 1 January gives (153 * 10 + 2)
  // / 5 + 0 = 306.
  const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const long days = static_cast<long>(era) * 146097 + doe - 719468;
  const long weekday = (days + 3) % 7;
  // The remainder is negative before 1970: four days earlier gives -1, which becomes 6, a Sunday.
  return static_cast<int>(weekday < 0 ? weekday + 7 : weekday);
}

}  // namespace net

void SetGameClockFromCalendar() {
  LocalDateTime now{};
  GetLocalDateTime(&now);
  SetTimeSlot(net::GameWeekday(now.year, now.month, now.day), now.hour);
}

void RecordMultiplayerResult() {
  SetGameClockFromCalendar();
  if (GetQuestOutcome() == kQuestCleared) {
    const int quest = GetQuestIndex();
    AddMultiClearCount();
    RecordBestRank(quest, static_cast<int>(ComputeClearRank()));
    AddMultiGroupClear(quest);
    AddMultiPoints(GetQuestOnlineValue(quest));
    CheckMultiEnd();
    if (HasTotalClears(kHundredClears)) UnlockAchievement(kHundredClearsAchievement);
  }
  RefreshQuestEvents();
}
