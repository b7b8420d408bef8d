// Game variables are read and written by name from scripts, menus and the
// story flow every frame; this measures lookups per second over a table of
// the size the game data defines.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "gamedata/game_vars.h"
#include "lib/gamedata_tables.h"

namespace {
struct VarTable {
  std::vector<uint8_t> block;
  std::vector<std::string> names;
  explicit VarTable(int count) {
    std::vector<GameVarSource> vars;
    for (int i = 0; i < count; ++i) {
      GameVarSource v;
      v.name = "Var_" + std::to_string(i);
      v.kind = i % 5;
      v.bank = i % 4;
      vars.push_back(v);
      names.push_back(v.name);
    }
    std::string error;
    BuildGameVarTable(vars, &block, &error);
    InstallGameVarTable(block.data(), static_cast<int>(block.size()));
  }
  ~VarTable() { UninstallGameVarTable(); }
};

void BM_GetGameVarByName(benchmark::State& state) {
  VarTable table(static_cast<int>(state.range(0)));
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(GetGameVar(table.names[i].c_str()));
    i = (i + 7919) % table.names.size();
  }
  state.counters["lookups/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GetGameVarByName)->Arg(100)->Arg(1000)->Arg(3000)->Arg(10000);

// The baseline: the same names in a standard hash map, looked up in the same
// order, each reading the value its entry points at.
void BM_UnorderedMapByName(benchmark::State& state) {
  std::vector<std::string> names;
  std::vector<int32_t> values(static_cast<size_t>(state.range(0)));
  std::unordered_map<std::string, const int32_t*> map;
  for (int i = 0; i < state.range(0); ++i) {
    names.push_back("Var_" + std::to_string(i));
    map.emplace(names.back(), &values[static_cast<size_t>(i)]);
  }
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(*map.find(names[i])->second);
    i = (i + 7919) % names.size();
  }
  state.counters["lookups/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_UnorderedMapByName)->Arg(100)->Arg(1000)->Arg(3000)->Arg(10000);

void BM_SetGameVarByHash(benchmark::State& state) {
  VarTable table(static_cast<int>(state.range(0)));
  std::vector<NameKey> keys;
  for (const auto& n : table.names) keys.push_back(NameHash(n.c_str()));
  size_t i = 0;
  for (auto _ : state) {
    SetGameVarByHash(keys[i], static_cast<int32_t>(i));
    i = (i + 7919) % keys.size();
  }
  state.counters["lookups/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SetGameVarByHash)->Arg(1000);
}  // namespace
