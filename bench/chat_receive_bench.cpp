// The chat's receiving side in a full room: four members on the loopback
// network, each with its member table and its chat, every chat's queue kept
// full so that every room payload carries three entries. Per frame the
// member-table steps of the four games are timed apart from one game's chat
// work (reading the four payloads' entries into ChatReceive with its dedupe,
// cue names, talk bubbles and log, then ChatUpdate), in thread CPU time, so
// the counters give both and their ratio in one run.
#include <benchmark/benchmark.h>

#include <memory>

#include "base/log.h"
#include "loopback_room.h"
#include "net/chat_manager.h"
#include "net/room_chat_log.h"
#include "net/room_payload.h"
#include "net/room_talk_window.h"

namespace {

constexpr int kMembers = 4;

void NoStop(SoundHandle*) {}
std::int32_t NoVoice(const char*, SoundHandle*) { return -1; }
std::int32_t NoSe(int, int) { return -1; }

struct Chat {
  CNetRoomUI_TalkWindow talk;
  CNetRoomUI_ChatLog log;
  ChatWindow window;
  std::unique_ptr<ChatManager> chat;
};

void BM_ChatReceiveFourMembers(benchmark::State& state) {
  LogSetLevel(LogLevel::Error);
  bench_room::LoopbackRoom room("chat_bench", kMembers);
  if (!room.started()) {
    state.SkipWithError("a service did not start");
    return;
  }
  ChatSoundOps quiet;
  quiet.stop_voice = NoStop;
  quiet.play_voice = NoVoice;
  quiet.play_system = NoSe;
  Chat chats[kMembers];
  for (int i = 0; i < kMembers; ++i) {
    Chat& c = chats[i];
    c.chat = std::make_unique<ChatManager>(&c.talk, &c.log, &c.window, room[i].table.get());
    c.chat->SetSoundOps(quiet);
    c.chat->SystemInit();
    c.chat->RoomBind(0);
    c.chat->RoomEnter();
    c.chat->SetSpeaker(i);
  }

  double tables_us = 0, chat_us = 0;
  int phrase = 0;
  const auto frame = [&] {
    room.Pump();
    const double t0 = bench_room::ThreadMicros();
    for (bench_room::Member& m : room.members()) m.table->MemberTableStep();
    const double t1 = bench_room::ThreadMicros();
    // Member 0's chat is the one timed; the others only keep their payloads full.
    for (int i = 0; i < kMembers; ++i) {
      ChatManager& chat = *chats[i].chat;
      net::NetMemberTable& table = *room[i].table;
      const double c0 = bench_room::ThreadMicros();
      if (i == 0) net::ReceiveRoomChat(chat, table);
      while (chat.queued() < kChatQueueSize) chat.QueuePhrase(phrase++ % 90);
      net::RoomPayload own;
      net::TakeRoomChat(chat, &own);
      table.SetOwnPayload(&own, sizeof own);
      chat.Update();
      if (i == 0) chat_us += bench_room::ThreadMicros() - c0;
    }
    for (bench_room::Member& m : room.members()) m.table->BuildGamePacketStep();
    tables_us += t1 - t0;
  };
  net::lobby_settings settings;
  settings.mask = 0x7ff;
  settings.ints[0] = net::kCompatibilityNumber;
  net::LobbyWrapper& host = *room[0].lobby;
  host.begin_lobby_mode();
  host.set_lobby_settings(settings);
  host.set_room_password(false, nullptr);
  host.lobby_create();
  bool ready = room.Until(frame, [&] { return host.is_lobby_op_idle() && host.is_lobby_active(); });
  room[0].table->StartGamePackets();
  host.p2p_start();
  ready = ready && room.JoinOthers(frame);
  for (bench_room::Member& m : room.members()) {
    m.table->SetOwnPhase(net::kPhaseRoom);
    m.table->SetOwnSubState(0);
  }
  ready = ready && room.Until(frame, [&] {
    for (int s = 0; s < kMembers; ++s)
      if (!room[0].table->GetMemberPayload(s, net::kRoomPayloadBytes)) return false;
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
  for (Chat& c : chats) c.chat.reset();
}
BENCHMARK(BM_ChatReceiveFourMembers);

}  // namespace
