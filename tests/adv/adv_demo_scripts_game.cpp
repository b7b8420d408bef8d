// The demo's script tables and every script package, built by the demo data
// builder and loaded through the load queue, compiled and run to their ends
// under a stand-in for the scene player that takes every request and
// acknowledges every wait.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "adv/adv_script.h"
#include "adv/adv_script_data.h"
#include "asset/asset_directory.h"
#include "asset/asset_test_util.h"
#include "asset/cat_archive.h"
#include "asset/load_queue.h"
#include "core/config.h"
#include "core/file_table.h"
#include "core/heap.h"
#include "core/memory_area.h"
#include "core/random.h"
#include "core/task.h"
#include "core/thread.h"
#include "flow/asset_groups.h"
#include "gamedata/game_vars.h"
#include "graphics/screen_fade.h"
#include "support/demo_data.h"
#include "lib/gamedata_tables.h"
#include "support/engine_services_env.h"
#include "support/log_capture.h"

namespace {

constexpr auto kWaitBound = std::chrono::seconds(120);

// Registered during static initialisation, before the tests run; googletest owns the object and
// deletes it.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new EngineServicesEnvironment);

bool WaitIdle() {
  const auto deadline = std::chrono::steady_clock::now() + kWaitBound;
  while (!LoaderIdle() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Asked once more, so a loader that falls idle right at the deadline still counts as a success.
  return LoaderIdle();
}

std::string Sj(const std::string& utf8) {
  std::string out;
  EXPECT_TRUE(Utf8ToCp932(utf8, &out)) << utf8;
  return out;
}

// Takes what the commands left, as the scene player would, into a log.
class SceneStandIn {
 public:
  explicit SceneStandIn(AdvScript& s) : s_(s) {}

  // Runs the script to its end (or to its next-script request); false when
  // it takes more than `limit` frames.
  bool Play(int limit = 2000) {
    // A script stuck on a wait would never end; the limit turns that into a false result.
    for (int frame = 0; frame < limit; ++frame) {
      if (s_.IsAtEnd()) return true;
      // Sampled before the interpreter runs, so a fade is logged only in the frame in which it
      // starts.
      const bool fadeWasIdle = !s_.IsScriptFadeRunning();
      AdvInterpreter(s_);
      if (fadeWasIdle && s_.IsScriptFadeRunning())
        Add("fade " + std::to_string(s_.ScriptFade().mode()) + " " +
            (s_.ScriptFade().red() > 0.5f ? "white" : "black"));
      Serve();
      if (s_.IsNextScriptPending()) {
        // CurrentName already gives the requested script at this point: S001 logs "next S002" or
        // "next S003".
        Add(std::string("next ") + s_.CurrentName());
        s_.ClearNextScript();
        return true;
      }
      // Time advances by one frame after the requests are served, which lets fades and timed waits
      // run out.
      s_.TickScriptFade(1.0f);
      s_.TickWait(1.0f);
    }
    return false;
  }
  const std::vector<std::string>& log() const { return log_; }

 private:
  void Add(const std::string& e) { log_.push_back(e); }
  // Each request is logged and then reset, or it would be logged again in the next frame. Requests
  // made in the same frame appear in the order of the checks below, not in script order, so moving
  // a check changes the expected logs.
  void Serve() {
    AdvRequests& q = s_.Requests();
    if (s_.MessageIssued())
      Add("msg " + std::string(q.message.speakerName) + "|" + q.message.text + "|" + q.message.voice + "|" +
          std::to_string(q.message.id));
    if (q.background.requested)
      Add("bg " + std::to_string(q.background.mode) + " " + std::to_string(q.background.number));
    q.ClearBackgroundRequest();
    if (q.locationRequested) Add("location " + std::string(q.locationText) + " " + std::to_string(q.locationStyle));
    q.ClearLocationRequest();
    if (q.closeMessage) Add("close message");
    if (q.closeLocation) Add("close location");
    if (q.closeBoth) Add("close both");
    q.closeMessage = q.closeLocation = q.closeBoth = 0;
    // Here, as for portraitRefresh and pause, -1 means no request, since 0 is a real value: the
    // harbour scene logs "pause 0".
    if (q.nameWindow >= 0) Add("name window " + std::to_string(q.nameWindow));
    q.nameWindow = -1;
    if (q.liveWindowRequested)
      Add("live " + std::to_string(q.liveWindowCode) +
          (q.liveWindowCode == kAdvShowLiveWindow ? q.liveWindowText : ""));
    q.ClearLiveWindowRequest();
    if (q.windowSetRequested) Add("window set " + std::to_string(q.windowSet));
    q.ClearWindowSetRequest();
    if (q.endRequested) Add("end");
    q.ClearEndRequest();
    if (q.shakeRequested) Add("shake " + std::to_string(q.shakeDirection) + " " + std::to_string(q.shakeFrames));
    q.ClearShakeRequest();
    // The factor is logged in hundredths and cut to a whole number, so 1.5 reads 150.
    if (q.zoomRequested)
      Add("zoom " + std::to_string(q.zoomKind) + " " + std::to_string(static_cast<int>(q.zoomFactor * 100)) + " " +
          std::to_string(q.zoomFrames));
    q.ClearZoomRequest();
    if (q.portraitRefresh >= 0) Add("refresh portraits");
    q.portraitRefresh = -1;
    if (q.pause >= 0) Add("pause " + std::to_string(q.pause));
    q.pause = -1;
    for (const AdvPortraitCommand& p : q.portraits)
      if (p.inUse)
        Add("portrait " + std::to_string(p.kind) + " " + std::to_string(p.slot) + " " + std::to_string(p.poseKey) +
            " " + std::to_string(p.placement) + " " + std::to_string(p.frames) + " " + std::to_string(p.transition));
    q.ResetPortraitCommands();
    for (const AdvMobCommand& m : q.mobs)
      if (m.inUse)
        Add("mob " + std::to_string(m.kind) + " " + std::to_string(m.mob) + " " + std::to_string(m.placement) + " " +
            std::to_string(m.frames));
    q.ResetMobCommands();
    // The log words differ from the member names: "variant" lists poseVariants, while "pose" lists
    // variants.
    const std::pair<const char*, AdvTimedQueue*> queues[] = {
        {"variant", &q.poseVariants}, {"parts", &q.partSets}, {"pose", &q.variants}, {"attach", &q.attachments}};
    for (const auto& [name, queue] : queues) {
      for (const AdvQueuedChange& e : queue->entries)
        if (e.inUse)
          Add(std::string(name) + " " + std::to_string(e.slot) + " " + std::to_string(e.value) + " " +
              std::to_string(e.delay));
      queue->Clear();
    }
    for (int i = 0; i < kAdvSoundSlots; ++i) {
      AdvSoundSlot& slot = q.sounds[i];
      if (!slot.dirty) continue;
      Add("sound " + std::to_string(i) + " " + slot.name + " " + std::to_string(slot.verb) + " " +
          std::to_string(slot.time) + " " + std::to_string(slot.volume) + " " + std::to_string(slot.loops));
      // Only the flag is cleared; the name stays, so a sound that goes on keeps its slot.
      slot.dirty = 0;
      if (slot.verb == 1) slot.name[0] = '\0';  // a stopped sound frees its slot
    }
    // A counter of 0 is answered with -1, which acknowledges the wait; without this the script
    // could not go on.
    if (s_.WaitCounter() == 0) s_.SetWaitCounter(-1);  // everything settled
  }

  AdvScript& s_;
  std::vector<std::string> log_;
};

class AdvDemoScriptsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(LinkDemoData(dir_.path(), &error)) << error;
    // The old directory is kept so that TearDown can return to it.
    ASSERT_EQ(getcwd(old_, sizeof old_), old_);
    // The loader is given relative paths such as .//data/Fnames/, so the data directory must be
    // current before anything is queued.
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    StartLoadThread();
    BootAssetsInit();
    SceneAssetsInit();
    FolderListRun(".//data/Fnames/");
    for (int i = 0; i < FolderListCount(); ++i)
      ASSERT_TRUE(QueueLoadRequest(kLoadNameTable, const_cast<char*>(FolderListPath(i)), nullptr, nullptr, nullptr));
    // The name tables must be in before the boot assets are requested.
    ASSERT_TRUE(WaitIdle());
    BootAssetsLoad();
    ASSERT_TRUE(LoadScriptCsv());
    // LoadScriptCsv only starts the load; the tables can be read from the archive once the loader
    // is idle.
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(tables_.Load(GetScriptCsvCat()), AdvScript::kTableCount);
  }
  void TearDown() override {
    // The script goes first because it refers to the package, the tables and a memory area, all
    // released below.
    script_.reset();
    package_.Release();
    tables_.Release();
    ReleaseAdvGroups();
    SceneAssetsRelease();
    BootAssetsRelease();
    for (const char* area : {"BOOTSTRAP", "GAME_TEXT", "adv_script_mem"}) GetMemoryAreaManager().DestroyArea(area);
    StopLoadThread();
    TaskPoolReset();
    ClearScreenFade();
    if (chdir(old_) != 0) ADD_FAILURE();
  }

