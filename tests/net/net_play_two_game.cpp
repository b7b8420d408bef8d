// Two headless games in two processes and two profiles meet over the LAN
// backend on 127.0.0.1 (no broadcast): each goes from the title into the
// multiplayer scene and waits at the make-or-search window; one makes a room
// through the make page with the keys, the other takes the search row, sends
// the search page's conditions, finds the room among the results and joins
// it. The host shows the join notice and both member tables agree on who is
// where.
//
// Each game runs in a child forked from this test (a game is one per process)
// and plays its player's recorded input: the road from the title to the
// online entry is a replay of its own recording, frame by frame with the
// state hash of every frame compared; from lobby mode on, each key the player
// pressed is played from a second recording of that player, one key group at
// a time, once the test has seen both games reach the state the player
// waited for when it was recorded. Over the network the frame on which an
// answer arrives differs from run to run, so those keys follow the games'
// states instead of frame numbers, and no hashes are compared there.
// GAME_UPDATE_RECORDING records both players' files again with the same road.
// The test sends the child commands over a pipe and reads a status line after
// every pass. Both draw with OpenGL on their offscreen windows, and the test has
// the guest save its make-or-search window and its search results, the host
// its make page and its screen on the first frame its join notice shows its
// text, and the guest its screen after that. Right after the join the guest
// picks a phrase: it goes out in the guest's room payload, and each game
// voices it once and keeps one line of it in its chat log, which the test
// reads back. Later the guest picks another and its game stops right after:
// the host voices that one once, too.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <bitset>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/scene.h"
#include "gamedata/game_vars.h"
#include "hud/act_menu.h"
#include "hud/hud_gauges.h"
#include "input/input_recording.h"
#include "net/chat_manager.h"
#include "gfx/golden_support.h"
#include "net/lobby_pages.h"
#include "net/lobby_select_window.h"
#include "net/lobby_wrapper.h"
#include "net/net_flow.h"
#include "net/net_members.h"
#include "net/net_play.h"
#include "net/room_chat_log.h"
#include "net/room_flow.h"
#include "net/room_scene.h"
#include "net/room_stage.h"
#include "net/room_payload.h"
#include "platform/input/key_codes.h"
#include "platform/input/scripted_input.h"
#include "platform/online/online_service.h"
#include "stage/quest_stage.h"
#include "stage/quest_state.h"
#include "stage/stage_phases.h"
#include "support/deadline.h"
#include "support/game_harness.h"
#include "support/lan_test_ports.h"
#include "support/title_notice.h"
#include "support/title_replay.h"
#include "sysmenu/save_load_screen.h"
#include "sysmenu/title_menu.h"
#include "ui/notify_window.h"

