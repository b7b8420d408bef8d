// The LAN backend's own handling of connections, messages and search
// datagrams, from untrusted bytes. An owner O and a member M share a lobby
// over 127.0.0.1; a hostile endpoint opens up to four connections to their
// ports and sends what the input says. The input is a list of steps:
//   0 conn target                        connection `conn` (0..3) to O's or M's port
//   1 conn user purpose lobby n text...  a greeting: user and lobby by selector
//   2 conn channel n(2) bytes...         raw bytes as one message on ENet channel 0..4
//   3 conn kind selectors...             a well-formed message naming chosen users
//                                        (members, lobby data, joinable, state request, join answer)
//   4 target n(2) bytes...               a raw datagram to O's or M's port
//   5 target nonce                       a search for the lobby
//   6 conn                               the connection is cut
//   7                                    a few more rounds for everybody
// Whatever came, the lobby is O's with M in it on both sides once the
// connections are gone, and nobody holds more than its bounds.
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/log.h"
#include "platform/online/lan_backend.h"
#include "platform/online/lan_test_peer.h"
#include "platform/online/lan_wire.h"
#include "platform/online/online_registration.h"
#include "platform/online/online_service.h"

namespace {

namespace lan = online::lan;

constexpr int kConnections = 4;
constexpr int kPlayers = 2;  // O owns the lobby, M is a member
constexpr int kLanPorts = 8;

void Trap(bool ok) {
  if (!ok) __builtin_trap();
}

std::string ProfileFolder(int player) {
  const char* root = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  return std::string(root) + "/fuzz_lan_" + std::to_string(getpid()) + "_" + std::to_string(player);
}

// A port range of this process's own, so that runs side by side rarely meet;
// when they do, each service still takes a free port of the range.
std::uint16_t FirstPort() { return static_cast<std::uint16_t>(40000 + (getpid() % 1500) * kLanPorts); }

struct World {
  online::Service services[kPlayers];
  online::LobbyId lobby = 0;
  bool ready = false;

  online::Service& O() { return services[0]; }
  online::Service& M() { return services[1]; }

  void Pump() {
    for (online::Service& s : services) s.RunCallbacks();
  }

  bool StartPlayer(int i, const std::string& search_hosts) {
    const std::string folder = ProfileFolder(i);
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/config.ini") << "[online]\nbackend=lan\npersona_name=p" << i
                                          << "\nlan_bind=127.0.0.1\nlan_search_hosts=" << search_hosts << "\n";
    services[i].SetLanPorts(FirstPort(), kLanPorts);
    services[i].SetLanBroadcast(false);
    return services[i].Start(folder) && services[i].lan();
  }

  // Pumps until `done` or two seconds, whichever is first.
  template <typename Done>
  bool Until(Done done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < end) {
      Pump();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
  }

  bool Setup() {
    if (!StartPlayer(0, "127.0.0.1:1")) return false;
    if (!StartPlayer(1, "127.0.0.1:" + std::to_string(O().lan()->port()))) return false;
    bool created = false;
    O().RegisterCallResult(O().CreateLobby(online::LobbyType::Public, 4), online::kLobbyCreatedId,
                           [&](const void* data, bool) {
                             lobby = static_cast<const online::LobbyCreated*>(data)->lobby;
                             created = true;
                           });
    if (!Until([&] { return created; }) || lobby == 0) return false;
    int found = -1;
    M().RegisterCallResult(M().RequestLobbyList(), online::kLobbyMatchListId, [&](const void* data, bool) {
      found = static_cast<const online::LobbyMatchList*>(data)->count;
    });
    if (!Until([&] { return found >= 0; }) || found != 1 || M().GetLobbyByIndex(0) != lobby) return false;
    int response = 0;
    M().RegisterCallResult(M().JoinLobby(lobby), online::kLobbyEnterId, [&](const void* data, bool) {
      response = static_cast<const online::LobbyEnter*>(data)->response;
    });
    if (!Until([&] { return response != 0; }) || response != online::kLobbyEnterSuccess) return false;
    return Until([&] { return O().GetNumLobbyMembers(lobby) == 2 && M().GetNumLobbyMembers(lobby) == 2; });
  }

  // The lobby as it must stay: O owns it, M is in it, and both agree.
  void Check() {
    for (online::Service& s : services) {
      Trap(s.GetLobbyOwner(lobby) == O().GetUserId());
      const int n = s.GetNumLobbyMembers(lobby);
      Trap(n >= 2 && n <= 4);
      Trap(s.GetLobbyMemberByIndex(lobby, 0) == O().GetUserId());
      Trap(s.GetLobbyMemberByIndex(lobby, 1) == M().GetUserId());
    }
    // What came for the game is read away, within the queue's bound.
    for (online::Service& s : services) {
      for (int channel = 0; channel < online::kPacketChannels; ++channel) {
        std::size_t count = 0;
        int size = 0;
        unsigned char buffer[online::kMaxPacketBytes];
        online::UserId from = 0;
        while (s.ReadP2PPacket(buffer, sizeof buffer, &size, &from, channel)) ++count;
        Trap(count <= online::Service::kMaxQueuedPackets);
      }
    }
  }
};

World* g_world = nullptr;

// The run ends by exit(): the players sign out and their folders go with them.
void RemoveWorld() {
  for (online::Service& s : g_world->services) s.Stop();
  for (int i = 0; i < kPlayers; ++i) {
    std::error_code ec;
    std::filesystem::remove_all(ProfileFolder(i), ec);
  }
}

World* TheWorld() {
  if (!g_world) {
    g_world = new World;  // lives for the whole run
    std::atexit(&RemoveWorld);
    g_world->ready = g_world->Setup();
  }
  return g_world->ready ? g_world : nullptr;
}

struct Reader {
  const std::uint8_t* p;
  std::size_t n;
  std::uint8_t Byte() {
    if (n == 0) return 0;
    --n;
    return *p++;
  }
  std::vector<unsigned char> Bytes(std::size_t count) {
    const std::size_t take = count < n ? count : n;
    std::vector<unsigned char> out(p, p + take);
    p += take;
    n -= take;
    return out;
  }
};

struct Input {
  World& w;
  Reader in;
  online::LanTestPeer raw{kConnections};

