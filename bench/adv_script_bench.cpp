// Compiling a 1,300-line adventure script, and its prescan through every branch.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "adv/adv_script.h"
#include "asset/csv_table.h"
#include "base/log.h"

namespace {

// A keyword table of ASCII words, codes 0-46 in order; "：" is Shift-JIS.
const char* const kNames[kAdvCommandCount] = {
    "bg:",     "loc:",   "locx",      "msg:",    "mclose",   "allclose", "wait:",    "zoom:",    "zoomx:", "show:",
    "hide:",   "move:",  "pose:",     "parts:",  "posekey:", "mob:",     "mobx:",    "mobmove:", "fiw:",   "fow:",
    "fib:",    "fob:",   "shake:",    "cross:",  "hold:",    "if",       "endif",    "test:",    "set:",   "calc:",
    "attach:", "name:",  "se:",       "bgm:",    "voice:",   "pause:",   "winset:",  "live:",    "livex",  "u39",
    "u40",     "ending", "noeffect:", "random:", "endscene", "nop",      "endscript"};

// Turns each ASCII colon into the two bytes 81 46, so "bg:" becomes four bytes. The loop ends
// because the replacement holds no ASCII colon for find to meet again.
std::string Sjis(std::string s) {
  for (std::size_t p; (p = s.find(':')) != std::string::npos;) s.replace(p, 1, "\x81\x46");
  return s;
}

// The package keeps the addresses of this object's own text, length and name members, so a Fixture
// has to stay where it was built; a copy's package would still point into the first one.
struct Fixture {
  Fixture() {
    LogSetLevel(LogLevel::Error);
    keywords = "BEGIN,BEGIN\r\nEND,END\r\n";
    // One row per command code in order: the first starts with "GAME," and the rest with an empty
    // first column. The kAdvOpenCondition row gets "endif" as a third column.
    for (int c = 0; c < kAdvCommandCount; ++c)
      keywords += std::string(c == 0 ? "GAME," : ",") + Sjis(kNames[c]) + (c == kAdvOpenCondition ? ",endif" : "") +
                  "\r\n";
    speakers = "vasul,0,1\r\npalo,1,2\r\n";
    characters = "vasul,0\r\npalo,1\r\n";
    backgrounds = "harbour,1\r\nmarket,2\r\n";
    chara = "casual,stand,smile\r\nbattle,arms,angry\r\n";
    tables[0].Parse(keywords.data(), static_cast<int>(keywords.size()));
    tables[1].Parse(speakers.data(), static_cast<int>(speakers.size()));
    tables[3].Parse(characters.data(), static_cast<int>(characters.size()));
    tables[8].Parse(backgrounds.data(), static_cast<int>(backgrounds.size()));
    tables[16].Parse(chara.data(), static_cast<int>(chara.size()));
    tables[17].Parse(chara.data(), static_cast<int>(chara.size()));
    // The six parsed tables are entered by index; the other pointers stay null, among them
    // pointers[2], which the compile benchmark hands to Compile.
    for (int t : {0, 1, 3, 8, 16, 17}) pointers[t] = &tables[t];
    // 1,300 lines: messages, portraits, backgrounds, conditions and variables.
    script = "[BEGIN]\n";
    const char* const lines[] = {
        "[msg:vasul:A line of the scene <cred>with colour</c>.:v001::%d]\n",
        "[show:palo:stand:left:10:fade]\n",
        "[if]\n",
        "[test:Count:>=3]\n",
        "[bg:harbour]\n",
        "[test:]\n",
        "[bg:market]\n",
        "[endif]\n",
        "[pose:vasul:smile:stand:%d]\n",
        "[set:Count:%d]\n",
    };
    // Ten templates are cycled 130 times, so each [if] is closed by its [endif] before the script
    // ends. Templates without %d ignore the extra argument; the last line, i = 1299, is
    // "[set:Count:1299]".
    for (int i = 0; i < 1300; ++i) {
      char line[160];
      std::snprintf(line, sizeof line, lines[i % 10], i);
      script += Sjis(line);
    }
    script += "[END]\n";
    name = "B.TXT";
    // Taken only after the last append, since growing the string may move its buffer.
    text = script.data();
    length = static_cast<std::int32_t>(script.size());
    package = {1, &text, &length, &name};
  }
  std::string keywords, speakers, characters, backgrounds, chara, script;
  CCsvTable tables[AdvScript::kTableCount];
  const CCsvTable* pointers[AdvScript::kTableCount] = {};
  const char* text = nullptr;
  const char* name = nullptr;
  std::int32_t length = 0;
  AdvScriptPackage package;
};

void BM_AdvCompile1300Lines(benchmark::State& state) {
  Fixture f;
  auto s = std::make_unique<AdvScript>();
  s->CreateStore(nullptr);
  for (auto _ : state) {
    const int record = s->Compile(f.text, f.length, f.pointers[0], f.pointers[1], f.pointers[2], "B");
    benchmark::DoNotOptimize(record);
    // [BEGIN] and [END] are not in the expected count, only the 1,300 lines between them.
    if (s->LineCount(record) != 1300) state.SkipWithError("wrong line count");
    s->ReleaseRecord(record);
  }
  state.SetItemsProcessed(state.iterations() * 1300);
}
BENCHMARK(BM_AdvCompile1300Lines);

void BM_AdvCompileAndPrescan1300Lines(benchmark::State& state) {
  Fixture f;
  auto s = std::make_unique<AdvScript>();
  s->CreateStore(nullptr);
  s->SetTables(f.pointers, AdvScript::kTableCount);
  // The script is given a pointer into the fixture, which is declared first and so destroyed after
  // it.
  s->BindPackage(&f.package);
  for (auto _ : state) {
    s->PrescanAndStart(0);
    benchmark::DoNotOptimize(s->Requests().CountBackgroundScan());
    // Pairs with the start above, so that started scripts do not pile up from one iteration to the
    // next.
    s->Pop();
  }
  state.SetItemsProcessed(state.iterations() * 1300);
}
BENCHMARK(BM_AdvCompileAndPrescan1300Lines);

}  // namespace
