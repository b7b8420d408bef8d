#pragma once
// A script state over tables and scripts written as UTF-8 strings in the tests
// (converted to Shift-JIS as the data builder does), with game variables and
// the speaker names of the name text table installed.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "adv/adv_script.h"
#include "asset/csv_table.h"
#include "gamedata/gamedata_fixture.h"
#include "gamedata/text_tables.h"
#include "lib/gamedata_tables.h"
#include "lib/scenario_writer.h"

// UTF-8 to Shift-JIS.
inline std::string Sj(const std::string& utf8) {
  std::string out;
  EXPECT_TRUE(Utf8ToCp932(utf8, &out)) << utf8;
  return out;
}

// The keyword table of the tests: ASCII words, "：" after the commands that
// take parameters, codes 0-46 in order.
inline const char* const kTestCommandNames[kAdvCommandCount] = {
    "bg：",    "loc：",     "locx",       "msg：",    "mclose",   "allclose", "wait：",    "zoom：",
    "zoomx：", "show：",    "hide：",     "move：",   "pose：",   "parts：",  "posekey：", "mob：",
    "mobx：",  "mobmove：", "fiw：",      "fow：",    "fib：",    "fob：",    "shake：",   "cross：",
    "hold：",  "if",        "endif",      "test：",   "set：",    "calc：",   "attach：",  "name：",
    "se：",    "bgm：",     "voice：",    "pause：",  "winset：", "live：",   "livex",     "u39",
    "u40",     "ending",    "noeffect：", "random：", "endscene", "nop",      "endscript"};

inline std::string TestKeywordSource() {
  std::string s = "BEGIN,BEGIN\nEND,END\nVOICE,VOICE\nSHIFT,SHIFT\nWAIT,WAIT\n";
  for (int code = 0; code < kAdvCommandCount; ++code) {
    s += code == 0 ? "GAME," : ",";
    s += kTestCommandNames[code];
    if (code == kAdvOpenCondition) s += ",endif";
    s += "\n";
  }
  s += "JUMP,scene：,sceneend\n,memory：,memoryend\n";
  return s;
}

// Tables 1-41 of the tests (table 0 is the keyword table above).
inline std::vector<std::string> TestTableSources() {
  std::vector<std::string> t(AdvScript::kTableCount);
  t[0] = TestKeywordSource();
  t[1] = "vasul,0,5,,va\npalo,1,6,,pa\n";                                     // speakers: number, lip group, -, alias
  t[3] = "vasul,0\npalo,1\nkai,2\nbadnum,30\n";                               // characters: slot = row, number
  t[4] = "villager,7\nguard,9\n";                                             // mobs
  t[7] = "hold0\nhold1\n";                                                    // held backgrounds
  t[8] = "harbour,11\nmarket,12\n";                                           // picture backgrounds
  t[9] = "town\nfield\n";                                                     // location styles
  t[10] = "black,0\nsunset,16744448\n";                                       // colour backgrounds
  t[11] = "normal,16777215\nred,16711680\nblue,255\n";                        // text colours
  t[12] = "left\ncentre\nright\n";                                            // placements
  t[13] = "cut\nfade\nslide\n";                                               // transitions
  t[15] = "sweat,4\nanger,x\n";                                               // attachments
  t[16] = "casual,stand,smile,calm\nbattle,arms,angry,shut\n,,surprised,\n";  // character 0
  t[17] = "uniform,stand,smile\n";                                            // character 1
  return t;
}

class AdvScriptTest : public GameDataTest {
 protected:
  void SetUp() override {
    GameDataTest::SetUp();
    InstallVars(
        "int32 0 Count 5\nint32 0 Other 7\nbit 0 Flag 0\npair 0 Pair 0\nint16 0 Small 0\nbit 1 Ending 0\n"
        "pair 1 S1 0\n");
    SetGameVar("Count", 5);
    SetGameVar("Other", 7);
    std::vector<TextSource> names = {{"LOG_NAME_00", Sj("ヴァスル")}, {"LOG_NAME_01", Sj("パロリナ")}};
    nameTable_ = BuildTextTable(names);
    InitTextTables();
    ASSERT_TRUE(InstallTextTable(kTextName, nameTable_.data(), static_cast<int>(nameTable_.size())));
    SetTableSources(TestTableSources());
    script_ = std::make_unique<AdvScript>();
    script_->Init();
    ASSERT_GT(script_->CreateStore(nullptr), 0);
    script_->SetTables(tablePointers_, AdvScript::kTableCount);
  }
  void TearDown() override {
    script_.reset();
    ClearTextTables();
    GameDataTest::TearDown();
  }

  // Replaces the tables (UTF-8 CSV sources, one per table; empty: absent).
  void SetTableSources(const std::vector<std::string>& sources) {
    for (int t = 0; t < AdvScript::kTableCount; ++t) {
      tables_[t].Release();
      tableTexts_[t].clear();
      tablePointers_[t] = nullptr;
      if (t >= static_cast<int>(sources.size()) || sources[t].empty()) continue;
      Bytes bytes;
      std::string error;
      ASSERT_TRUE(ScenarioTableFromSource(sources[t], &bytes, &error)) << error;
      tableTexts_[t].assign(bytes.begin(), bytes.end());
      ASSERT_TRUE(tables_[t].Parse(tableTexts_[t].data(), static_cast<int>(tableTexts_[t].size())));
      tablePointers_[t] = &tables_[t];
    }
    if (script_) script_->SetTables(tablePointers_, AdvScript::kTableCount);
  }

  // Binds a package of scripts given as (name, UTF-8 text) pairs.
  void SetScripts(const std::vector<std::pair<std::string, std::string>>& scripts) {
    texts_.clear();
    names_.clear();
    for (const auto& [name, text] : scripts) {
      texts_.push_back(Sj(text));
      names_.push_back(name + ".TXT");
    }
    data_.clear();
    sizes_.clear();
    namePointers_.clear();
    for (std::size_t i = 0; i < texts_.size(); ++i) {
      data_.push_back(texts_[i].data());
      sizes_.push_back(static_cast<std::int32_t>(texts_[i].size()));
      namePointers_.push_back(names_[i].c_str());
    }
    package_ = {static_cast<int>(texts_.size()), data_.data(), sizes_.data(), namePointers_.data()};
    script_->BindPackage(&package_);
  }

  // One script "T" made of the given body inside a block, opened and prescanned.
  void Start(const std::string& body) {
    SetScripts({{"T", "[BEGIN]\n" + body + "\n[END]\n"}});
    script_->Open("T", false);
  }

  // Runs once with the wait counter cleared, as the scene player does after serving.
  void RunOnce() {
    script_->SetWaitCounter(-1);
    script_->Run();
  }

  // The text of a compiled line's parameter i.
  std::string Param(int i) {
    char buffer[AdvScript::kLineBufferSize];
    script_->ParamText(i, buffer, sizeof buffer);
    return buffer;
  }

  std::unique_ptr<AdvScript> script_;
  CCsvTable tables_[AdvScript::kTableCount];
  std::string tableTexts_[AdvScript::kTableCount];
  const CCsvTable* tablePointers_[AdvScript::kTableCount] = {};
  std::vector<std::string> texts_, names_;
  std::vector<const char*> data_, namePointers_;
  std::vector<std::int32_t> sizes_;
  AdvScriptPackage package_;
  std::vector<uint8_t> nameTable_;
};