  void Rounds(int n) {
    for (int i = 0; i < n; ++i) {
      raw.Pump();
      w.Pump();
    }
  }
  std::uint16_t Port(std::uint8_t selector) { return w.services[selector % kPlayers].lan()->port(); }
  online::UserId User(std::uint8_t selector) {
    switch (selector % 5) {
      case 0: return w.O().GetUserId();
      case 1: return w.M().GetUserId();
      case 2: return 0;
      default: return 0xF00D0000u + selector;
    }
  }
  online::LobbyId Lobby(std::uint8_t selector) {
    switch (selector % 3) {
      case 0: return w.lobby;
      case 1: return 0;
      default: return w.lobby ^ selector;
    }
  }
  std::string Text(std::size_t max) {
    const std::vector<unsigned char> bytes = in.Bytes(in.Byte() % (max + 1));
    return std::string(bytes.begin(), bytes.end());
  }

  std::vector<unsigned char> Message(std::uint8_t kind) {
    switch (kind % 5) {
      case 0: {
        lan::Members m;
        m.lobby = Lobby(in.Byte());
        m.type = in.Byte() % 3;
        m.max_members = static_cast<std::uint8_t>(in.Byte() % 4 + 1);
        m.owner = User(in.Byte());
        const int count = in.Byte() % 4 + 1;
        for (int i = 0; i < count; ++i) {
          const std::uint8_t where = in.Byte();
          lan::MemberEntry e;
          e.user = User(in.Byte());
          e.ipv4 = where & 1 ? 0 : 0x0100007Fu;
          e.port = where & 2 ? Port(where >> 2) : static_cast<std::uint16_t>(raw.port() + (where >> 2));
          e.persona = "x";
          m.members.push_back(std::move(e));
        }
        return lan::EncodeMembers(m);
      }
      case 1: {
        lan::DataMessage m;
        m.lobby = Lobby(in.Byte());
        m.data["op"] = std::to_string(in.Byte());
        return lan::EncodeLobbyData(m);
      }
      case 2: return lan::EncodeJoinable({Lobby(in.Byte()), (in.Byte() & 1) != 0});
      case 3: return lan::EncodeStateRequest({Lobby(in.Byte())});
      default: return lan::EncodeJoinReply({Lobby(in.Byte()), in.Byte()});
    }
  }

  void Run() {
    for (int steps = 0; in.n > 0 && steps < 48; ++steps) {
      const std::uint8_t op = in.Byte() % 8;
      const int conn = in.Byte() % kConnections;
      switch (op) {
        case 0: raw.Connect(Port(in.Byte())); break;
        case 1: {
          lan::Hello h;
          h.app_id = online::kApplicationId;
          h.user = User(in.Byte());
          h.purpose = static_cast<lan::HelloPurpose>(in.Byte() % 3);
          h.lobby = Lobby(in.Byte());
          h.persona = Text(63);
          if (!lan::IsValidText(h.persona.data(), h.persona.size())) h.persona = "?";
          raw.Send(conn, 0, lan::EncodeHello(h));
          break;
        }
        case 2: {
          const int channel = in.Byte() % 5;
          const std::size_t size = (in.Byte() | (in.Byte() << 8)) % 2200;
          raw.Send(conn, channel, in.Bytes(size), (in.Byte() & 1) != 0);
          break;
        }
        case 3: raw.Send(conn, 0, Message(in.Byte())); break;
        case 4: {
          const std::uint16_t port = Port(in.Byte());
          std::vector<unsigned char> bytes = {0x7F, 0x56, 0x4C, 0x4E};
          const std::vector<unsigned char> rest = in.Bytes((in.Byte() | (in.Byte() << 8)) % 600);
          bytes.insert(bytes.end(), rest.begin(), rest.end());
          raw.SendDatagram(port, bytes);
          break;
        }
        case 5: raw.SendDatagram(Port(in.Byte()), lan::EncodeQuery({online::kApplicationId, in.Byte(), 0})); break;
        case 6: raw.Cut(conn); break;
        case 7: Rounds(4); break;
      }
      Rounds(2);
    }
    // The hostile side goes; the two players see it go before they are checked.
    raw.CutAll();
    Rounds(6);
    w.Check();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = (LogSetLevel(LogLevel::Off), true);
  (void)quiet;
  World* world = TheWorld();
  if (!world) return 0;
  Input input{*world, Reader{data, size}};
  input.Run();
  return 0;
}
