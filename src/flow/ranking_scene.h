#pragma once
// The online ranking scene (scene 6): it loads the ranking UI and hosts the
// online ranking pages and flow, which the online layer owns and hands in
// through RankingSceneHooks. The flow's state machine owns the ranking state;
// state 8 ends the scene.
#include <cstdint>

class CTask;

constexpr int32_t kRankingStateEnd = 8;
constexpr int32_t kRankingStateList = 4;  // the list is drawn in this state

struct RankingSceneHooks {
  void (*preparePages)();  // the two page objects and the flow
  void (*initPages)();
  void (*updatePages)();  // pages and flow, every frame
  int32_t (*step)();      // one step of the ranking state machine; the state
  void (*drawPages)();
  void (*drawList)();
  void (*release)();  // pages and flow
};
// Unset (or a missing entry): no pages and no flow; the state is 8 at once,
// so the scene returns to where it came from.
void SetRankingSceneHooks(const RankingSceneHooks* hooks);

// The scene's first callback.
int32_t StartRankingScene(CTask* task);
// The ranking state of the running scene (-1 before it runs).
int32_t GetRankingSceneState();
