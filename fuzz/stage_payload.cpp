// Applying a received stage payload: byte 0 is the sender's member slot (as a
// signed byte), byte 1 chooses which members are present and which one holds
// the host flag, the rest is the payload as it arrived. Afterwards every
// received record must hold only valid values and the room's waits, outcome
// and quest total must be computable.
#include <cstddef>
#include <cstdint>

#include "base/log.h"
#include "stage/online_stage.h"
#include "stage/quest_state.h"
#include "stage/stage_phases.h"

namespace {
void Check(bool condition) {
  if (!condition) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = (LogSetLevel(LogLevel::Error), true);
  (void)quiet;
  if (size < 2) return 0;
  LoopbackReset();
  ResetOnlineStage();
  ResetStagePhases();
  ClearQuestResults();
  SetOnlineFlag(true);
  const int slot = static_cast<std::int8_t>(data[0]);
  const std::uint8_t room = data[1];
  for (int i = 1; i < kStageMemberSlots; ++i)
    LoopbackSetMember(i, (room >> i) & 1, false, (room >> 4) % 4 == i, kMemberPhaseInStage);
  RefreshHostIndex();
  const int length = static_cast<int>(size - 2);
  const bool applied = ApplyMemberPayload(slot, data + 2, length);
  Check(!applied || (slot >= 1 && slot < kStageMemberSlots && length >= kStagePayloadBytes));
  Check(LoopbackShownCount() <= kStagePayloadMessages);
  for (int i = 0; i < kStageMemberSlots; ++i) {
    const StageMemberRecord r = GetReceivedMemberRecord(i);
    Check(r.sync <= kSyncReachedEnd && r.outcome <= kQuestAbandoned && r.paused <= 1 && r.resume <= 1);
  }
  const int combined = CombineOutcome();
  Check(combined >= kQuestRunning && combined <= kQuestAbandoned);
  BeginStartSync();
  (void)IsStartSynced();
  (void)AllPresentMembersPaused();
  (void)OtherMembersGoalProgress();
  ComputeQuestTotal();
  Check(GetDownPenalty() >= 0);
  Check(GetHostIndex() >= 0 && GetHostIndex() < kStageMemberSlots);
  SetOnlineFlag(false);
  return 0;
}
