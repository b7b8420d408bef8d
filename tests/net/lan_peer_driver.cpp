// One player of a LAN room in a process of its own: a service on the LAN
// backend, its holder and its lobby wrapper, stepped at 60 frames a second.
// Tests start two of these and steer them through standard input, one command
// a line:
//   create   create a room tagged with the room number
//   join     search the room number's room (again until found) and join it
//   leave    leave the room
//   quit     leave lobby mode and end
// Standard output carries what the test waits on: "ready <port>" once signed
// in, then "status key=value ..." lines whenever the room changes and a few
// times a second besides.
//
// Every frame the player writes a 636-byte game packet (its user id, a
// sequence number and bytes that follow from it) and checks what its peers'
// receive slots hold: "rx" counts new packets from the right sender, "bad"
// any whose bytes are not what that sender wrote.
//
//   lan_peer_driver <profile folder> <first port> <port count> <room number>
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "base/log.h"
#include "net/lobby_wrapper.h"
#include "net/online_wrapper.h"
#include "platform/online/online_service.h"
#include "support/lan_test_ports.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kGamePacketBytes = 636;
constexpr auto kFrame = std::chrono::microseconds(16667);
// A driver whose test is gone ends by itself (LAN_PEER_LIFETIME_SECONDS
// sets another time).
constexpr auto kLifetime = std::chrono::seconds(240);
constexpr auto kSearchRetry = std::chrono::milliseconds(250);
constexpr auto kStatusEvery = std::chrono::milliseconds(200);

std::uint64_t ReadU64(const unsigned char* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

std::uint32_t ReadU32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void WritePacket(unsigned char* p, std::uint64_t sender, std::uint32_t sequence) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(sender >> (8 * i));
  for (int i = 0; i < 4; ++i) p[8 + i] = static_cast<unsigned char>(sequence >> (8 * i));
  for (int i = 12; i < kGamePacketBytes; ++i)
    p[i] = static_cast<unsigned char>(sequence * 7 + static_cast<unsigned>(i));
}

bool PacketIsSound(const unsigned char* p, std::uint64_t sender) {
  if (ReadU64(p) != sender) return false;
  const std::uint32_t sequence = ReadU32(p + 8);
  for (int i = 12; i < kGamePacketBytes; ++i)
    if (p[i] != static_cast<unsigned char>(sequence * 7 + static_cast<unsigned>(i))) return false;
  return true;
}

// Lines of standard input as they come, without waiting.
class CommandReader {
 public:
  // False once the input closed (the test is gone).
  bool Poll(std::string* line) {
    line->clear();
    const std::size_t end = buffer_.find('\n');
    if (end != std::string::npos) {
      *line = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      return true;
    }
    if (closed_) return false;
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    if (poll(&fd, 1, 0) > 0) {
      char chunk[256];
      const ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
      if (n <= 0)
        closed_ = true;
      else
        buffer_.append(chunk, static_cast<std::size_t>(n));
    }
    return true;
  }

