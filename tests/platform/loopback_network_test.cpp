/*
 * Runs several online services in one process over a simulated network and checks lobbies,
 * searches and packets between them. A helper gives each user a profile and a service on the
 * shared network. Requests and packets take effect for others when the network is stepped, after
 * which callbacks are run, so the tests send, pump and then look. Lobby helpers wrap this into
 * calls that return the answer directly. The last test replays a poor link from a seed and
 * compares complete arrival records.
 */
#include "platform/online/loopback_network.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/online/online_service.h"
#include "support/temp_dir.h"

namespace {

using online::LobbyComparison;
using online::LobbyId;
using online::Service;
using online::UserId;

// Several users on one network, each in a profile folder of its own.
struct World {
  // User i gets the id 1000 + i. The folder and its config.ini are written before Start is given
  // the folder, since the fixed id comes from that file.
  explicit World(int users, std::uint32_t seed = 1) : network(seed) {
    // Fixed user ids: a link's conditions draw from a sequence fixed by the seed and its two ends.
    for (int i = 0; i < users; ++i) {
      const std::string folder = "user" + std::to_string(i);
      std::filesystem::create_directories(dir.path() + "/" + folder);
      dir.Write(folder + "/config.ini", "[online]\nuser_id=" + std::to_string(1000 + i) + "\n");
      services.push_back(std::make_unique<Service>());
      services.back()->Start(dir.path() + "/" + folder, &network);
    }
  }
  Service& operator[](int i) { return *services[static_cast<std::size_t>(i)]; }
  UserId id(int i) { return (*this)[i].GetUserId(); }
  // The order matters: the network moves first, so what arrives in this step reaches the callbacks
  // in the same call. One call is one unit of time in the packet tests.
  void Pump() {
    network.Step();
    for (auto& s : services) s->RunCallbacks();
  }
  // The answer of one call result of type T.
  template <typename T>
  T Answer(Service& service, online::CallHandle handle, int id) {
    // Starts zeroed, so a missing answer shows up as lobby 0 or count 0. The handler writes to
    // this local by reference, so the answer has to arrive within the single Pump below; a later
    // one would write to a dead variable. T must be plain data, as it is filled by memcpy.
    T result{};
    EXPECT_NE(handle, 0u);
    service.RegisterCallResult(handle, id, [&](const void* data, bool) { std::memcpy(&result, data, sizeof result); });
    Pump();
    return result;
  }
  LobbyId Create(int user, online::LobbyType type = online::LobbyType::Public, int max_members = 4) {
    return Answer<online::LobbyCreated>((*this)[user], (*this)[user].CreateLobby(type, max_members),
                                        online::kLobbyCreatedId)
        .lobby;
  }
  int Join(int user, LobbyId lobby) {
    return Answer<online::LobbyEnter>((*this)[user], (*this)[user].JoinLobby(lobby), online::kLobbyEnterId).response;
  }
  // Uses whatever filters were added to this user's service beforehand, and keeps the order in
  // which the service lists the results.
  std::vector<LobbyId> Search(int user) {
    const auto list = Answer<online::LobbyMatchList>((*this)[user], (*this)[user].RequestLobbyList(),
                                                     online::kLobbyMatchListId);
    std::vector<LobbyId> found;
    for (int i = 0; i < list.count; ++i) found.push_back((*this)[user].GetLobbyByIndex(i));
    return found;
  }

  // Members are destroyed in reverse order, so the services go first while the network they point
  // to and their folders still exist.
  ScopedTempDir dir;
  online::LoopbackNetwork network;
  std::vector<std::unique_ptr<Service>> services;
};

}  // namespace