  // Loads the package of a scene kind and sets a fresh script state up on it.
  void LoadPackage(int kind) {
    // A test may call this several times, so the old script is dropped before the area holding its
    // store is destroyed.
    script_.reset();
    GetMemoryAreaManager().DestroyArea("adv_script_mem");
    ReleaseAdvScripts();
    // A failed ASSERT returns from LoadPackage only; the calling test carries on.
    ASSERT_TRUE(AdvSceneKind(kind));
    ASSERT_TRUE(WaitIdle());
    ASSERT_GT(package_.Collect(GetAdvScriptCat()), 0);
    script_ = std::make_unique<AdvScript>();
    script_->Init();
    // The scene's store lives in its memory area of 164528 bytes.
    GetMemoryAreaManager().CreateAreaHeap("adv_script_mem", 1, 164528, 16);
    ASSERT_GT(script_->CreateStore(GetMemoryAreaManager().GetArea("adv_script_mem")), 0);
    script_->BindPackage(package_.Package());
    script_->SetTables(tables_.Tables(), AdvScript::kTableCount);
  }

  std::vector<std::string> Play(const char* name, bool mark = false) {
    script_->Open(name, mark);
    SceneStandIn player(*script_);
    // EXPECT rather than ASSERT, so a script that hits the limit still returns its log for
    // comparison.
    EXPECT_TRUE(player.Play()) << name;
    return player.log();
  }