 private:
  std::string buffer_;
  bool closed_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s <profile folder> <first port> <port count> <room number>\n", argv[0]);
    return 2;
  }
  // Killed with the test that started it.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  const std::string folder = argv[1];
  const int first_port = std::atoi(argv[2]);
  const int port_count = std::atoi(argv[3]);
  const int room_number = std::atoi(argv[4]);

  online::Service service;
  service.SetLanPorts(static_cast<std::uint16_t>(first_port), port_count);
  service.SetLanBroadcast(false);
  service.SetLanSearchWindow(kLanTestSearchWindowMs);
  if (!service.Start(folder) || !service.lan()) {
    std::printf("failed sign-in\n");
    return 1;
  }
  std::printf("ready %u\n", service.lan()->port());
  std::fflush(stdout);

  auto holder = std::make_unique<net::OnlineWrapper>(service);
  auto lobby = std::make_unique<net::LobbyWrapper>(service, *holder);
  lobby->start();
  lobby->begin_lobby_mode();
  lobby->p2p_start();
  net::lobby_settings settings;
  settings.mask = 0x7ff;
  settings.ints[0] = net::kCompatibilityNumber;
  settings.ints[5] = room_number;
  lobby->set_lobby_settings(settings);

  const online::UserId self = service.GetUserId();
  std::uint32_t sequence = 0;
  long received = 0, bad = 0;
  std::map<online::UserId, std::uint32_t> last_sequence;
  bool joining = false, searching = false;
  Clock::time_point next_search{};
  std::string last_status;
  Clock::time_point last_print{};
  CommandReader commands;
  // A soak keeps its drivers longer than a test does.
  const char* lifetime = std::getenv("LAN_PEER_LIFETIME_SECONDS");
  const Clock::time_point end =
      Clock::now() + (lifetime && std::atoi(lifetime) > 0 ? std::chrono::seconds(std::atoi(lifetime)) : kLifetime);
  Clock::time_point next_frame = Clock::now();
  bool quit = false;

  while (!quit && Clock::now() < end) {
    std::string line;
    if (!commands.Poll(&line)) break;
    if (line == "create") {
      lobby->lobby_create();
    } else if (line == "join") {
      joining = true;
      searching = false;
      next_search = Clock::now();
    } else if (line == "leave") {
      joining = false;
      lobby->lobby_leave();
    } else if (line == "quit") {
      quit = true;
    } else if (!line.empty()) {
      std::fprintf(stderr, "unknown command \"%s\"\n", line.c_str());
    }

    // Search until the room shows, then join it.
    if (joining && lobby->is_lobby_op_idle()) {
      if (searching) {
        searching = false;
        if (lobby->get_shown_room_count() > 0 && lobby->select_room(0) >= 0) {
          lobby->set_entered_password("");
          lobby->lobby_join();
          joining = false;
        }
      } else if (Clock::now() >= next_search) {
        lobby->reset_search_filter();
        lobby->set_search_filter(5, net::kFilterEqual, room_number);
        lobby->lobby_search();
        searching = true;
        next_search = Clock::now() + kSearchRetry;
      }
    }

    WritePacket(lobby->get_send_buffer().bytes, self, ++sequence);
    lobby->get_send_buffer().length = kGamePacketBytes;
    service.RunCallbacks();
    lobby->pre_update();

    // What the peers' slots hold after this frame's reads.
    std::string slots;
    int members = 0;
    for (int r = 0; r < net::kRoomMembers; ++r) {
      const net::member_info info = lobby->get_member_info(r);
      if (info.user_id == 0 || info.slot_index < 0) continue;
      ++members;
      char entry[48];
      std::snprintf(entry, sizeof entry, "%s%016llx:%d", slots.empty() ? "" : ",",
                    static_cast<unsigned long long>(info.user_id), info.slot_index + 1);
      slots += entry;
      if (info.is_self || info.receive_index < 0 || info.receive_index >= net::kPeerCount) continue;
      const net::receive_slot& slot = lobby->get_receive_slot(info.receive_index);
      if (slot.length != kGamePacketBytes) continue;
      if (!PacketIsSound(slot.bytes, info.user_id)) {
        ++bad;
        continue;
      }
      const std::uint32_t got = ReadU32(slot.bytes + 8);
      if (last_sequence[info.user_id] != got) {
        last_sequence[info.user_id] = got;
        ++received;
      }
    }
    const online::LobbyId id = lobby->lobby_id();
    char status[512];
    std::snprintf(status, sizeof status, "active=%d idle=%d error=%d owner=%016llx ho=%s members=%d lobby=%d slots=%s",
                  lobby->is_lobby_active() ? 1 : 0, lobby->is_lobby_op_idle() ? 1 : 0, lobby->get_lobby_error(),
                  static_cast<unsigned long long>(id ? service.GetLobbyOwner(id) : 0),
                  id ? service.GetLobbyData(id, "ho").c_str() : "", members, id ? service.GetNumLobbyMembers(id) : 0,
                  slots.empty() ? "-" : slots.c_str());
    const Clock::time_point now = Clock::now();
    if (status != last_status || now - last_print >= kStatusEvery) {
      std::printf("status self=%016llx rx=%ld bad=%ld %s\n", static_cast<unsigned long long>(self), received, bad,
                  status);
      std::fflush(stdout);
      last_status = status;
      last_print = now;
    }

    next_frame += kFrame;
    if (next_frame < now) next_frame = now;  // a late frame is not caught up on
    std::this_thread::sleep_until(next_frame);
  }

  lobby->end_lobby_mode();
  service.RunCallbacks();
  lobby.reset();
  holder.reset();
  service.Stop();
  std::printf("bye\n");
  std::fflush(stdout);
  return 0;
}