TEST(LoopbackLobbies, OwnerOnlyDataJoinableFlagAndOwnerChange) {
  World w(5);
  const LobbyId lobby = w.Create(0);
  ASSERT_NE(lobby, 0u);
  EXPECT_EQ(w[0].GetLobbyOwner(lobby), w.id(0));
  EXPECT_TRUE(w[0].SetLobbyData(lobby, "no", "7"));
  // User 2 joins before user 1 on purpose: the members are then 0, 2, 1, 3, and joining order can
  // be told from id order both here and when ownership passes on.
  for (int i : {2, 1, 3}) EXPECT_EQ(w.Join(i, lobby), online::kLobbyEnterSuccess) << i;
  EXPECT_EQ(w.Join(4, lobby), online::kLobbyEnterFull);
  EXPECT_EQ(w[1].GetNumLobbyMembers(lobby), 4);
  EXPECT_EQ(w[4].GetNumLobbyMembers(lobby), 0) << "members are seen by members only";
  EXPECT_EQ(w[1].GetLobbyMemberByIndex(lobby, 1), w.id(2)) << "members in joining order";
  EXPECT_EQ(w[1].GetLobbyData(lobby, "no"), "7");
  EXPECT_EQ(w[1].GetLobbyData(lobby, "unset"), "");

  // Only the owner writes the data and the joinable flag.
  EXPECT_FALSE(w[1].SetLobbyData(lobby, "no", "8"));
  EXPECT_FALSE(w[1].SetLobbyJoinable(lobby, false));
  EXPECT_EQ(w[0].GetLobbyData(lobby, "no"), "7");

  // The owner leaves: the member who joined first owns the lobby.
  w[0].LeaveLobby(lobby);
  EXPECT_EQ(w[1].GetLobbyOwner(lobby), w.id(2));
  EXPECT_TRUE(w[2].SetLobbyJoinable(lobby, false));
  // Frees a place, so the refusal that follows comes from the joinable flag and not from a full
  // lobby.
  w[3].LeaveLobby(lobby);
  EXPECT_EQ(w.Join(4, lobby), online::kLobbyEnterNotAllowed);
  EXPECT_TRUE(w[2].SetLobbyJoinable(lobby, true));
  EXPECT_EQ(w.Join(4, lobby), online::kLobbyEnterSuccess);

  // The last member leaving ends the lobby.
  for (int i : {1, 2, 4}) w[i].LeaveLobby(lobby);
  // Even the user who created the lobby cannot bring it back by its old id.
  EXPECT_EQ(w.Join(0, lobby), online::kLobbyEnterDoesNotExist);
}

