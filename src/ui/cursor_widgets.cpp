/*
 * Supplies the constant tables that TableWidget::Load fetches through the virtual Loops and
 * FollowUps when it fills a widget's motion table. Element i of both arrays describes motion i, so
 * their length must match the widget's N.
 */
#include "ui/cursor_widgets.h"

namespace {
constexpr bool kCursorLoops[10] = {false, true, false, true, false, false, true, false, true, false};
// -1 names no next motion. The looping ids 1, 3, 6 and 8 carry it, since a loop has no end to
// follow.
constexpr std::int32_t kCursorFollow[10] = {1, -1, -1, -1, 1, 6, -1, -1, -1, 6};
constexpr bool kNewLoops[2] = {false, true};
constexpr std::int32_t kNewFollow[2] = {1, -1};
constexpr bool kSoundLoops[3] = {false, true, false};
constexpr std::int32_t kSoundFollow[3] = {1, -1, -1};
constexpr bool kSelectLoops[4] = {false, true, false, false};
constexpr std::int32_t kSelectFollow[4] = {1, -1, 1, -1};
constexpr std::uint8_t kPartialGroups[5] = {0, 1, 2, 3, 4};
constexpr std::uint8_t kPartialEnable[5] = {1, 1, 1, 1, 0};
}  // namespace

const bool* CCursorUDUi::Loops() const { return kCursorLoops; }
const std::int32_t* CCursorUDUi::FollowUps() const { return kCursorFollow; }
const bool* CNewIconUi::Loops() const { return kNewLoops; }
const std::int32_t* CNewIconUi::FollowUps() const { return kNewFollow; }
const bool* CSoundIconUi::Loops() const { return kSoundLoops; }
const std::int32_t* CSoundIconUi::FollowUps() const { return kSoundFollow; }
const bool* CSelectCur::Loops() const { return kSelectLoops; }
const std::int32_t* CSelectCur::FollowUps() const { return kSelectFollow; }

void CSoundIconUi::DrawPartial(const Mat44& view, const Mat44& proj) {
  DrawAs(view, proj, kPartialGroups, 5, kPartialEnable, 5);
}

bool CSelectCur::Out() {
  // Otherwise motion 3 is not started and the current motion stays.
  if (!IsInOrLoop()) return false;
  return PlayMotion(0, 3, 1.0f, -1);
}
