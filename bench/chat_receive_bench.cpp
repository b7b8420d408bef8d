// The chat's receiving side in a full room: four members on the loopback
// network, each with its member table and its chat, every chat's queue kept
// full so that every room payload carries three entries. Per frame the
// member-table steps of the four games are timed apart from one game's chat
// work (reading the four payloads' entries into ChatReceive with its dedupe,
// cue names, talk bubbles and log, then ChatUpdate), in thread CPU time, so
// the counters give both and their ratio in one run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/log.h"
#include "net/chat_manager.h"
#include "net/lobby_wrapper.h"
#include "net/net_members.h"
#include "net/online_wrapper.h"
#include "net/room_chat_log.h"
#include "net/room_talk_window.h"
#include "platform/online/loopback_network.h"
#include "platform/online/online_service.h"

namespace {

constexpr int kMembers = 4;
constexpr int kSetUpFrames = 400;
constexpr int kChatCountOffset = 3;

double ThreadMicros() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

void NoStop(SoundHandle*) {}
std::int32_t NoVoice(const char*, SoundHandle*) { return -1; }
std::int32_t NoSe(int, int) { return -1; }

struct Member {
  online::Service service;
  std::unique_ptr<net::OnlineWrapper> holder;
  std::unique_ptr<net::LobbyWrapper> lobby;
  std::unique_ptr<net::NetMemberTable> table;
  CNetRoomUI_TalkWindow talk;
  CNetRoomUI_ChatLog log;
  ChatWindow window;
  std::unique_ptr<ChatManager> chat;
};

void BM_ChatReceiveFourMembers(benchmark::State& state) {
  LogSetLevel(LogLevel::Error);
  const std::string root = (std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp") + std::string("/chat_bench_") +
                           std::to_string(getpid());
  online::LoopbackNetwork network(1);
  std::vector<Member> members(kMembers);
  ChatSoundOps quiet;
  quiet.stop_voice = NoStop;
  quiet.play_voice = NoVoice;
  quiet.play_system = NoSe;
  for (int i = 0; i < kMembers; ++i) {
    Member& m = members[static_cast<std::size_t>(i)];
    const std::string folder = root + "/user" + std::to_string(i);
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/config.ini") << "[online]\npersona_name=user" << i << "\nbackend=loopback\n";
    if (!m.service.Start(folder, &network)) {
      state.SkipWithError("a service did not start");
      return;
    }
    m.holder = std::make_unique<net::OnlineWrapper>(m.service);
    m.lobby = std::make_unique<net::LobbyWrapper>(m.service, *m.holder);
    m.table = std::make_unique<net::NetMemberTable>(*m.lobby);
    m.chat = std::make_unique<ChatManager>(&m.talk, &m.log, &m.window, m.table.get());
    m.chat->SetSoundOps(quiet);
    m.chat->SystemInit();
    m.chat->RoomBind(0);
    m.chat->RoomEnter();
    m.chat->SetSpeaker(i);
    m.lobby->start();
    m.lobby->begin_lobby_mode();
  }

  double tables_us = 0, chat_us = 0;
  int phrase = 0;
  const auto frame = [&] {
    network.Step();
    for (Member& m : members) m.service.RunCallbacks();
    for (Member& m : members) m.lobby->pre_update();
    const double t0 = ThreadMicros();
    for (Member& m : members) m.table->MemberTableStep();
    const double t1 = ThreadMicros();
    // Member 0's chat is the one timed; the others only keep their payloads full.
    for (int i = 0; i < kMembers; ++i) {
      Member& m = members[static_cast<std::size_t>(i)];
      const double c0 = ThreadMicros();
      if (i == 0) {
        for (int s = 0; s < kMembers; ++s) {
          const unsigned char* payload = m.table->GetMemberPayload(s, net::kRoomPayloadBytes);
          if (!payload) continue;
          ChatEntry entries[kChatEntriesPerPacket];
          const int n = ReadChatBlock(payload + kChatCountOffset, entries);
          for (int k = 0; k < n; ++k) m.chat->Receive(s, entries[k]);
        }
      }
      while (m.chat->queued() < kChatQueueSize) m.chat->QueuePhrase(phrase++ % 90);
      unsigned char own[net::kRoomPayloadBytes] = {};
      ChatEntry out[kChatEntriesPerPacket];
      WriteChatBlock(own + kChatCountOffset, out, m.chat->TakeOutgoing(out, kChatEntriesPerPacket));
      m.table->SetOwnPayload(own, sizeof own);
      m.chat->Update();
      if (i == 0) chat_us += ThreadMicros() - c0;
    }
    for (Member& m : members) m.table->BuildGamePacketStep();
    tables_us += t1 - t0;
  };
  const auto until = [&](const std::function<bool()>& done) {
    for (int i = 0; i < kSetUpFrames; ++i) {
      if (done()) return true;
      frame();
    }
    return done();
  };
  net::lobby_settings settings;
  settings.mask = 0x7ff;
  settings.ints[0] = net::kCompatibilityNumber;
  members[0].lobby->set_lobby_settings(settings);
  members[0].lobby->set_room_password(false, nullptr);
  members[0].lobby->lobby_create();
  bool ready = until([&] { return members[0].lobby->is_lobby_op_idle() && members[0].lobby->is_lobby_active(); });
  members[0].table->StartGamePackets();
  members[0].lobby->p2p_start();
  for (int i = 1; i < kMembers && ready; ++i) {
    net::LobbyWrapper& l = *members[static_cast<std::size_t>(i)].lobby;
    l.reset_search_filter();
    l.set_search_filter(0, net::kFilterEqual, net::kCompatibilityNumber);
    l.lobby_search();
    ready = until([&] { return l.is_lobby_op_idle(); }) && l.select_room(0) >= 0;
    if (!ready) break;
    l.set_entered_password("");
    l.lobby_join();
    ready = until([&] { return l.is_lobby_op_idle() && l.is_lobby_active(); });
    members[static_cast<std::size_t>(i)].table->StartGamePackets();
    l.p2p_start();
  }
  for (Member& m : members) {
    m.table->SetOwnPhase(8);
    m.table->SetOwnSubState(0);
  }
  ready = ready && until([&] {
            for (int s = 0; s < kMembers; ++s)
              if (!members[0].table->GetMemberPayload(s, net::kRoomPayloadBytes)) return false;
            return true;
          });
  if (!ready) {
    state.SkipWithError("the room did not fill");
    return;
  }
  tables_us = chat_us = 0;
  for (auto _ : state) frame();
  const double frames = static_cast<double>(state.iterations());
  state.counters["chat_receive_us_per_frame"] = chat_us / frames;
  state.counters["member_tables_us_per_frame"] = tables_us / frames;
  state.counters["chat_to_member_tables"] = tables_us > 0 ? chat_us / tables_us : 0;
  for (Member& m : members) {
    m.chat.reset();
    m.table.reset();
    m.lobby->end_lobby_mode();
    m.lobby.reset();
    m.service.Stop();
  }
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
}
BENCHMARK(BM_ChatReceiveFourMembers);

}  // namespace