namespace {

constexpr double kStepSeconds = 60;

// What a player's game reports after every pass.
struct Status {
  int ready = 0;  // lobby mode ready
  int state = -1;
  int error = -1;
  int entered = 0;
  int rooms = 0;
  int present = 0;  // bit i: member i present
  int host = -1;
  int self = -1;
  int notice = 0;    // the notice window: 2 open now, 1 was open
  int text = 0;      // the notice window shows its text
  int shots = 0;     // screenshots saved
  int colours = 0;   // distinct colours in the last one
  int window = -2;   // the make-or-search window's state
  int chosen = -1;   // and its result
  int make = -1;     // the make page's state
  int search = -1;   // the search page's state
  int results = -1;  // the search results' state
  int found = -1;    // and the rooms they found
  int room = -1;     // the room flow's state
  int quests = 0;    // quest starts the room flow has agreed
  int stands = 0;    // stands of present members on the room's stage
  int play = 0;      // the online quest's stage is in play
  int played = 0;    // and was at some pass
  int menu = -1;     // the act menu's entry under the cursor while its list shows
  int outcome = 0;   // the last quest's outcome
  int ask = 0;       // a yes/no question waits for its answer
  int built = 0;     // the online quest's stage is built
  int named = 0;     // the gauge panel's last draw wrote the local player's name
};

std::string Format(const Status& s) {
  char line[340];
  std::snprintf(line, sizeof line,
                "S %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d\n", s.ready,
                s.state, s.error, s.entered, s.rooms, s.present, s.host, s.self, s.notice, s.text, s.shots, s.colours,
                s.window, s.chosen, s.make, s.search, s.results, s.found, s.room, s.quests, s.stands, s.play, s.played,
                s.menu, s.outcome, s.ask, s.built, s.named);
  return line;
}

bool Parse(const std::string& line, Status* s) {
  return std::sscanf(line.c_str(),
                     "S %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d", &s->ready,
                     &s->state, &s->error, &s->entered, &s->rooms, &s->present, &s->host, &s->self, &s->notice,
                     &s->text, &s->shots, &s->colours, &s->window, &s->chosen, &s->make, &s->search, &s->results,
                     &s->found, &s->room, &s->quests, &s->stands, &s->play, &s->played, &s->menu, &s->outcome, &s->ask,
                     &s->built, &s->named) == 28;
}

// ---------------------------------------------------------------- the child

// The chat as a game reports it after every pass: "C passes voices log-lines",
// then the newest log line's member slot, phrase and name, and the last voice
// cue ("-" for none).
int g_chat_voices = 0;
std::string g_chat_cue = "-";
std::int32_t CountChatVoice(const char* cue, SoundHandle* handle) {
  ++g_chat_voices;
  g_chat_cue = cue;
  return PlayVoiceByName(cue, handle);
}

std::string ChatReport(int passes) {
  const CNetRoomUI_ChatLog& log = GetRoomChatLog();
  const CNetRoomUI_ChatLog::Record* line = log.count() > 0 ? &log.record(log.newest()) : nullptr;
  char text[240];
  std::snprintf(text, sizeof text, "C %d %d %d %d %d %s %s\n", passes, g_chat_voices, log.count(),
                line ? line->member : -1, line ? line->phrase : -1, line && line->name[0] ? line->name : "-",
                g_chat_cue.c_str());
  return text;
}

void Say(int fd, const std::string& text) {
  const ssize_t n = write(fd, text.data(), text.size());
  (void)n;
}

// The next command line, or "" when none has come.
std::string Command(int fd, std::string* buffer) {
  char chunk[256];
  const ssize_t n = read(fd, chunk, sizeof chunk);
  if (n > 0) buffer->append(chunk, static_cast<std::size_t>(n));
  const std::size_t end = buffer->find('\n');
  if (end == std::string::npos) return "";
  const std::string line = buffer->substr(0, end);
  buffer->erase(0, end + 1);
  return line;
}

bool Recording() { return std::getenv("GAME_UPDATE_RECORDING") != nullptr; }

// A player's recordings: "title" from the title to the online entry, "keys"
// the keys pressed from lobby mode on.
std::string PlayerRecording(const char* persona, const char* part) {
  return TestRecordingPath((std::string("net_two_") + persona + "_" + part + ".rec").c_str());
}

// The online play's opening and closing adventure scenes count as seen in
// the new game, once its MULTI menu shows: this test is about the room.
bool MarkOnlineScenesSeen() {
  if (GetTitleMenu()->GetState() != TitleMenu::kMulti || GetGameVarBool("adv_m000")) return false;
  SetGameVar("adv_m000", 1);
  SetGameVar("adv_m010", 1);
  return true;
}

// Recording: the title's messages answered, MULTI, a new game in the empty
// first slot, the online entry; the title recording ends with that key and
// the keys' recording begins.
bool RecordTitleRoad(GameHarness& game, ScriptedInput& in, const std::string& keys) {
  auto tap = [&](int key) { return static_cast<bool>(TapStoryKey(game, in, key)); };
  if (!AnswerTitleMessages(game, in) ||
      !game.RunUntil(
          "the title faded in with its menu waiting",
          [] { return GetTitleSceneStep() == kTitleStepMenuWait && IsScreenFadeClear() && LoaderIdle(); }, {},
          kStepSeconds))
    return false;
  if (!tap(kKeyK) ||
      !game.RunUntil(
          "the slot list", [] { return GetSaveLoadScreen()->GetState() == SaveLoadScreen::kList; }, {}, kStepSeconds))
    return false;
  if (!tap(kKeyK) || !game.RunUntil(
                         "the new-game question", [] { return NotifyOpen(kNotifyYesNo); }, {}, kStepSeconds))
    return false;
  if (!tap(kKeyRight) || !tap(kKeyK) ||
      !game.RunUntil(
          "the MULTI menu", [] { return GetTitleMenu()->GetState() == TitleMenu::kMulti; }, {}, kStepSeconds) ||
      !MarkOnlineScenesSeen())
    return false;
  return tap(kKeyK) && FinishInputSession() && StartInputRecording(keys.c_str());
}

// The keys of a player's recording, one group at a time: the frames from one
// with a key down to the last before all are up again.
class RecordedKeys {
 public:
  bool Load(const std::string& path) { return recording::LoadRecording(path.c_str(), &recording_); }
  // Plays the next group on `in`, a pass a frame, then lets the keys go; false
  // with the reason when the recording holds no further group or the group
  // is not `key` alone.
  bool Play(GameHarness& game, ScriptedInput& in, int key, std::string* error) {
    std::bitset<256> keys;
    while (next_ < recording_.frames.size() && !KeysOf(recording_.frames[next_], &keys)) ++next_;
    std::bitset<256> pressed;
    for (; next_ < recording_.frames.size() && KeysOf(recording_.frames[next_], &keys); ++next_) {
      pressed |= keys;
      for (int k = 0; k < 256; ++k) in.SetKey(k, keys[static_cast<std::size_t>(k)]);
      if (!game.RunFrames(1)) break;
    }
    in.ReleaseAllKeys();
    std::bitset<256> expected;
    expected.set(static_cast<std::size_t>(key));
    if (pressed == expected) return true;
    *error = pressed.none() ? "the recording holds no further key"
                            : "the recording's next key is not " + std::to_string(key);
    return false;
  }