  ScratchDir dir_;
  char old_[512] = {};
  AdvScriptTables tables_;
  AdvScriptPackageData package_;
  // Declared last and so destroyed first, ahead of the tables and package it refers to.
  std::unique_ptr<AdvScript> script_;
};

TEST_F(AdvDemoScriptsTest, EveryPackageCompilesWithoutAuthoringErrors) {
  const int kinds[] = {0, 2, 4, 9};
  int scripts = 0;
  for (int kind : kinds) {
    LoadPackage(kind);
    const AdvScriptPackage* p = package_.Package();
    for (int i = 0; i < p->count; ++i) {
      // A new capture for each script, so a warning is charged to the script that caused it.
      LogCapture log;
      const int record = script_->Compile(p->data[i], p->sizes[i], tables_.Tables()[0], tables_.Tables()[1],
                                          tables_.Tables()[2], p->names[i]);
      ASSERT_GE(record, 0) << p->names[i];
      EXPECT_GT(script_->LineCount(record), 0) << p->names[i];
      EXPECT_EQ(log.Count(LogLevel::Warn), 0) << p->names[i] << "\n" << log.All();
      // Keeps one record in use at a time, however many scripts a package has.
      script_->ReleaseRecord(record);
      ++scripts;
    }
  }
  // Catches scripts missing from a package, which the loop alone would pass over silently.
  EXPECT_EQ(scripts, 19);
}

