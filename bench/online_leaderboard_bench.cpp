#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "net/online_wrapper.h"
#include "platform/online/online_registration.h"
#include "platform/online/online_service.h"

namespace {

constexpr int kBoardEntries = 100000;

// Ten rows around the user on a board of 100,000 entries, through the whole
// path: the request, the service's ranked read of the store and the pump.
void BM_TenRowsAroundUser(benchmark::State& state) {
  // Filling the board is 100,000 transactions; a memory file system keeps that short.
  const std::string root = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
  const std::string folder = root + "/online_bench_" + std::to_string(getpid());
  online::Service service;
  if (!service.Start(folder)) {
    state.SkipWithError("the service did not start");
    return;
  }
  online::StatsStore& store = service.store();
  const std::int64_t board = store.FindOrCreateBoard(online::kRegisteredBoardName);
  int details[online::kLeaderboardDetailCount] = {};
  int rank_new = 0, rank_previous = 0;
  // Rising scores: each upload ranks first, so filling is quick; the user's
  // own upload then lands in the middle of the board.
  for (int i = 1; i <= kBoardEntries; ++i)
    store.Upload(board, static_cast<online::UserId>(i) << 20, "player", i * 10 + 1, details,
                 online::UploadMethod::KeepBest, &rank_new, &rank_previous);
  net::OnlineWrapper wrapper(service);
  wrapper.leaderboard_find();
  service.RunCallbacks();
  wrapper.leaderboard_upload(500000, details);
  service.RunCallbacks();
  wrapper.leaderboard_upload(500000, details);

  net::ranking_row rows[10];
  for (auto _ : state) {
    int n = 0;
    while ((n = wrapper.leaderboard_download_around_user(-4, 5, rows, 10)) == 0) service.RunCallbacks();
    if (n != 10) state.SkipWithError("the download did not answer ten rows");
    benchmark::DoNotOptimize(rows);
  }
  state.counters["rank"] = rows[4].global_rank;
  service.Stop();
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_TenRowsAroundUser)->Unit(benchmark::kMicrosecond);

}  // namespace