 private:
  // The keys down in the frame's keyboard read; false when none is.
  static bool KeysOf(const recording::Frame& frame, std::bitset<256>* keys) {
    keys->reset();
    for (const recording::Entry& e : frame.entries)
      if (e.op == recording::EntryOp::KeyboardRead && e.result)
        for (std::size_t i = 0; i < 256; ++i)
          if (e.payload[i / 8] & (1u << (i % 8))) keys->set(i);
    return keys->any();
  }

  recording::InputRecording recording_;
  std::size_t next_ = 0;
};

// Saves the frame last presented as a PNG; its number of distinct colours, or
// -1 when it could not be read or written.
int SaveScreen(const std::string& path) {
  const std::vector<std::uint32_t> px = PresentedFrame();
  if (px.size() != 640u * 360u) return -1;
  const std::vector<std::uint8_t> rgba = golden::ToRgba(px);
  if (!stbi_write_png(path.c_str(), 640, 360, 4, rgba.data(), 640 * 4)) return -1;
  return static_cast<int>(std::set<std::uint32_t>(px.begin(), px.end()).size());
}

Status Observe(bool notice_seen) {
  net::NetFlow& flow = net::GameNetFlow();
  const net::NetMemberTable& table = net::GameMemberTable();
  Status s;
  s.ready = flow.IsLobbyFlowReady() || flow.state() == 0;
  s.state = flow.state();
  s.error = flow.error();
  s.entered = flow.IsRoomEntered();
  s.rooms = flow.GetRoomListCount();
  for (int i = 0; i < net::kRoomMembers; ++i)
    if (table.IsNetMemberPresent(i)) s.present |= 1 << i;
  s.host = s.present ? table.GetHostMemberIndex() : -1;
  s.self = s.present ? table.GetLocalMemberIndex() : -1;
  s.notice = flow.notice_window().IsOpen() ? 2 : notice_seen ? 1 : 0;
  s.text = flow.notice_window().TextVisible();
  s.window = LobbySelectWindow().state();
  s.chosen = LobbySelectWindow().result();
  s.make = LobbyMakePage().state();
  s.search = LobbySearchPage().state();
  s.results = LobbySearchResults().state();
  s.found = LobbySearchResults().found();
  s.room = MultiplayerRoomFlow().state();
  s.stands = MultiplayerRoomScene().stage().present_count();
  s.built = IsStageBuilt() && GetOnlineFlag();
  s.play = s.built && GetStageState() == kStageStateRunning && GetStagePhase() == kPhasePlay;
  const ActMenu& menu = GetActMenu();
  s.menu = menu.GetState() == kActMenuList ? menu.GetEntryId(menu.GetCursor()) : -1;
  s.outcome = GetQuestOutcome();
  const NotifyWinView question = NotifyWinGetView();
  s.ask = question.kind == kNotifyYesNo && question.state == 3;
  const HudGauges& gauges = GetHudGauges();
  for (int i = 0; i < gauges.DrawnCount(); ++i)
    if (gauges.Drawn(i).element == kHudPlayerName && gauges.PlayerName()[0] != u'\0') s.named = 1;
  return s;
}

[[noreturn]] void RunPlayer(const char* persona, std::uint16_t ports, int command_fd, int report_fd) {
  ScopedScriptedInput in;
  int code = 0;
  {
    GameHarness game;
    std::string error;
    game.UseWindowDevice();
    // The passes draw only ahead of a screenshot.
    game.SkipDrawing(true);
    game.WriteConfig(std::string("[screen_param]\nscreen_size=0\nscreen_type=0\n[online]\nbackend=lan\nlan_search_"
                                 "hosts=127.0.0.1\npersona_name=") +
                     persona + "\n");
    GameOnlineService().SetLanPorts(ports, kLanTestPortCount);
    GameOnlineService().SetLanBroadcast(false);
    SetTitleCursors(kTitleEntryMulti, 0, 0);
    game.StartAt(kSceneTitle);
    const std::string title = PlayerRecording(persona, "title"), keys = PlayerRecording(persona, "keys");
    recording::InputRecording title_road;
    RecordedKeys recorded;
    bool ready = game.UseDemoData(&error);
    if (ready && Recording()) {
      ready = game.RecordInput(title) && game.Start() == 0 && RecordTitleRoad(game, *in, keys);
    } else if (ready) {
      ready = recording::LoadRecording(title.c_str(), &title_road) && recorded.Load(keys) &&
              game.ReplayInput(title_road, title) && game.Start() == 0;
      if (ready) {
        // The scenes are marked after the same pass as in the recording run.
        const ReplayReport report = game.RunReplay(kStepSeconds, [](int) { MarkOnlineScenesSeen(); });
        if (report.firstDifferentFrame >= 0) {
          Say(report_fd, "F the title road differs from its recording at frame " +
                             std::to_string(report.firstDifferentFrame) + ": " + report.reason + "\n");
          ready = false;
        }
        FinishInputSession();
      }
    }
    if (!ready || !game.RunUntil(
                      "lobby mode", [] { return net::GameNetFlow().IsLobbyFlowReady(); }, {}, kStepSeconds)) {
      Say(report_fd, "F the game did not reach lobby mode\n");
      code = 2;
    } else {
      std::string buffer;
      bool notice_seen = false;
      std::string shot;         // where the next frame goes
      std::string notice_shot;  // where the next frame showing the notice's text goes
      bool draw = false;        // the test asked for drawn passes ahead of a screenshot
      int shots = 0, colours = 0, passes = 0, quests = 0, played = 0;
      bool starting = false;  // the room flow's agreed start, counted once
      ChatSoundOps counting;
      counting.play_voice = CountChatVoice;
      GetChatManager().SetSoundOps(counting);
      bool stepped = false;  // passes only on command, the network kept alive between
      auto pass_start = std::chrono::steady_clock::now();
      for (;;) {
        const std::string command = Command(command_fd, &buffer);
        net::NetFlow& flow = net::GameNetFlow();
        if (command == "quit") break;
        if (command == "step") {
          stepped = true;
          Say(report_fd, "H " + std::to_string(passes) + "\n");
          continue;
        }
        if (stepped && command.empty()) {
          GameOnlineService().RunCallbacks();
          usleep(2000);
          continue;
        }
        if (command.rfind("chat ", 0) == 0) ChatQueuePhrase(std::atoi(command.c_str() + 5));
        // A screenshot is of the pass its command runs when the passes before
        // it were drawn ("draw" runs a pass and draws from it on), else of
        // the first pass after it that can be read.
        if (command == "draw") draw = true;
        if (command.rfind("shot ", 0) == 0) shot = command.substr(5);
        if (command.rfind("shot-at-notice ", 0) == 0) notice_shot = command.substr(15);
        const bool drawing = draw || !shot.empty() || !notice_shot.empty();
        game.SkipDrawing(!drawing);
        if (command == "press k" || command == "press down" || command == "press start") {
          // START is Tab in the key map.
          const int key = command == "press k" ? kKeyK : command == "press down" ? kKeyDown : kKeyTab;
          std::string why;
          if (Recording()) {
            in->SetKey(key, true);
            game.RunFrames(2);
            in->SetKey(key, false);
          } else if (!recorded.Play(game, *in, key, &why)) {
            Say(report_fd, "F " + command + ": " + why + "\n");
          }
        }
        if (!game.RunFrames(1)) {
          code = 3;
          break;
        }
        // What the pass sent leaves now, before the test hears of the pass.
        if (stepped) GameOnlineService().RunCallbacks();
        // After the pass, so that the frame saved is the one the status describes.
        const bool readable = game.DrawWhile(drawing);
        if (readable && !shot.empty()) {
          colours = SaveScreen(shot);
          ++shots;
          shot.clear();
          draw = false;
        }
        // The notice shows for two seconds from the join, which a busy machine
        // can spend on the test's own exchanges: its screenshot is taken on
        // the first pass that shows its text, whenever that comes.
        if (readable && !notice_shot.empty() && flow.notice_window().TextVisible()) {
          colours = SaveScreen(notice_shot);
          ++shots;
          notice_shot.clear();
        }
        notice_seen = notice_seen || flow.notice_window().IsOpen();
        const bool start = MultiplayerRoomFlow().result() == net::kRoomResultStartQuest;
        if (start && !starting) ++quests;
        starting = start;
        Status status = Observe(notice_seen);
        status.quests = quests;
        played = played || status.play;
        status.played = played;
        status.shots = shots;
        status.colours = colours;
        Say(report_fd, Format(status));
        Say(report_fd, ChatReport(++passes));
        if (stepped) continue;
        // Passes keep the game's own pace, 60 a second: the lobby drops a
        // member silent for a number of frames, so a game that spun faster
        // than the other would drop it for being slow, not for being gone.
        const auto now = std::chrono::steady_clock::now();
        const auto due = pass_start + std::chrono::microseconds(16667);
        usleep(now < due
                   ? static_cast<useconds_t>(std::chrono::duration_cast<std::chrono::microseconds>(due - now).count())
                   : 2000);  // at the least the sockets get their moment
        pass_start = std::chrono::steady_clock::now();
      }
      if (game.Finish() != 0) code = 4;
    }
  }
  _exit(code);
}

// ---------------------------------------------------------------- the test

class Player {
 public:
  Player(const char* persona, std::uint16_t ports) {
    int to_child[2], from_child[2];
    if (pipe(to_child) != 0 || pipe(from_child) != 0) return;
    fcntl(to_child[0], F_SETFL, O_NONBLOCK);
    pid_ = fork();
    if (pid_ == 0) {
      close(to_child[1]);
      close(from_child[0]);
      RunPlayer(persona, ports, to_child[0], from_child[1]);
    }
    close(to_child[0]);
    close(from_child[1]);
    command_ = to_child[1];
    report_ = from_child[0];
    All().push_back(this);
  }
  ~Player() {
    std::erase(All(), this);
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    close(command_);
    close(report_);
  }
  bool started() const { return pid_ > 0; }
  void Send(const std::string& command) {
    const std::string line = command + "\n";
    const ssize_t n = write(command_, line.data(), line.size());
    (void)n;
  }
  // Reads reports until `done` holds for the latest status; false after the
  // wall-clock bound or when the child failed.
  bool Until(const char* what, bool (*done)(const Status&), double seconds = kStepSeconds) {
    return Wait(
        what, [&] { return done(status_); }, seconds);
  }
  struct Chat {
    int passes = 0, voices = 0, lines = 0, member = -1, phrase = -1;
    char name[96] = {};
    char cue[40] = {};
  };
  // From here on the game runs a pass only when told (any command but
  // "step" and "quit" runs one), keeping its network serviced between.
  bool Step() {
    held_ = false;
    Send("step");
    return Wait(
        "the game held", [&] { return held_; }, kStepSeconds);
  }
  // One pass of a held game, with `command`; true once it reported it.
  bool Pass(const std::string& command = "pass") {
    const int target = chat_.passes + 1;
    Send(command);
    return Wait(
        "a pass", [&] { return chat_.passes >= target; }, kStepSeconds);
  }
  // One pass of each held game, both running at once, with the commands
  // given; true once both reported theirs.
  static bool PassTogether(Player& a, Player& b, const std::string& command_a = "pass",
                           const std::string& command_b = "pass") {
    const int target_a = a.chat_.passes + 1, target_b = b.chat_.passes + 1;
    a.Send(command_a);
    b.Send(command_b);
    return a.Wait(
        "a pass of both games", [&] { return a.chat_.passes >= target_a && b.chat_.passes >= target_b; }, kStepSeconds);
  }
  // Waits until the game has reported `n` passes more.
  bool Passes(int n) {
    const int target = chat_.passes + n;
    return Wait(
        "passes", [&] { return chat_.passes >= target; }, kStepSeconds);
  }
  // Asks the game to end; its exit code.
  int Quit() {
    Send("quit");
    int status = 0;
    Deadline deadline(kStepSeconds);
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (deadline.Passed()) return -1;
      char chunk[4096];
      pollfd p{report_, POLLIN, 0};
      if (poll(&p, 1, 50) > 0 && read(report_, chunk, sizeof chunk) <= 0) usleep(1000);
    }
    reaped_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  const Status& status() const { return status_; }
  const Chat& chat() const { return chat_; }