TEST_F(AdvDemoScriptsTest, ScenesPlayToTheirEnds) {
  LoadPackage(0);
  // The harbour scene, opened with marking; its random branch ends it.
  const std::vector<std::string> harbour = {
      "sound 0 bgm000 0 30 80 0",
      "bg 0 1",
      Sj("location 港町の朝 0"),
      Sj("msg ヴァスル|今日は") +
          "\x07"
          "cff0000ff" +
          Sj("いい天気") + "\x07r" + Sj("だな。|v_vasul_001|0"),
      "name window 1",
      "portrait 9 0 0 0 10 1",
      "portrait 9 1 0 2 10 2",
      Sj("msg パロリナ|そうね。\\[潮風\\]が気持ちいい。|v_palorina_001|1"),
      "variant 0 0 0",
      "variant 1 0 5",
      "parts 0 1 20",
      "pose 1 1 10",
      "attach 1 3 3",
      "sound 2 se_wave 0 0 90 2",
      "sound 10 amb_harbour 0 60 60 0",
      "mob 15 1 1 8",
      "mob 17 1 2 8",
      // the inner condition's else branch; zoom and zoom back in one run leave the last
      Sj("msg |誰もいない。||3"),
      "shake 1 12",
      "zoom 8 150 20",
      "mob 16 1 -1 0",
      "fade 0 black",
      "bg 1 2",
      "fade 1 black",
      "fade 0 white",
      "bg 2 0",
      "fade 1 white",
      "refresh portraits",
      "portrait 11 0 -1 1 15 0",
      "portrait 10 1 -1 -1 10 0",
      "pause 0",
      "window set 1",
      "sound 0 bgm000 2 40 40 0",
      "sound 2 se_wave 1 20 100 1",
      "close message",
      "close location",
      "close both",
  };
  bool chose[2] = {false, false};
  // Tries seeds until both endings of the random branch have been seen, at most 63 rounds.
  for (std::uint32_t seed = 1; seed < 64 && !(chose[0] && chose[1]); ++seed) {
    GetRandomGen().Seed(seed * 0x9E3779B9u);
    SetGameVar("AdvTemp", 0);
    // The scene ends with bgm000 still named in slot 0, so without this the next round would start
    // with that slot taken.
    script_->Requests().Init();  // a new scene: every sound slot free
    std::vector<std::string> log = Play("S001", true);
    ASSERT_FALSE(log.empty());
    // The last entry depends on the random branch, so it is taken off and the rest must match in
    // every round.
    const std::string next = log.back();
    log.pop_back();
    EXPECT_EQ(log, harbour);
    ASSERT_TRUE(next == "next S002" || next == "next S003") << next;
    // The comparison serves as the index: false marks S002 as seen, true marks S003.
    chose[next == "next S003"] = true;
    EXPECT_EQ(GetGameVar("AdvTemp"), 12);
    EXPECT_EQ(GetGameVar("HarbourVisited"), 1);
    EXPECT_EQ(GetGameVar("S001"), 3);
    EXPECT_EQ(script_->ReadMark(), -1);
  }
  EXPECT_TRUE(chose[0] && chose[1]);

  EXPECT_EQ(Play("S002"), (std::vector<std::string>{"bg 0 2", Sj("msg パロリナ|市場に寄っていこう。|v_palorina_002|-1"),
                                                    "window set 0"}));
  // S002 must leave the variable alone; the check after S003 expects 1.
  EXPECT_EQ(GetGameVar("Ending"), 0);
  EXPECT_EQ(Play("S003"), (std::vector<std::string>{"bg 0 3", Sj("msg カイ|これで終わりだ。|v_kai_003|0"),
                                                    "portrait 9 2 0 1 0 3", "end"}));
  EXPECT_EQ(GetGameVar("Ending"), 1);
  EXPECT_EQ(script_->Level(), -1);

  // Loading another kind replaces the script object, so requests and sound slots start fresh.
  LoadPackage(2);
  EXPECT_EQ(Play("C001"), (std::vector<std::string>{"bg 1 0", Sj("msg ヴァスル|……。||-1"), "shake 0 6", "mob 15 2 0 0",
                                                    "fade 0 white"}));
  LoadPackage(4);
  // Verb 1 stops bgm001 in the slot where verb 0 started it.
  EXPECT_EQ(Play("M001"), (std::vector<std::string>{"bg 0 2", Sj("msg カイ|準備はいいか。||-1"),
                                                    "sound 0 bgm001 0 0 100 0", "sound 0 bgm001 1 60 100 0"}));
  LoadPackage(9);
  // Code 37 is logged with its text and 38 without, as Serve adds the text only for the show code.
  EXPECT_EQ(Play("G001"), (std::vector<std::string>{"bg 1 1", Sj("live 37撮影の合間"),
                                                    Sj("msg パロリナ|お疲れさま！||-1"), "shake 2 4", "live 38"}));
}

}  // namespace
