// Several LAN services in one process, over 127.0.0.1. Each test process takes
// a port range of its own (by its process id), and each test's lobbies carry a
// token that its searches filter on, so tests running side by side never meet.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdlib>
#include <filesystem>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/online/lan_backend.h"
#include "platform/online/lan_test_peer.h"
#include "platform/online/lan_wire.h"
#include "platform/online/online_registration.h"
#include "platform/online/online_service.h"
#include "support/deadline.h"
#include "support/lan_test_ports.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace {

using online::CallHandle;
using online::LobbyId;
using online::Service;
using online::UserId;

constexpr double kWaitSeconds = 20;

std::string Hex(UserId id) {
  char text[24];
  std::snprintf(text, sizeof text, "%016" PRIx64, id);
  return text;
}

class LanTest : public ::testing::Test {
 protected:
  LanTest() : token_(std::to_string(getpid()) + "-" + std::to_string(std::rand())) {}

  // A service's close waits (bounded) for its peers to take its goodbyes, and
  // a peer takes them only while it is serviced. Closed one after another, each
  // would wait out the bound for peers nobody pumps; closed together, each
  // close services its own port while the others do, and the raw endpoints are
  // pumped meanwhile, so every close ends once its goodbyes are taken.
  void TearDown() override {
    std::atomic<int> open{static_cast<int>(services_.size())};
    std::vector<std::thread> closing;
    for (auto& s : services_)
      closing.emplace_back([&open, service = s.get()] {
        service->Stop();
        --open;
      });
    while (open > 0) {
      for (online::LanTestPeer* peer : raw_) peer->Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (std::thread& t : closing) t.join();
  }

  // A signed-in LAN user whose profile folder is `name` (its persona too).
  Service& Start(const std::string& name, UserId id = 0, const std::string& search_hosts = "",
                 const std::string& more_ini = "") {
    std::string ini = "[online]\nbackend=lan\npersona_name=" + name + "\n" + more_ini;
    if (id) ini += "user_id=" + Hex(id) + "\n";
    if (!search_hosts.empty()) ini += "lan_search_hosts=" + search_hosts + "\n";
    std::filesystem::create_directories(dir_.path() + "/" + name);
    dir_.Write(name + "/config.ini", ini);
    services_.push_back(std::make_unique<Service>());
    Service& s = *services_.back();
    s.SetLanPorts(LanTestPortBase(), kLanTestPortCount);
    s.SetLanBroadcast(false);
    s.SetLanSearchWindow(kLanTestSearchWindowMs);
    EXPECT_TRUE(s.Start(dir_.path() + "/" + name)) << name;
    EXPECT_NE(s.lan(), nullptr);
    return s;
  }

  // Pumps every service not left out until `done` holds or the wall-clock bound passes.
  bool WaitFor(const std::function<bool()>& done, std::vector<Service*> paused = {}) {
    Deadline deadline(kWaitSeconds);
    while (!deadline.Passed()) {
      for (online::LanTestPeer* peer : raw_) peer->Pump();
      for (auto& s : services_)
        if (std::find(paused.begin(), paused.end(), s.get()) == paused.end() &&
            std::find(paused_.begin(), paused_.end(), s.get()) == paused_.end())
          s->RunCallbacks();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  LobbyId Create(Service& owner, int max_members = 4) {
    LobbyId lobby = 0;
    bool done = false;
    const CallHandle h = owner.CreateLobby(online::LobbyType::Public, max_members);
    owner.RegisterCallResult(h, online::kLobbyCreatedId, [&](const void* data, bool) {
      const auto* r = static_cast<const online::LobbyCreated*>(data);
      if (r->result == online::kResultOk) lobby = r->lobby;
      done = true;
    });
    EXPECT_TRUE(WaitFor([&] { return done; }));
    EXPECT_TRUE(owner.SetLobbyData(lobby, "tk", token_.c_str()));
    EXPECT_TRUE(owner.SetLobbyData(lobby, "op", "1"));
    return lobby;
  }

  // This test's lobbies that `searcher` finds.
  std::vector<LobbyId> Search(Service& searcher) {
    searcher.AddRequestLobbyListStringFilter("tk", token_.c_str(), online::LobbyComparison::Equal);
    int count = -1;
    const CallHandle h = searcher.RequestLobbyList();
    searcher.RegisterCallResult(h, online::kLobbyMatchListId, [&](const void* data, bool) {
      count = static_cast<const online::LobbyMatchList*>(data)->count;
    });
    EXPECT_TRUE(WaitFor([&] { return count >= 0; }));
    std::vector<LobbyId> found;
    for (int i = 0; i < count; ++i) found.push_back(searcher.GetLobbyByIndex(i));
    return found;
  }

  // The join's response (0 when none came in time).
  int Join(Service& joiner, LobbyId lobby) {
    int response = 0;
    const CallHandle h = joiner.JoinLobby(lobby);
    joiner.RegisterCallResult(h, online::kLobbyEnterId, [&](const void* data, bool) {
      response = static_cast<const online::LobbyEnter*>(data)->response;
    });
    EXPECT_TRUE(WaitFor([&] { return response != 0; }));
    return response;
  }

  int SearchAndJoin(Service& joiner, LobbyId lobby) {
    const std::vector<LobbyId> found = Search(joiner);
    EXPECT_EQ(found, std::vector<LobbyId>{lobby});
    return Join(joiner, lobby);
  }

  static std::vector<UserId> MembersOf(const Service& s, LobbyId lobby) {
    std::vector<UserId> out;
    for (int i = 0; i < s.GetNumLobbyMembers(lobby); ++i) out.push_back(s.GetLobbyMemberByIndex(lobby, i));
    return out;
  }

  // A lobby of `owner` that each of `joiners` joins in turn, once every member
  // lists them all in joining order; 0 (with the failure reported) otherwise.
  LobbyId Gather(Service& owner, const std::vector<Service*>& joiners) {
    const LobbyId lobby = Create(owner);
    std::vector<UserId> all = {owner.GetUserId()};
    for (Service* s : joiners) {
      if (SearchAndJoin(*s, lobby) != online::kLobbyEnterSuccess) return 0;
      all.push_back(s->GetUserId());
    }
    const bool gathered = WaitFor([&] {
      return MembersOf(owner, lobby) == all &&
             std::all_of(joiners.begin(), joiners.end(), [&](const Service* s) { return MembersOf(*s, lobby) == all; });
    });
    EXPECT_TRUE(gathered) << "members never saw each other";
    return gathered ? lobby : 0;
  }

  // Every packet waiting on `channel`, with its sender.
  static std::vector<std::pair<UserId, std::vector<unsigned char>>> Drain(Service& s, int channel) {
    std::vector<std::pair<UserId, std::vector<unsigned char>>> out;
    int size = 0;
    while (s.IsP2PPacketAvailable(&size, channel)) {
      std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
      UserId from = 0;
      s.ReadP2PPacket(bytes.data(), size, &size, &from, channel);
      out.emplace_back(from, std::move(bytes));
    }
    return out;
  }

  // A hostile endpoint that WaitFor pumps with the services.
  online::LanTestPeer& Raw(int connections = 16) {
    raws_.push_back(std::make_unique<online::LanTestPeer>(connections));
    raw_.push_back(raws_.back().get());
    EXPECT_TRUE(raws_.back()->ok());
    return *raws_.back();
  }

  static int CountConnected(const online::LanTestPeer& raw, int connections) {
    int n = 0;
    for (int i = 0; i < connections; ++i) n += raw.Connected(i);
    return n;
  }

  ScopedTempDir dir_;
  std::string token_;
  std::vector<std::unique_ptr<Service>> services_;
  std::vector<std::unique_ptr<online::LanTestPeer>> raws_;
  std::vector<online::LanTestPeer*> raw_;
  std::vector<Service*> paused_;  // left out of every wait while listed
};

// Warnings logged since `from` (an index into the capture's lines).
int WarningsSince(const LogCapture& log, std::size_t from) {
  const auto lines = log.Lines();
  int n = 0;
  for (std::size_t i = from; i < lines.size(); ++i) n += lines[i].level >= LogLevel::Warn;
  return n;
}

}  // namespace

TEST_F(LanTest, CreateSearchJoinAndLobbyData) {
  Service& a = Start("alpha");
  Service& b = Start("bravo");
  Service& c = Start("charlie");
  Service& d = Start("delta");
  EXPECT_NE(a.lan()->port(), b.lan()->port()) << "each instance takes a port of its own";

  const LobbyId lobby = Create(a, 3);
  ASSERT_NE(lobby, 0u);
  EXPECT_EQ(a.GetLobbyOwner(lobby), a.GetUserId());

  // A search shows the lobby's data to searchers that are not members.
  ASSERT_EQ(Search(b), std::vector<LobbyId>{lobby});
  EXPECT_EQ(b.GetLobbyData(lobby, "op"), "1");
  EXPECT_EQ(b.GetNumLobbyMembers(lobby), 0);
  b.AddRequestLobbyListStringFilter("tk", "another test", online::LobbyComparison::Equal);
  bool other_done = false;
  b.RegisterCallResult(b.RequestLobbyList(), online::kLobbyMatchListId, [&](const void* data, bool) {
    EXPECT_EQ(static_cast<const online::LobbyMatchList*>(data)->count, 0);
    other_done = true;
  });
  ASSERT_TRUE(WaitFor([&] { return other_done; }));

  ASSERT_EQ(SearchAndJoin(b, lobby), online::kLobbyEnterSuccess);
  // What the join answers is already in place when the answer comes.
  EXPECT_EQ(MembersOf(b, lobby), (std::vector<UserId>{a.GetUserId(), b.GetUserId()}));
  EXPECT_EQ(b.GetLobbyOwner(lobby), a.GetUserId());
  EXPECT_EQ(b.GetLobbyData(lobby, "tk"), token_);
  EXPECT_EQ(b.GetPersonaName(a.GetUserId()), "alpha");
  ASSERT_TRUE(WaitFor([&] { return a.GetNumLobbyMembers(lobby) == 2; }));
  EXPECT_EQ(a.GetPersonaName(b.GetUserId()), "bravo");

  // Only the owner writes; each change reaches the members.
  EXPECT_FALSE(b.SetLobbyData(lobby, "op", "0"));
  EXPECT_FALSE(b.SetLobbyJoinable(lobby, false));
  EXPECT_TRUE(a.SetLobbyData(lobby, "hn", "alpha's room"));
  ASSERT_TRUE(WaitFor([&] { return b.GetLobbyData(lobby, "hn") == "alpha's room"; }));
  EXPECT_FALSE(a.SetLobbyData(lobby, "big", std::string(256, 'x').c_str())) << "past what a lobby carries";

  // Not joinable: no longer found, and a join is refused.
  ASSERT_EQ(Search(c), std::vector<LobbyId>{lobby});
  ASSERT_TRUE(a.SetLobbyJoinable(lobby, false));
  EXPECT_TRUE(Search(d).empty());
  EXPECT_EQ(Join(c, lobby), online::kLobbyEnterNotAllowed);
  EXPECT_EQ(c.GetNumLobbyMembers(lobby), 0);
  ASSERT_TRUE(a.SetLobbyJoinable(lobby, true));
  ASSERT_EQ(SearchAndJoin(c, lobby), online::kLobbyEnterSuccess);
  const std::vector<UserId> three = {a.GetUserId(), b.GetUserId(), c.GetUserId()};
  ASSERT_TRUE(WaitFor([&] { return MembersOf(a, lobby) == three && MembersOf(b, lobby) == three; }));

  // Full: no longer found, so there is nowhere to join.
  EXPECT_TRUE(Search(d).empty());
  EXPECT_EQ(Join(d, lobby), online::kLobbyEnterDoesNotExist) << "never found, so nowhere to go";

  // A member leaving is seen by everyone.
  b.LeaveLobby(lobby);
  EXPECT_EQ(b.GetNumLobbyMembers(lobby), 0);
  const std::vector<UserId> two = {a.GetUserId(), c.GetUserId()};
  EXPECT_TRUE(WaitFor([&] { return MembersOf(a, lobby) == two && MembersOf(c, lobby) == two; }));
  ASSERT_EQ(SearchAndJoin(d, lobby), online::kLobbyEnterSuccess);
}

// The profile's search addresses: "host:port" asks that port alone, "host"
// every port of the range; an entry that does not parse is left out, logged.
TEST_F(LanTest, SearchAsksTheProfilesAddresses) {
  LogCapture log;
  Service& a = Start("alpha");
  const LobbyId lobby = Create(a);
  const std::string at = "127.0.0.1:" + std::to_string(a.lan()->port());
  // A port of the range that the owner does not hold.
  const std::uint16_t other_port = a.lan()->port() == LanTestPortBase() + kLanTestPortCount - 1
                                       ? LanTestPortBase()
                                       : static_cast<std::uint16_t>(LanTestPortBase() + kLanTestPortCount - 1);
  Service& exact = Start("exact", 0, at);
  Service& range = Start("range", 0, "localhost-typo:, 127.0.0.1");
  Service& elsewhere = Start("elsewhere", 0, "127.0.0.1:" + std::to_string(other_port));
  EXPECT_EQ(Search(exact), std::vector<LobbyId>{lobby});
  EXPECT_EQ(Search(range), std::vector<LobbyId>{lobby});
  EXPECT_TRUE(log.Has(LogLevel::Warn, {"localhost-typo:", "no valid port"})) << log.All();
  EXPECT_TRUE(Search(elsewhere).empty());
}

TEST_F(LanTest, FullLobbyRefusesAJoiner) {
  Service& a = Start("alpha");
  Service& b = Start("bravo");
  Service& c = Start("charlie");
  const LobbyId lobby = Create(a, 2);
  ASSERT_EQ(Search(b), std::vector<LobbyId>{lobby});
  ASSERT_EQ(Search(c), std::vector<LobbyId>{lobby});
  ASSERT_EQ(Join(b, lobby), online::kLobbyEnterSuccess);
  EXPECT_EQ(Join(c, lobby), online::kLobbyEnterFull);
  EXPECT_TRUE(Search(c).empty()) << "a full lobby does not answer searches";
  EXPECT_EQ(MembersOf(a, lobby), (std::vector<UserId>{a.GetUserId(), b.GetUserId()}));
}

// The owner's game can hitch (a load, a long frame) for longer than a
// connection made to it has to say who it is: the joiner waits for the
// owner's answer as long as the join itself waits, and gets in.
TEST_F(LanTest, AJoinOutlastsAnOwnerThatAnswersLate) {
  Service& a = Start("alpha");
  Service& b = Start("bravo");
  const LobbyId lobby = Create(a);
  ASSERT_EQ(Search(b), std::vector<LobbyId>{lobby});
  int response = 0;
  const CallHandle h = b.JoinLobby(lobby);
  b.RegisterCallResult(h, online::kLobbyEnterId, [&](const void* data, bool) {
    response = static_cast<const online::LobbyEnter*>(data)->response;
  });
  // Three seconds without the owner's pump: the joiner's connection is neither
  // taken nor greeted meanwhile.
  const auto resume = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  ASSERT_TRUE(WaitFor([&] { return std::chrono::steady_clock::now() >= resume; }, {&a}));
  EXPECT_EQ(response, 0);
  ASSERT_TRUE(WaitFor([&] { return response != 0; }));
  EXPECT_EQ(response, online::kLobbyEnterSuccess);
  EXPECT_TRUE(WaitFor([&] { return MembersOf(a, lobby) == std::vector<UserId>{a.GetUserId(), b.GetUserId()}; }));
}

TEST_F(LanTest, PacketsOnEveryChannelAndSendType) {
  Service& a = Start("alpha");
  Service& b = Start("bravo");
  Service& c = Start("charlie");
  const LobbyId lobby = Gather(a, {&b, &c});
  ASSERT_NE(lobby, LobbyId{0});

  std::vector<UserId> requests;
  a.AddCallback(online::kSessionRequestId, [&](const void* data) {
    requests.push_back(static_cast<const online::SessionRequest*>(data)->remote);
  });
  // The first packet from a peer not yet accepted waits for the session.
  const std::vector<unsigned char> hello = {1, 2, 3, 4};
  ASSERT_TRUE(b.SendP2PPacket(a.GetUserId(), hello.data(), 4, online::SendType::Reliable, 0));
  ASSERT_TRUE(WaitFor([&] { return !requests.empty(); }));
  EXPECT_EQ(requests, std::vector<UserId>{b.GetUserId()});
  EXPECT_FALSE(a.IsP2PPacketAvailable(nullptr, 0));
  ASSERT_TRUE(a.AcceptP2PSessionWithUser(b.GetUserId()));
  ASSERT_TRUE(a.IsP2PPacketAvailable(nullptr, 0));
  EXPECT_EQ(Drain(a, 0), (std::vector<std::pair<UserId, std::vector<unsigned char>>>{{b.GetUserId(), hello}}));

  // Every send type on every channel, a full-size unreliable packet among them,
  // from the owner to a member and between two members.
  const std::vector<unsigned char> big(online::kMaxPacketBytes, 0x5A);
  for (Service* from : {&a, &b}) {
    for (int channel = 0; channel < online::kPacketChannels; ++channel) {
      const auto type = static_cast<online::SendType>(channel);
      // A member reaches a later member once that one's link to it is up.
      ASSERT_TRUE(WaitFor(
          [&] { return from->SendP2PPacket(c.GetUserId(), big.data(), static_cast<int>(big.size()), type, channel); }));
    }
  }
  ASSERT_TRUE(c.AcceptP2PSessionWithUser(a.GetUserId()));
  ASSERT_TRUE(c.AcceptP2PSessionWithUser(b.GetUserId()));
  std::vector<std::pair<UserId, std::vector<unsigned char>>> got[online::kPacketChannels];
  ASSERT_TRUE(WaitFor([&] {
    bool all = true;
    for (int ch = 0; ch < online::kPacketChannels; ++ch) {
      for (auto& p : Drain(c, ch)) got[ch].push_back(std::move(p));
      all = all && got[ch].size() == 2;
    }
    return all;
  }));
  for (int ch = 0; ch < online::kPacketChannels; ++ch) {
    SCOPED_TRACE(ch);
    for (const auto& [from, bytes] : got[ch]) {
      EXPECT_TRUE(from == a.GetUserId() || from == b.GetUserId());
      EXPECT_EQ(bytes, big);
    }
  }
  // An empty packet still arrives; one past the limit is refused.
  ASSERT_TRUE(WaitFor([&] { return c.SendP2PPacket(b.GetUserId(), nullptr, 0, online::SendType::Reliable, 0); }));
  ASSERT_TRUE(WaitFor([&] {
    const auto p = Drain(b, 0);
    return p.size() == 1 && p[0].first == c.GetUserId() && p[0].second.empty();
  }));
  EXPECT_FALSE(c.SendP2PPacket(b.GetUserId(), big.data(), online::kMaxPacketBytes + 1, online::SendType::Reliable, 0));
  // Nobody outside the lobby is reachable.
  Service& outsider = Start("outsider");
  EXPECT_FALSE(c.SendP2PPacket(outsider.GetUserId(), hello.data(), 4, online::SendType::Reliable, 0));
}

TEST_F(LanTest, OwnerLeavingHandsTheLobbyToTheFirstJoinedMember) {
  Service& a = Start("alpha");
  Service& b = Start("bravo");
  Service& c = Start("charlie");
  Service& d = Start("delta");
  const LobbyId lobby = Gather(a, {&b, &c});
  ASSERT_NE(lobby, LobbyId{0});

  a.LeaveLobby(lobby);
  const std::vector<UserId> two = {b.GetUserId(), c.GetUserId()};
  ASSERT_TRUE(WaitFor([&] {
    return MembersOf(b, lobby) == two && MembersOf(c, lobby) == two && b.GetLobbyOwner(lobby) == b.GetUserId() &&
           c.GetLobbyOwner(lobby) == b.GetUserId();
  }));
  // The new owner keeps the data, writes it, and answers searches for the same lobby.
  EXPECT_EQ(c.GetLobbyData(lobby, "tk"), token_);
  EXPECT_TRUE(b.SetLobbyData(lobby, "hn", "bravo"));
  EXPECT_FALSE(c.SetLobbyData(lobby, "hn", "charlie"));
  ASSERT_TRUE(WaitFor([&] { return c.GetLobbyData(lobby, "hn") == "bravo"; }));
  ASSERT_EQ(SearchAndJoin(d, lobby), online::kLobbyEnterSuccess);
  const std::vector<UserId> next = {b.GetUserId(), c.GetUserId(), d.GetUserId()};
  ASSERT_TRUE(WaitFor([&] { return MembersOf(c, lobby) == next && MembersOf(d, lobby) == next; }));

  // The newest member reaches the others directly.
  const unsigned char byte = 7;
  ASSERT_TRUE(c.AcceptP2PSessionWithUser(d.GetUserId()));
  ASSERT_TRUE(WaitFor([&] {
    d.SendP2PPacket(c.GetUserId(), &byte, 1, online::SendType::Unreliable, 1);
    const auto p = Drain(c, 1);
    return !p.empty() && p[0].first == d.GetUserId();
  }));
}

// The owner leaving and coming straight back, each of two in turn: the member
// closes its link to the old owner as the old owner closes its own, so their
// goodbyes cross and the new owner may still repeat its goodbye to the other's
// port while that one's new connection is being made there. Each join gets in.
TEST_F(LanTest, OwnerLeavingAndJoiningAgainAtOnce) {
  Service& a = Start("alpha");
  Service& b = Start("bravo");
  const LobbyId lobby = Create(a);
  ASSERT_EQ(SearchAndJoin(b, lobby), online::kLobbyEnterSuccess);
  Service* owner = &a;
  Service* member = &b;
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    const std::vector<UserId> two = {owner->GetUserId(), member->GetUserId()};
    ASSERT_TRUE(WaitFor([&] { return MembersOf(*owner, lobby) == two && MembersOf(*member, lobby) == two; }));
    owner->LeaveLobby(lobby);
    ASSERT_TRUE(WaitFor([&] { return member->GetLobbyOwner(lobby) == member->GetUserId(); }));
    ASSERT_EQ(SearchAndJoin(*owner, lobby), online::kLobbyEnterSuccess);
    std::swap(owner, member);
  }
}

TEST_F(LanTest, AnOwnerThatGoesSilentIsReplaced) {
  Service& a = Start("alpha");
  Service& b = Start("bravo");
  Service& c = Start("charlie");
  const LobbyId lobby = Gather(a, {&b, &c});
  ASSERT_NE(lobby, LobbyId{0});

  // The owner's process stops answering (never pumped again): its connections time out.
  const std::vector<UserId> two = {b.GetUserId(), c.GetUserId()};
  ASSERT_TRUE(WaitFor(
      [&] {
        return MembersOf(b, lobby) == two && MembersOf(c, lobby) == two && c.GetLobbyOwner(lobby) == b.GetUserId();
      },
      {&a}));
  EXPECT_EQ(Search(c), std::vector<LobbyId>{lobby}) << "the lobby is still found";
}

TEST_F(LanTest, ImpostorsAndMalformedMessagesChangeNothing) {
  LogCapture log;
  Service& a = Start("alpha");
  Service& b = Start("bravo");
  Service& c = Start("charlie");
  const LobbyId lobby = Gather(a, {&b, &c});
  ASSERT_NE(lobby, LobbyId{0});
  const std::vector<UserId> three = {a.GetUserId(), b.GetUserId(), c.GetUserId()};
  const std::string b_hex = Hex(b.GetUserId());

  // A second connection claiming bravo's id is refused.
  Service& impostor = Start("impostor", b.GetUserId());
  ASSERT_EQ(Search(impostor), std::vector<LobbyId>{lobby});
  EXPECT_EQ(Join(impostor, lobby), online::kLobbyEnterError);
  EXPECT_TRUE(log.Has(LogLevel::Warn, {"refused", b_hex.c_str()})) << log.All();
  EXPECT_EQ(MembersOf(a, lobby), three);

  // From a member that is not the owner: owner-only messages, garbage, and
  // packets on the lobby's channel are all dropped, logged with the sender.
  namespace lan = online::lan;
  lan::Members forged;
  forged.lobby = lobby;
  forged.type = 2;
  forged.max_members = 4;
  forged.owner = b.GetUserId();
  forged.members = {{b.GetUserId(), 0, 1, "bravo"}, {c.GetUserId(), 0, 1, "charlie"}};
  const std::vector<std::vector<unsigned char>> hostile = {
      lan::EncodeMembers(forged),
      lan::EncodeLobbyData({lobby, {{"op", "0"}}}),
      lan::EncodeJoinable({lobby, false}),
      {0xEE, 1, 2},                                             // no such kind
      {static_cast<unsigned char>(lan::MessageKind::Members)},  // cut short
      lan::EncodePacket(0, "x", 1),                             // a packet on channel 0
  };
  ASSERT_TRUE(WaitFor([&] { return b.lan()->SendRawForTest(c.GetUserId(), 0, hostile[0]); }));
  for (const auto& bytes : hostile) {
    ASSERT_TRUE(b.lan()->SendRawForTest(c.GetUserId(), 0, bytes));
    ASSERT_TRUE(b.lan()->SendRawForTest(a.GetUserId(), 0, bytes));
  }
  // A malformed packet on a packet channel.
  ASSERT_TRUE(b.lan()->SendRawForTest(c.GetUserId(), 1, {static_cast<unsigned char>(lan::MessageKind::Packet), 9}));
  // A real packet sent after them shows they were all handled.
  const unsigned char marker = 42;
  ASSERT_TRUE(c.AcceptP2PSessionWithUser(b.GetUserId()));
  ASSERT_TRUE(WaitFor([&] { return b.SendP2PPacket(c.GetUserId(), &marker, 1, online::SendType::Reliable, 1); }));
  std::vector<std::pair<UserId, std::vector<unsigned char>>> got;
  ASSERT_TRUE(WaitFor([&] {
    for (auto& p : Drain(c, 1)) got.push_back(std::move(p));
    return !got.empty();
  }));
  ASSERT_TRUE(WaitFor([&] { return log.Has(LogLevel::Warn, {"malformed packet", b_hex.c_str()}); })) << log.All();
  EXPECT_EQ(got, (std::vector<std::pair<UserId, std::vector<unsigned char>>>{{b.GetUserId(), {42}}}));
  EXPECT_TRUE(Drain(c, 0).empty());
  // The first drop from a sender is logged at once, the rest counted in a later summary.
  for (const char* what : {"not from the lobby's owner", "no known kind", "malformed member list", "lobby's channel"})
    EXPECT_TRUE(WaitFor([&] { return log.Has(LogLevel::Warn, {what, b_hex.c_str()}); })) << what << "\n" << log.All();
  for (Service* s : {&a, &b, &c}) {
    EXPECT_EQ(MembersOf(*s, lobby), three);
    EXPECT_EQ(s->GetLobbyOwner(lobby), a.GetUserId());
    EXPECT_EQ(s->GetLobbyData(lobby, "op"), "1");
  }
  EXPECT_EQ(Search(impostor), std::vector<LobbyId>{lobby}) << "still joinable";
}

namespace {

namespace lan = online::lan;

lan::Hello Greeting(UserId user, lan::HelloPurpose purpose, LobbyId lobby) {
  lan::Hello h;
  h.app_id = online::kApplicationId;
  h.user = user;
  h.purpose = purpose;
  h.lobby = lobby;
  h.persona = "forger";
  return h;
}

// The local address of our UDP port in /proc/net/udp ("0100007F" for
// 127.0.0.1), or "" when the port is not listed.
std::string BoundAddressOf(std::uint16_t port) {
  std::FILE* f = std::fopen("/proc/net/udp", "r");
  if (!f) return "";
  char line[512];
  char want[8];
  std::snprintf(want, sizeof want, ":%04X", port);
  std::string found;
  while (std::fgets(line, sizeof line, f)) {
    char local[64] = {};
    if (std::sscanf(line, " %*d: %63s", local) != 1) continue;
    const std::string text = local;
    if (text.size() > 5 && text.compare(text.size() - 5, 5, want) == 0) found = text.substr(0, text.size() - 5);
  }
  std::fclose(f);
  return found;
}

}  // namespace

// A connection greets charlie as bravo before bravo's link is up. It must
// neither keep the real bravo out nor speak for bravo once bravo owns the
// lobby: charlie stays with the real members.
TEST_F(LanTest, AForgedMemberLinkNeverSpeaksForTheOwner) {
  LogCapture log;
  Service& a = Start("alpha");
  Service& b = Start("bravo");
  Service& c = Start("charlie");
  online::LanTestPeer& forger = Raw();
  const LobbyId lobby = Gather(a, {&b});
  ASSERT_NE(lobby, LobbyId{0});
  const int conn = forger.Connect(c.lan()->port());
  ASSERT_TRUE(WaitFor([&] { return forger.Connected(conn); }));

  // Charlie joins while bravo is held still, so charlie's link to bravo waits.
  paused_ = {&b};
  ASSERT_EQ(SearchAndJoin(c, lobby), online::kLobbyEnterSuccess);
  ASSERT_TRUE(forger.Send(conn, 0, lan::EncodeHello(Greeting(b.GetUserId(), lan::HelloPurpose::MemberLink, lobby))));
  // The greeting is on charlie's port before bravo can answer anything.
  for (int i = 0; i < 5; ++i) {
    forger.Pump();
    c.RunCallbacks();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  paused_.clear();

  // The real bravo still links to charlie: a packet goes through.
  const std::vector<UserId> three = {a.GetUserId(), b.GetUserId(), c.GetUserId()};
  ASSERT_TRUE(WaitFor([&] { return MembersOf(c, lobby) == three && MembersOf(b, lobby) == three; }));
  ASSERT_TRUE(c.AcceptP2PSessionWithUser(b.GetUserId()));
  const unsigned char byte = 5;
  ASSERT_TRUE(WaitFor([&] {
    b.SendP2PPacket(c.GetUserId(), &byte, 1, online::SendType::Reliable, 2);
    const auto p = Drain(c, 2);
    return !p.empty() && p[0].first == b.GetUserId();
  })) << log.All();
  EXPECT_NE(c.GetPersonaName(b.GetUserId()), "forger");

  // The owner leaves: bravo hosts. The forger's list (charlie alone is not in
  // it) changes nothing at charlie.
  a.LeaveLobby(lobby);
  const std::vector<UserId> two = {b.GetUserId(), c.GetUserId()};
  ASSERT_TRUE(WaitFor([&] { return MembersOf(c, lobby) == two && c.GetLobbyOwner(lobby) == b.GetUserId(); }));
  lan::Members forged;
  forged.lobby = lobby;
  forged.type = 2;
  forged.max_members = 4;
  forged.owner = b.GetUserId();
  forged.members = {{b.GetUserId(), 0, 1, "bravo"}};
  if (forger.Connected(conn)) {
    forger.Send(conn, 0, lan::EncodeMembers(forged));
    forger.Send(conn, 0, lan::EncodeLobbyData({lobby, {{"op", "forged"}}}));
  }
  // A change of the real owner after the forged messages shows they were handled.
  ASSERT_TRUE(b.SetLobbyData(lobby, "hn", "bravo"));
  ASSERT_TRUE(WaitFor([&] { return c.GetLobbyData(lobby, "hn") == "bravo"; }));
  EXPECT_EQ(MembersOf(c, lobby), two);
  EXPECT_EQ(c.GetLobbyOwner(lobby), b.GetUserId());
  EXPECT_EQ(c.GetLobbyData(lobby, "op"), "1");
}

// Packets on channels the game never reads pile up only to the queue's bound;
// the newest are kept, and the drops are counted in a few log lines.
TEST_F(LanTest, AFloodOnEveryChannelIsBounded) {
  LogCapture log;
  Service& a = Start("alpha");
  Service& b = Start("bravo");
  ASSERT_NE(Gather(a, {&b}), LobbyId{0});
  ASSERT_TRUE(a.AcceptP2PSessionWithUser(b.GetUserId()));
  const std::size_t lines_before = log.Lines().size();
  constexpr int kFlood = 1500;
  std::vector<unsigned char> bytes(700, 0x33);
  for (int channel = 1; channel < online::kPacketChannels; ++channel) {
    for (int i = 0; i < kFlood; ++i) {
      bytes[0] = static_cast<unsigned char>(i & 0xFF);
      bytes[1] = static_cast<unsigned char>(i >> 8);
      ASSERT_TRUE(b.SendP2PPacket(a.GetUserId(), bytes.data(), static_cast<int>(bytes.size()),
                                  online::SendType::Reliable, channel));
    }
  }
  // Reliable packets arrive in order: once the marker is read, the flood is in.
  const unsigned char marker = 0xA5;
  ASSERT_TRUE(b.SendP2PPacket(a.GetUserId(), &marker, 1, online::SendType::Reliable, 0));
  ASSERT_TRUE(WaitFor([&] { return !Drain(a, 0).empty(); }));
  std::size_t held_bytes = 0;
  for (int channel = 1; channel < online::kPacketChannels; ++channel) {
    SCOPED_TRACE(channel);
    const auto got = Drain(a, channel);
    ASSERT_FALSE(got.empty());
    EXPECT_LE(got.size(), Service::kMaxQueuedPackets);
    std::size_t channel_bytes = 0;
    for (const auto& p : got) channel_bytes += p.second.size();
    EXPECT_LE(channel_bytes, Service::kMaxQueuedBytes);
    held_bytes += channel_bytes;
    const auto& last = got.back().second;
    EXPECT_EQ(last[0] | (last[1] << 8), kFlood - 1) << "the newest packet is kept";
  }
  RecordProperty("flood_packets", kFlood * 3);
  RecordProperty("held_bytes", static_cast<int>(held_bytes));
  const int warnings = WarningsSince(log, lines_before);
  RecordProperty("log_lines", warnings);
  EXPECT_LE(warnings, 4) << log.All();
  EXPECT_TRUE(log.Has(LogLevel::Warn, {"receive queue"})) << log.All();
}

// A message far past the protocol's largest, from a connection that never
// said who it is: the library refuses it before holding it, and the silent
// connection is cut.
TEST_F(LanTest, AnOversizedMessageIsNeverTaken) {
  LogCapture log;
  Service& a = Start("alpha");
  ASSERT_NE(Create(a), LobbyId{0});
  online::LanTestPeer& raw = Raw();
  const int conn = raw.Connect(a.lan()->port());
  ASSERT_TRUE(WaitFor([&] { return raw.Connected(conn); }));
  std::vector<unsigned char> big(1u << 20, 0xEE);
  ASSERT_TRUE(raw.Send(conn, 0, big));
  ASSERT_TRUE(raw.Send(conn, 1, big, false));
  ASSERT_TRUE(WaitFor([&] { return log.Has(LogLevel::Warn, {"never said who it is", "127.0.0.1"}); })) << log.All();
  EXPECT_FALSE(log.Has(LogLevel::Warn, {"no known kind"})) << log.All();
  EXPECT_FALSE(log.Has(LogLevel::Warn, {"before its greeting"})) << log.All();
  EXPECT_TRUE(WaitFor([&] { return raw.Ended(conn); }));
}

// Silent connections can hold only a few slots, and only for a short time;
// greeted ones past the lobby's free places are refused. A real joiner gets in.
TEST_F(LanTest, SilentAndSurplusConnectionsCannotFillTheSlots) {
  LogCapture log;
  Service& a = Start("alpha");
  Service& b = Start("bravo");
  Service& j = Start("joiner");
  const LobbyId lobby = Gather(a, {&b});
  ASSERT_NE(lobby, LobbyId{0});
  constexpr int kConnections = 16;
  online::LanTestPeer& silent = Raw(kConnections);
  for (int i = 0; i < kConnections; ++i) {
    const int conn = silent.Connect(a.lan()->port());
    ASSERT_EQ(conn, i);
    ASSERT_TRUE(WaitFor([&] { return silent.Connected(conn) || silent.Ended(conn); }));
  }
  // The first were cut to make room for the later ones, not for their silence.
  EXPECT_TRUE(WaitFor([&] { return silent.Ended(0) && CountConnected(silent, kConnections) <= 4; }));
  EXPECT_TRUE(log.Has(LogLevel::Warn, {"silent connection past the few taken at once", "127.0.0.1"})) << log.All();
  ASSERT_EQ(SearchAndJoin(j, lobby), online::kLobbyEnterSuccess);
  EXPECT_TRUE(WaitFor([&] { return CountConnected(silent, kConnections) == 0; })) << "the rest time out";
  // Bravo knows the joiner and has taken its link: one place is left.
  const std::vector<UserId> three = {a.GetUserId(), b.GetUserId(), j.GetUserId()};
  ASSERT_TRUE(WaitFor([&] { return MembersOf(b, lobby) == three; }));
  ASSERT_TRUE(b.AcceptP2PSessionWithUser(j.GetUserId()));
  const unsigned char byte = 1;
  ASSERT_TRUE(WaitFor([&] {
    j.SendP2PPacket(b.GetUserId(), &byte, 1, online::SendType::Reliable, 3);
    return !Drain(b, 3).empty();
  }));

  // Member links of users the lobby does not name: bravo's lobby has one free place.
  // Each claim comes from an endpoint of its own: one endpoint would hand a
  // refused claim's connection slot to the next claim, and a late repeat of
  // bravo's goodbye to the refused one could then cut the next one before it is
  // made (the network library checks no session on a connection being made).
  constexpr int kClaims = 6;
  std::vector<online::LanTestPeer*> claims;
  for (int i = 0; i < kClaims; ++i) {
    online::LanTestPeer& claim = Raw(1);
    claims.push_back(&claim);
    ASSERT_EQ(claim.Connect(b.lan()->port()), 0);
    ASSERT_TRUE(WaitFor([&] { return claim.Connected(0) || claim.Ended(0); }));
    ASSERT_TRUE(claim.Connected(0)) << "claim " << i << " was cut before it was made";
    ASSERT_TRUE(claim.Send(
        0, 0, lan::EncodeHello(Greeting(0xC1A1000 + static_cast<UserId>(i), lan::HelloPurpose::MemberLink, lobby))));
  }
  int ended = 0;
  ASSERT_TRUE(WaitFor([&] {
    ended = 0;
    for (const online::LanTestPeer* claim : claims) ended += claim->Ended(0);
    return ended >= kClaims - 1;
  })) << log.All();
  int connected = 0;
  for (const online::LanTestPeer* claim : claims) connected += claim->Connected(0);
  EXPECT_EQ(connected, 1) << "one waits for the owner's list";
  EXPECT_TRUE(log.Has(LogLevel::Warn, {"free places"})) << log.All();
}

// Junk datagrams and junk messages by the thousand: each sender's drops are
// logged once at first and then in a summary at most once a second.
TEST_F(LanTest, FloodsOfJunkKeepTheLogShort) {
  LogCapture log;
  Service& a = Start("alpha");
  const LobbyId lobby = Create(a);
  ASSERT_NE(lobby, LobbyId{0});
  online::LanTestPeer& raw = Raw();
  const int conn = raw.Connect(a.lan()->port());
  ASSERT_TRUE(WaitFor([&] { return raw.Connected(conn); }));
  ASSERT_TRUE(raw.Send(conn, 0, lan::EncodeHello(Greeting(0xBAD0001, lan::HelloPurpose::MemberLink, lobby))));
  const std::size_t lines_before = log.Lines().size();
  const auto started = std::chrono::steady_clock::now();
  const std::vector<unsigned char> junk_datagram = {0x7F, 0x56, 0x4C, 0x4E, 9, 1, 2, 3};
  constexpr int kRounds = 20, kPerRound = 100;
  for (int round = 0; round < kRounds; ++round) {
    for (int i = 0; i < kPerRound; ++i) {
      raw.SendDatagram(a.lan()->port(), junk_datagram);
      ASSERT_TRUE(raw.Send(conn, 0, {0xEE, static_cast<unsigned char>(i)}));
    }
    raw.Pump();
    a.RunCallbacks();
  }
  ASSERT_TRUE(WaitFor([&] {
    return log.Has(LogLevel::Warn, {"x a message of no known kind"}) &&
           log.Has(LogLevel::Warn, {"x a search datagram of no known kind"});
  })) << log.All();
  const int warnings = WarningsSince(log, lines_before);
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count();
  RecordProperty("junk", 2 * kRounds * kPerRound);
  RecordProperty("log_lines", warnings);
  // Per sender, a first line and then at most a summary a second.
  EXPECT_LE(warnings, static_cast<int>(2 * (seconds + 2))) << log.All();
}

// Searches are answered a few times a second per asker, and the port can be
// opened on one interface.
TEST_F(LanTest, SearchesAreAnsweredAFewTimesASecond) {
  Service& a = Start("alpha", 0, "", "lan_bind=127.0.0.1\n");
  Service& b = Start("bravo");
  EXPECT_EQ(BoundAddressOf(a.lan()->port()), "0100007F");
  EXPECT_EQ(BoundAddressOf(b.lan()->port()), "00000000") << "every interface by default";
  const LobbyId lobby = Create(a);
  ASSERT_NE(lobby, LobbyId{0});
  EXPECT_EQ(Search(b), std::vector<LobbyId>{lobby});

  online::LanTestPeer& raw = Raw();
  const auto started = std::chrono::steady_clock::now();
  constexpr int kQueries = 200;
  for (int i = 0; i < kQueries; ++i) {
    raw.SendDatagram(a.lan()->port(), lan::EncodeQuery({online::kApplicationId, static_cast<std::uint32_t>(i), 0}));
    if (i % 20 == 19) {
      a.RunCallbacks();
      raw.Pump();
    }
  }
  ASSERT_TRUE(WaitFor([&] { return raw.datagrams_received() > 0; }));
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count();
  RecordProperty("answers", static_cast<int>(raw.datagrams_received()));
  RecordProperty("answer_bytes", static_cast<int>(raw.datagram_bytes_received()));
  EXPECT_LE(raw.datagrams_received(), static_cast<std::size_t>(4 * (seconds + 2)));
}