 private:
  // Every player's reports are read while any one is waited on: a game
  // whose reports nobody read would fill its pipe and stall in its write,
  // its network unserviced, until the other game dropped it.
  static std::vector<Player*>& All() {
    static std::vector<Player*> players;
    return players;
  }

  // Reads what the child has reported; a failure it reported is kept.
  void Drain() {
    char chunk[4096];
    const ssize_t n = read(report_, chunk, sizeof chunk);
    if (n <= 0) {
      ended_ = true;
      return;
    }
    buffer_.append(chunk, static_cast<std::size_t>(n));
    std::size_t end;
    while ((end = buffer_.find('\n')) != std::string::npos) {
      const std::string line = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      if (line.rfind("F ", 0) == 0 && failure_.empty()) failure_ = line;
      if (line.rfind("H ", 0) == 0) held_ = std::sscanf(line.c_str(), "H %d", &chat_.passes) == 1;
      if (line.rfind("C ", 0) == 0)
        std::sscanf(line.c_str(), "C %d %d %d %d %d %95s %39s", &chat_.passes, &chat_.voices, &chat_.lines,
                    &chat_.member, &chat_.phrase, chat_.name, chat_.cue);
      Parse(line, &status_);
    }
  }

  bool Wait(const char* what, const std::function<bool()>& done, double seconds) {
    Deadline deadline(seconds);
    while (!deadline.Passed()) {
      if (done()) return true;
      std::vector<pollfd> fds;
      std::vector<Player*> owners;
      for (Player* p : All())
        if (!p->ended_) {
          fds.push_back({p->report_, POLLIN, 0});
          owners.push_back(p);
        }
      if (poll(fds.data(), fds.size(), 100) <= 0) continue;
      for (std::size_t i = 0; i < fds.size(); ++i)
        if (fds[i].revents) owners[i]->Drain();
      for (const Player* p : All())
        if (!p->failure_.empty()) {
          ADD_FAILURE() << what << ": " << p->failure_;
          return false;
        }
      if (ended_) break;
      if (done()) return true;
    }
    ADD_FAILURE() << "waiting for " << what << ": last status " << Format(status_);
    return false;
  }

