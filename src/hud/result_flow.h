#pragma once
// The quest result flow: when a quest ends cleared or failed, the HUD's
// result mode grants what the quest earned, fades in and leads the player
// through the result pages (figures, clear rank, experience, messages and a
// closing page), then fades out and reports that it is done.
#include <cstdint>

#include "hud/result_screens.h"

constexpr int kResultTimeLimitFrames = 5400;
constexpr int kResultMessageSize = 512;

enum ResultFlowState : int { kResultFlowIdle = 0, kResultFlowFadeIn = 1, kResultFlowPages = 2, kResultFlowFadeOut = 3 };

// The page steps.
enum ResultPage : int {
  kResultPageFigures = 0,
  kResultPageRank = 1,
  kResultPageExp = 2,
  kResultPageRankUp = 3,
  kResultPageRankUpWait = 4,
  kResultPageBond = 5,
  kResultPageBondWait = 6,
  kResultPageSupportCheck = 7,
  kResultPageSupport = 8,
  kResultPageSupportWait = 9,
  kResultPageClosing = 10,
};

struct QuestResultScreen {
  bool active = false;
  CResultMain main;
  CResultRank rank;
  CResultNext next;
  std::int32_t step = 0;
  std::int32_t timeLimit = kResultTimeLimitFrames;
  char message[kResultMessageSize] = {};
  // Whether this quest's online result went into the game data.
  bool onlineRecorded = false;

  void Init();
  void Load();
  void Release();
  void Open();
  void Update();
  // With the UI layout camera's matrices.
  void Draw();
  void DrawWith(const Mat44& view, const Mat44& proj);
  void TickTimeLimit();
  void DrawTimeLimit(const Mat44& view, const Mat44& proj);
};

QuestResultScreen& GetQuestResultScreen();

// Entry points of the HUD controller and its stage glue.
void ResetResultFlow();
void ReleaseResultFlow();
void LoadResultFlow();
void StartResultFlow();
void StepResultFlow();
void DrawResultFlow();
// 0 once the result pages are done.
std::int32_t GetResultFlowState();

// The bond message: the two party members' names and the three bond texts,
// cut at a character boundary to fit the buffer.
void BuildBondMessage(char* out, int size);
