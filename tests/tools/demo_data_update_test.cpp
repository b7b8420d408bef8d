// The demo data builder run again on the same output root builds only the
// groups whose sources changed: a file in the group's folder, a file in a
// folder its sources name, the builder itself, or an output that went missing.
// What no manifest makes any more is removed.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "lib/demo_manifest.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

std::map<std::string, int> g_reads;

// Copies its source file: enough to see which groups were built.
void RegisterCopyGenerator() {
  RegisterDemoGenerator("test-copy", [](const std::string& name, const GeneratorCall& call) {
    const std::string path = call.sourceDir + "/" + call.args.at(0);
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("no " + path);
    std::ostringstream text;
    text << in.rdbuf();
    ++g_reads[fs::path(call.sourceDir).filename().string()];
    const std::string s = text.str();
    return std::vector<std::pair<std::string, Bytes>>{{name, Bytes(s.begin(), s.end())}};
  });
}

class DemoDataUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterCopyGenerator();
    g_reads.clear();
    Put("src/a/manifest.txt", "table a\nentry A x - - x a/x.cat\ncat a/x.cat\nplain x test-copy x.txt\n");
    Put("src/a/x.txt", "one");
    Put("src/b/manifest.txt", "table b\nfile b/y.bin test-copy ../shared/y.txt\n");
    Put("src/shared/y.txt", "shared");
    Put("builder", "v1");
  }
  void Put(const std::string& name, const std::string& text) {
    fs::create_directories(fs::path(dir_.path() + "/" + name).parent_path());
    std::ofstream(dir_.path() + "/" + name, std::ios::binary | std::ios::trunc) << text;
  }
  // Builds and answers which groups were built, in order.
  std::string Update() {
    g_reads.clear();
    std::ostringstream said;
    UpdateDemoData(dir_.path() + "/src", dir_.path() + "/out", {dir_.path() + "/builder"}, said);
    said_ = said.str();
    std::string built;
    for (const auto& [group, n] : g_reads) built += group + " ";
    return built;
  }
  bool Exists(const std::string& name) const { return fs::exists(dir_.path() + "/out/data/" + name); }

  ScopedTempDir dir_;
  std::string said_;
};

TEST_F(DemoDataUpdate, OnlyTheGroupsWhoseSourcesChangedAreBuiltAgain) {
  EXPECT_EQ(Update(), "a b ");
  EXPECT_TRUE(Exists("a/x.cat"));
  EXPECT_TRUE(Exists("Fnames/a.fnm"));
  EXPECT_TRUE(Exists("b/y.bin"));
  EXPECT_NE(said_.find("demo data: building a (first build)"), std::string::npos) << said_;

  EXPECT_EQ(Update(), "") << "nothing changed";
  EXPECT_NE(said_.find("all 2 groups up to date"), std::string::npos) << said_;

  const struct {
    const char* what;
    std::function<void()> change;
    const char* built;
  } cases[] = {
      {"a file of the group's folder", [&] { Put("src/a/x.txt", "two"); }, "a "},
      {"a file in a folder the group's sources name", [&] { Put("src/shared/y.txt", "changed"); }, "b "},
      {"an output deleted", [&] { fs::remove(dir_.path() + "/out/data/b/y.bin"); }, "b "},
      {"the builder", [&] { Put("builder", "version 2"); }, "a b "},
      {"nothing", [] {}, ""},
  };
  for (const auto& c : cases) {
    c.change();
    EXPECT_EQ(Update(), c.built) << c.what;
  }
  EXPECT_TRUE(Exists("b/y.bin"));
}

TEST_F(DemoDataUpdate, WhatNoManifestMakesAnyMoreIsRemoved) {
  Update();
  // The group writes another file instead of its cat.
  Put("src/a/manifest.txt", "table a\nfile a/z.bin test-copy x.txt\n");
  EXPECT_EQ(Update(), "a ");
  EXPECT_FALSE(Exists("a/x.cat"));
  EXPECT_FALSE(Exists("Fnames/a.fnm"));
  EXPECT_TRUE(Exists("a/z.bin"));
  // A group whose manifest is gone takes its files with it.
  fs::remove(dir_.path() + "/src/b/manifest.txt");
  EXPECT_EQ(Update(), "");
  EXPECT_FALSE(Exists("b/y.bin"));
  EXPECT_TRUE(Exists("a/z.bin"));
  EXPECT_NE(said_.find("removing b"), std::string::npos) << said_;
}

// A data root from a full build (no record of who wrote what) is built anew
// once, so nothing stale lingers.
TEST_F(DemoDataUpdate, AFullBuildsRootIsBuiltAnewOnce) {
  BuildDemoData(dir_.path() + "/src", dir_.path() + "/out");
  Put("out/data/stale.bin", "old");
  EXPECT_EQ(Update(), "a b ");
  EXPECT_FALSE(Exists("stale.bin"));
  EXPECT_EQ(Update(), "");
}

}  // namespace