  pid_t pid_ = -1;
  int command_ = -1;
  int report_ = -1;
  bool reaped_ = false;
  bool ended_ = false;
  bool held_ = false;
  std::string failure_;
  std::string buffer_;
  Status status_;
  Chat chat_;
};

// After the join: the guest picks a phrase. Both games voice it once and keep
// one line of it in their chat logs, the host's naming the guest's slot and
// name; more passes, with the packet read again and again, add nothing.
//
// A pick goes out in the packets of several frames, so a receiver slower than
// the sender, which reads only the last packet it has of each member, still
// sees it; the games take their passes in turn here all the same until both
// have heard it, then side by side.
void PickAPhraseInTheRoom(Player& host, Player& guest) {
  constexpr int kIndex = 13;  // page 1, row 3 of the room's pages
  const int phrase = ChatPagePhrase(0, kIndex);
  ASSERT_TRUE(host.Step());
  ASSERT_TRUE(guest.Step());
  ASSERT_EQ(host.chat().lines, 0);
  ASSERT_EQ(guest.chat().voices, 0);
  ASSERT_TRUE(guest.Pass("chat " + std::to_string(kIndex)));
  auto heard = [](const Player::Chat& c) { return c.lines >= 1 && c.voices >= 1; };
  Deadline deadline(kStepSeconds);
  while (!heard(host.chat()) || !heard(guest.chat())) {
    ASSERT_FALSE(deadline.Passed()) << "the phrase was not heard: host " << host.chat().lines << " lines, "
                                    << host.chat().voices << " voices; guest " << guest.chat().lines << " lines, "
                                    << guest.chat().voices << " voices";
    ASSERT_TRUE(host.Pass());
    ASSERT_TRUE(guest.Pass());
  }
  // The guest's screen is read after these passes: its last ones draw.
  for (int i = 0; i < 90; ++i)
    ASSERT_TRUE(Player::PassTogether(host, guest, "pass", i < 90 - GameHarness::kDrawnBeforePicture ? "pass" : "draw"));
  char cue[32];
  ASSERT_TRUE(ChatVoiceCueName(0, phrase, cue, sizeof cue));  // both speak as character 0 in the room
  for (const Player* p : {&host, &guest}) {
    const Player::Chat& c = p->chat();
    SCOPED_TRACE(p == &host ? "host" : "guest");
    EXPECT_EQ(c.voices, 1);
    EXPECT_STREQ(c.cue, cue);
    EXPECT_EQ(c.lines, 1);
    EXPECT_EQ(c.member, 1) << "the guest's slot";
    EXPECT_EQ(c.phrase, phrase);
    EXPECT_STREQ(c.name, "guest");
  }
}

// The guest picks a phrase and its game stops right after (its network still
// answers): its last packet, the pick in it, stays in the host's slot for
// the guest. The host plays the pick once, however long it goes on reading
// that packet.
void AFrozenGuestsPickPlaysOnce(Player& host, Player& guest) {
  constexpr int kIndex = 14;
  const int voices = host.chat().voices;
  ASSERT_TRUE(guest.Pass("chat " + std::to_string(kIndex)));
  ASSERT_TRUE(guest.Pass());  // the packet with the pick leaves
  // Four seconds of the host's frames: the pick's record there lives one.
  for (int i = 0; i < 240; ++i) ASSERT_TRUE(host.Pass());
  EXPECT_EQ(host.chat().voices, voices + 1) << "the guest's last packet read again and again";
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(Player::PassTogether(host, guest));
}

constexpr int kChoosing = net::NetSelectWindow::kChoose;

// From lobby mode to both games in one room: the host makes it through the
// make page, the guest searches for it through the search page and joins it
// from the results; both member tables then hold both players. Screenshots of
// the guest's window and results and of the host's make page are kept beside
// the test's output.
void MakeAndJoinThroughThePages(Player& host, Player& guest, const std::filesystem::path& here) {
  ASSERT_TRUE(host.Until("the host in lobby mode", [](const Status& s) { return s.ready == 1; }));
  ASSERT_TRUE(guest.Until("the guest in lobby mode", [](const Status& s) { return s.ready == 1; }));
  ASSERT_TRUE(host.Until("the host's window", [](const Status& s) { return s.window == kChoosing; }));
  ASSERT_TRUE(guest.Until("the guest's window", [](const Status& s) { return s.window == kChoosing; }));
  // The guest's window as the player meets it.
  guest.Send("shot " + (here / "net_play_two_window.png").string());
  ASSERT_TRUE(guest.Until("the window's screenshot", [](const Status& s) { return s.shots == 1; }));
  EXPECT_GT(guest.status().colours, 32) << "the window and its labels over the background";

  // The host: the upper row opens the make page, whose main button takes the
  // default settings.
  host.Send("press k");
  ASSERT_TRUE(host.Until("the make page", [](const Status& s) { return s.make == net::RoomSettingPage::kChoose; }));
  EXPECT_EQ(host.status().chosen, net::NetSelectWindow::kUpperChosen);
  host.Send("shot " + (here / "net_play_two_make_page.png").string());
  ASSERT_TRUE(host.Until("the make page's screenshot", [](const Status& s) { return s.shots == 1; }));
  EXPECT_GT(host.status().colours, 32) << "the page, its rows and their values";
  host.Send("press k");
  ASSERT_TRUE(host.Until("the room made", [](const Status& s) { return s.entered == 1 && s.state == 0; }));
  EXPECT_EQ(host.status().error, net::kFlowSucceeded);
  EXPECT_EQ(host.status().make, net::RoomSettingPage::kFinished);

  // The guest: the lower row opens the search page; its main button sends
  // the conditions and the results search; the first room found is joined.
  guest.Send("press down");
  guest.Send("press k");
  ASSERT_TRUE(
      guest.Until("the search page", [](const Status& s) { return s.search == net::RoomSettingPage::kChoose; }));
  EXPECT_EQ(guest.status().chosen, net::NetSelectWindow::kLowerChosen);
  guest.Send("press k");
  ASSERT_TRUE(guest.Until("the room among the results",
                          [](const Status& s) { return s.results == net::SearchResultPage::kChoose && s.found >= 1; }));
  EXPECT_EQ(guest.status().error, net::kFlowSucceeded);
  guest.Send("shot " + (here / "net_play_two_results.png").string());
  ASSERT_TRUE(guest.Until("the results' screenshot", [](const Status& s) { return s.shots == 2; }));
  EXPECT_GT(guest.status().colours, 32) << "the results, the room's row and its details";
  host.Send("shot-at-notice " + (here / "net_play_two_host.png").string());
  // The host draws every pass from here on. Its first drawn passes make ready
  // what they draw, which a loaded machine can take seconds over: the guest
  // joins once they are behind it.
  ASSERT_TRUE(host.Passes(GameHarness::kDrawnBeforePicture));
  guest.Send("press k");
  ASSERT_TRUE(guest.Until("the room joined", [](const Status& s) {
    return s.entered == 1 && s.state == 0 && s.results == net::SearchResultPage::kFinished;
  }));

  // Both tables hold both members, agree on the host, and each knows itself.
  ASSERT_TRUE(host.Until("the guest in the host's table", [](const Status& s) { return s.present == 3; }));
  ASSERT_TRUE(guest.Until("the host in the guest's table", [](const Status& s) { return s.present == 3; }));
  EXPECT_EQ(host.status().host, 0);
  EXPECT_EQ(guest.status().host, 0);
  EXPECT_EQ(host.status().self, 0);
  EXPECT_EQ(guest.status().self, 1);
}

// The games take their passes together now: what they wait for stands in
// their packets until it changes. Both get ready with START; once
// both show it the online quest starts and plays in both games until the
// host retires through its act menu (START in the quest), which ends the
// guest's quest too. Both come back to the room with the quest kept and both
// stands filled. Screenshots of both games' rooms are kept beside the test's
// output.
void ReadyStartAndBackInTheRoom(Player& host, Player& guest, const std::filesystem::path& here) {
  ASSERT_TRUE(host.Pass("press start"));
  ASSERT_TRUE(guest.Pass("press start"));
  // Both take passes until `done` holds for the host's and the guest's status.
  // With `host_draws` the host's passes draw once its stage is built.
  auto passes = [&](const char* what, bool (*done)(const Status& host, const Status& guest), double seconds,
                    bool host_draws = false) {
    Deadline deadline(seconds);
    while (!done(host.status(), guest.status())) {
      if (deadline.Passed())
        return ::testing::AssertionFailure()
               << what << ": host " << Format(host.status()) << "guest " << Format(guest.status());
      if (!Player::PassTogether(host, guest, host_draws && host.status().built ? "draw" : "pass"))
        return ::testing::AssertionFailure() << what << ": a game ended";
    }
    return ::testing::AssertionSuccess();
  };
  // Both stages load their fields and characters before the start. The
  // host's screen is read once both play.
  ASSERT_TRUE(passes(
      "both quests in play", [](const Status& h, const Status& g) { return h.play == 1 && g.play == 1; },
      3 * kStepSeconds, true));
  // The gauge panel comes in once play has begun: online it writes the
  // local player's name under the player plate.
  ASSERT_TRUE(passes(
      "the host's gauge panel with the host's name", [](const Status& h, const Status&) { return h.named == 1; },
      kStepSeconds, true));
  // The field, both characters and the HUD on the host's screen.
  const int quest_shots = host.status().shots;
  ASSERT_TRUE(host.Pass("shot " + (here / "net_play_two_quest_host.png").string()));
  EXPECT_EQ(host.status().shots, quest_shots + 1);
  EXPECT_GT(host.status().colours, 32) << "the quest's field, characters and HUD";
  EXPECT_EQ(host.status().named, 1) << "the gauge panel writes the host's name under its plate";
  ASSERT_TRUE(host.Pass("press start"));
  ASSERT_TRUE(passes(
      "the host's act menu", [](const Status& h, const Status&) { return h.menu >= 0; }, kStepSeconds));
  for (int i = 0; i < 8 && host.status().menu != kActEntryRetire; ++i) ASSERT_TRUE(host.Pass("press down"));
  ASSERT_EQ(host.status().menu, kActEntryRetire);
  ASSERT_TRUE(host.Pass("press k"));
  auto back = [](const Status& s) { return s.quests == 1 && s.room == net::kRoomFlowTop && s.stands == 2; };
  bool host_answered = false, guest_answered = false;
  Deadline deadline(2 * kStepSeconds);
  while (!back(host.status()) || !back(guest.status())) {
    // The quest changed each game's record: each answers its save question once.
    for (Player* p : {&host, &guest}) {
      bool& answered = p == &host ? host_answered : guest_answered;
      if (p->status().ask && !answered) {
        ASSERT_TRUE(p->Pass("press k"));
        answered = true;
      }
    }
    ASSERT_FALSE(deadline.Passed()) << "not both back in the room: host " << Format(host.status()) << "guest "
                                    << Format(guest.status());
    ASSERT_TRUE(Player::PassTogether(host, guest));
  }
  for (const Player* p : {&host, &guest}) {
    EXPECT_EQ(p->status().played, 1) << (p == &host ? "host" : "guest");
    EXPECT_EQ(p->status().outcome, kQuestAbandoned) << (p == &host ? "host" : "guest");
  }
  // The stands' appear columns and the characters' first steps settle; the
  // last passes draw for the screenshots.
  for (int i = 0; i < 120; ++i) {
    const char* command = i < 120 - GameHarness::kDrawnBeforePicture ? "pass" : "draw";
    ASSERT_TRUE(Player::PassTogether(host, guest, command, command));
  }
  const int host_shots = host.status().shots, guest_shots = guest.status().shots;
  ASSERT_TRUE(host.Pass("shot " + (here / "net_play_two_room_host.png").string()));
  ASSERT_TRUE(guest.Pass("shot " + (here / "net_play_two_room_guest.png").string()));
  EXPECT_EQ(host.status().shots, host_shots + 1);
  EXPECT_EQ(guest.status().shots, guest_shots + 1);
  for (const Player* p : {&host, &guest}) {
    SCOPED_TRACE(p == &host ? "host" : "guest");
    EXPECT_EQ(p->status().present, 3) << "both still in the room";
    EXPECT_GT(p->status().colours, 32) << "the room, its stands and its windows";
  }
}

TEST(NetPlayTwoGames, OneMakesARoomTheOtherSearchesAndJoinsThroughThePages) {
  signal(SIGPIPE, SIG_IGN);  // a child that ended does not end the test with it
  const std::uint16_t ports = LanTestPortBase();
  Player host("host", ports);
  Player guest("guest", ports);
  ASSERT_TRUE(host.started() && guest.started());
  const std::filesystem::path here = std::filesystem::current_path();
  MakeAndJoinThroughThePages(host, guest, here);
  if (HasFatalFailure()) return;
  PickAPhraseInTheRoom(host, guest);
  if (HasFatalFailure()) return;
  // Screenshots of both games: the host's was taken as the join notice showed
  // its text (the window and its text bring many colours to a black screen);
  // the guest's is read back and saved the same way.
  ASSERT_TRUE(host.Until("the host's screenshot of the join notice", [](const Status& s) { return s.shots == 2; }));
  EXPECT_GE(host.status().notice, 1) << "the notice was seen";
  EXPECT_GT(host.status().colours, 32) << "the notice and its text on the host's screen";
  guest.Send("shot " + (here / "net_play_two_guest.png").string());
  ASSERT_TRUE(guest.Until("the guest's screenshot", [](const Status& s) { return s.shots == 3; }));
  EXPECT_GT(guest.status().colours, 0) << "the guest's screen read back";
  AFrozenGuestsPickPlaysOnce(host, guest);
  if (HasFatalFailure()) return;
  ReadyStartAndBackInTheRoom(host, guest, here);
  if (HasFatalFailure()) return;

  EXPECT_EQ(guest.Quit(), 0);
  EXPECT_EQ(host.Quit(), 0);
}

}  // namespace
