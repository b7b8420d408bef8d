#pragma once
// The loopback backend's shared world: every service started on it is a user
// reachable by the others in this process. It keeps the lobbies and carries
// packets, one step at a time (the test, or the game's pump, steps it), under
// per-link conditions: drop, delay and reorder, drawn from a generator seeded
// per link so a run repeats exactly for a seed.
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/online/online_types.h"

namespace online {

class Service;

struct LinkConditions {
  double drop = 0.0;  // chance that an unreliable packet is lost
  int min_delay = 0;  // extra steps before a packet arrives (0: the next step)
  int max_delay = 0;
  double reorder = 0.0;  // chance that an unreliable packet arrives behind a later one
};

struct LobbyFilter {
  enum class Kind { String, Numeric } kind;
  std::string key;
  std::string text;
  long long number;
  LobbyComparison comparison;
};

// Whether a lobby of that data passes the filter (every backend filters alike).
bool LobbyDataPasses(const std::map<std::string, std::string>& data, const LobbyFilter& filter);

class LoopbackNetwork {
 public:
  explicit LoopbackNetwork(std::uint32_t seed = 1) : seed_(seed) {}
  LoopbackNetwork(const LoopbackNetwork&) = delete;
  LoopbackNetwork& operator=(const LoopbackNetwork&) = delete;

  // Conditions of the packets `from` sends to `to`; links not set are perfect.
  void SetLink(UserId from, UserId to, const LinkConditions& conditions);
  // Packets whose time has come reach their receivers.
  void Step();

  // For the services on this network.
  void Attach(Service* service, UserId user);
  void Detach(UserId user);
  Service* ServiceOf(UserId user) const;

  struct Lobby {
    LobbyId id = 0;
    LobbyType type = LobbyType::Public;
    int max_members = kMaxLobbyMembers;
    UserId owner = 0;
    std::vector<UserId> members;  // in the order they joined
    std::map<std::string, std::string> data;
    bool joinable = true;
  };
  LobbyId CreateLobby(UserId owner, LobbyType type, int max_members);
  int JoinLobby(UserId user, LobbyId lobby);  // a LobbyEnterResponse
  void LeaveLobby(UserId user, LobbyId lobby);
  Lobby* FindLobby(LobbyId lobby);
  // Joinable public lobbies with room that pass every filter, oldest first, at most 50.
  std::vector<LobbyId> SearchLobbies(const std::vector<LobbyFilter>& filters, LobbyDistance distance) const;

  // Queues the packet; false when the receiver is not on the network.
  bool Send(UserId from, UserId to, const void* data, int size, SendType type, int channel);

 private:
  struct Link {
    LinkConditions conditions;
    std::mt19937 random;
    std::uint64_t last_due = 0;  // reliable packets never overtake each other
  };
  struct InFlight {
    UserId from, to;
    int channel;
    std::vector<unsigned char> bytes;
    std::uint64_t due;
    std::uint64_t order;
  };
  Link& LinkOf(UserId from, UserId to);

  std::uint32_t seed_;
  std::uint64_t now_ = 0;
  std::uint64_t sent_ = 0;
  LobbyId next_lobby_ = 0x0186000000000001ull;
  std::map<UserId, Service*> services_;
  std::map<std::pair<UserId, UserId>, Link> links_;
  std::map<std::pair<UserId, UserId>, LinkConditions> configured_;
  std::vector<Lobby> lobbies_;  // oldest first
  std::vector<InFlight> in_flight_;
};

// The network of the game's service (and of services started without one).
LoopbackNetwork& DefaultLoopbackNetwork();

}  // namespace online