TEST(LoopbackLobbies, SearchFiltersAndTheResultCap) {
  World w(3);
  // Lobbies with "no" = 0..5 and "mode" = "a" or "b"; one private, one full, one closed.
  std::vector<LobbyId> lobbies;
  // Even numbers get mode "a" and odd ones "b". Each lobby has one member out of four, so none of
  // these is full.
  for (int i = 0; i < 6; ++i) {
    lobbies.push_back(w.Create(0));
    w[0].SetLobbyData(lobbies.back(), "no", std::to_string(i).c_str());
    w[0].SetLobbyData(lobbies.back(), "mode", i % 2 ? "b" : "a");
  }
  const LobbyId hidden = w.Create(0, online::LobbyType::Private);
  w[0].SetLobbyData(hidden, "mode", "a");
  // The creator takes the only place, so this lobby is full from the start. Like the private one
  // it has mode "a", and would turn up in the string filter case if searches did not leave it out.
  const LobbyId full = w.Create(1, online::LobbyType::Public, 1);
  w[1].SetLobbyData(full, "mode", "a");
  // Lobby 4 is therefore missing from each expected list: mode "a" matches 0, 2 and 4 but yields 0
  // and 2.
  w[0].SetLobbyJoinable(lobbies[4], false);

  struct Case {
    const char* name;
    void (*filters)(Service&);
    std::vector<int> expected;  // indexes into `lobbies`
  };
  const Case cases[] = {
      {"none", [](Service&) {}, {0, 1, 2, 3, 5}},
      {"string equal",
       [](Service& s) { s.AddRequestLobbyListStringFilter("mode", "a", LobbyComparison::Equal); },
       {0, 2}},
      {"numeric not equal",
       [](Service& s) { s.AddRequestLobbyListNumericalFilter("no", 3, LobbyComparison::NotEqual); },
       {0, 1, 2, 5}},
      {"numeric at least",
       [](Service& s) { s.AddRequestLobbyListNumericalFilter("no", 2, LobbyComparison::EqualOrGreater); },
       {2, 3, 5}},
      {"both kinds",
       [](Service& s) {
         // Both filters must hold: mode "b" leaves 1, 3 and 5, and a number above 1 then drops
         // lobby 1.
         s.AddRequestLobbyListStringFilter("mode", "b", LobbyComparison::Equal);
         s.AddRequestLobbyListNumericalFilter("no", 1, LobbyComparison::Greater);
       },
       {3, 5}},
      {"worldwide",
       [](Service& s) { s.AddRequestLobbyListDistanceFilter(online::LobbyDistance::Worldwide); },
       {0, 1, 2, 3, 5}},
      {"close", [](Service& s) { s.AddRequestLobbyListDistanceFilter(online::LobbyDistance::Close); }, {0, 1, 2, 3, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.filters(w[2]);
    std::vector<LobbyId> expected;
    for (int i : c.expected) expected.push_back(lobbies[static_cast<std::size_t>(i)]);
    // Compares order as well as content, so results must come in creation order. Filters left over
    // from an earlier case would also show here, as the cases share one service.
    EXPECT_EQ(w.Search(2), expected);
  }
  EXPECT_EQ(w.Search(2).size(), 5u) << "filters last for one search";

  // With the five still open this makes 65 lobbies to find, more than one search returns. The
  // index equal to the cap is one past the last result and gives 0.
  for (int i = 0; i < 60; ++i) w.Create(1);
  const std::vector<LobbyId> found = w.Search(2);
  EXPECT_EQ(found.size(), static_cast<std::size_t>(online::kMaxLobbyResults));
  EXPECT_EQ(w[2].GetLobbyByIndex(online::kMaxLobbyResults), 0u);
}

TEST(LoopbackPackets, SendTypesChannelsSenderAndSizeLimit) {
  World w(3);
  std::vector<UserId> requests;
  w[1].AddCallback(online::kSessionRequestId, [&](const void* data) {
    requests.push_back(static_cast<const online::SessionRequest*>(data)->remote);
  });
  const std::vector<unsigned char> big(online::kMaxPacketBytes + 1, 0xAB);
  // Each refused send breaks one limit: a size one byte too large, a channel one past the last,
  // and an id no user has.
  EXPECT_FALSE(w[0].SendP2PPacket(w.id(1), big.data(), online::kMaxPacketBytes + 1, online::SendType::Reliable, 0));
  EXPECT_FALSE(w[0].SendP2PPacket(w.id(1), big.data(), 4, online::SendType::Reliable, online::kPacketChannels));
  EXPECT_FALSE(w[0].SendP2PPacket(0x1234, big.data(), 4, online::SendType::Reliable, 0)) << "nobody of that id";
  ASSERT_TRUE(w[0].SendP2PPacket(w.id(1), big.data(), online::kMaxPacketBytes, online::SendType::Unreliable, 0));
  ASSERT_TRUE(w[0].SendP2PPacket(w.id(1), "b", 1, online::SendType::Reliable, 1));
  // An empty packet is valid and must arrive as a packet of size 0.
  ASSERT_TRUE(w[0].SendP2PPacket(w.id(1), nullptr, 0, online::SendType::UnreliableNoDelay, 0));
  ASSERT_TRUE(w[2].SendP2PPacket(w.id(1), "cc", 2, online::SendType::ReliableWithBuffering, 0));
  int size = 0;
  EXPECT_FALSE(w[1].IsP2PPacketAvailable(&size, 0)) << "nothing arrives before the network steps";
  w.Pump();
  // Two peers asked for a session; their packets wait.
  EXPECT_EQ(requests, (std::vector<UserId>{w.id(0), w.id(2)}));
  EXPECT_FALSE(w[1].IsP2PPacketAvailable(&size, 0));
  ASSERT_TRUE(w[1].AcceptP2PSessionWithUser(w.id(0)));

  struct Expect {
    int channel;
    int size;
    UserId sender;
  };
  // Channel 0 gives its two packets in sending order, and channel 1 is read separately. For the
  // empty packet the return value, not the size, tells that something is there. User 2's packet is
  // on channel 0 too, but stays hidden until that session is accepted.
  for (const Expect& e : {Expect{0, online::kMaxPacketBytes, w.id(0)}, Expect{0, 0, w.id(0)}, Expect{1, 1, w.id(0)}}) {
    ASSERT_TRUE(w[1].IsP2PPacketAvailable(&size, e.channel));
    EXPECT_EQ(size, e.size);
    // Cleared for each packet, so finding 0xAB in the last byte proves the full length was copied.
    unsigned char buffer[online::kMaxPacketBytes] = {};
    UserId sender = 0;
    ASSERT_TRUE(w[1].ReadP2PPacket(buffer, sizeof buffer, &size, &sender, e.channel));
    EXPECT_EQ(size, e.size);
    EXPECT_EQ(sender, e.sender);
    if (e.size == online::kMaxPacketBytes) {
      EXPECT_EQ(buffer[online::kMaxPacketBytes - 1], 0xAB);
    }
    if (e.channel == 1) {
      EXPECT_EQ(buffer[0], 'b');
    }
  }
  EXPECT_FALSE(w[1].IsP2PPacketAvailable(&size, 0)) << "the unaccepted peer's packet still waits";
  // Sending to a peer accepts its session: its waiting packet comes through.
  ASSERT_TRUE(w[1].SendP2PPacket(w.id(2), "r", 1, online::SendType::Reliable, 0));
  // No Pump is needed in between: the packet had already arrived and was only held back. Its size
  // of 2 identifies it as "cc".
  ASSERT_TRUE(w[1].IsP2PPacketAvailable(&size, 0));
  EXPECT_EQ(size, 2);
  w.Pump();
  EXPECT_EQ(requests.size(), 2u) << "a session is requested once";
}

TEST(LoopbackPackets, DropDelayAndReorderRepeatBySeed) {
  // 200 numbered packets of each send type over a poor link; what arrives, and when.
  auto run = [](std::uint32_t seed) {
    World w(2, seed);
    // Accepted before anything is sent, or the packets would wait for a session and no arrivals
    // would be recorded.
    w[1].AcceptP2PSessionWithUser(w.id(0));
    w.network.SetLink(w.id(0), w.id(1), {0.3, 1, 4, 0.2});
    std::vector<std::pair<int, int>> arrivals;  // (step, packet number)
    // Sending stops after 200 steps; the other 20 let late packets come in.
    for (int step = 0; step < 220; ++step) {
      if (step < 200) {
        // The number tells the send type: in step 137 the unreliable packet carries 137 and the
        // reliable one 1137.
        const int reliable = 1000 + step;
        w[0].SendP2PPacket(w.id(1), &step, sizeof step, online::SendType::Unreliable, 0);
        w[0].SendP2PPacket(w.id(1), &reliable, sizeof reliable, online::SendType::Reliable, 0);
      }
      w.Pump();
      int number = 0, size = 0;
      while (w[1].ReadP2PPacket(&number, sizeof number, &size, nullptr, 0)) arrivals.emplace_back(step, number);
    }
    return arrivals;
  };
  const auto first = run(7);
  EXPECT_EQ(first, run(7)) << "one seed, one run";
  EXPECT_NE(first, run(8));

  std::vector<int> unreliable, reliable;
  bool delayed = false;
  for (auto [step, number] : first) {
    (number >= 1000 ? reliable : unreliable).push_back(number);
    // Packet 10 is sent in step 10, so it counts as delayed from step 12 on.
    if (number < 1000 && step > number + 1) delayed = true;
  }
  ASSERT_EQ(reliable.size(), 200u) << "reliable packets are never lost";
  EXPECT_TRUE(std::is_sorted(reliable.begin(), reliable.end())) << "nor reordered";
  // A loss of 0.3 leaves about 140 of 200. The bounds are wide, and the fixed seed keeps the
  // result the same on each run.
  EXPECT_GT(unreliable.size(), 100u);
  EXPECT_LT(unreliable.size(), 170u) << "about 30% of unreliable packets are lost";
  EXPECT_FALSE(std::is_sorted(unreliable.begin(), unreliable.end())) << "some overtake others";
  EXPECT_TRUE(delayed);
}
