#pragma once
// The parent task of whole-game tests that enter a stage directly: it starts
// the stage once (the online one when asked) and keeps the signal the stage
// ends with.
#include <atomic>
#include <cstdint>

#include "core/task.h"
#include "stage/quest_stage.h"

namespace stage_parent {

inline std::atomic<int> signal{0};
inline std::atomic<bool> online{false};

inline int32_t Main(CTask* parent) {
  if (parent->GetWork() == 0) {
    if (online.load())
      CreateOnlineStageTask(parent);
    else
      CreateStageTask(parent);
    parent->SetWork(1);
  }
  if (parent->GetChildSignal() != 0) signal.store(parent->GetChildSignal());
  return 0;
}

}  // namespace stage_parent
