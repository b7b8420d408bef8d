// Several LAN services in one process, over 127.0.0.1. Each test process takes
// a port range of its own (by its process id), and each test's lobbies carry a
// token that its searches filter on, so tests running side by side never meet.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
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
#include "platform/online/lan_wire.h"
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

  // A signed-in LAN user whose profile folder is `name` (its persona too).
  Service& Start(const std::string& name, UserId id = 0, const std::string& search_hosts = "") {
    std::string ini = "[online]\nbackend=lan\npersona_name=" + name + "\n";
    if (id) ini += "user_id=" + Hex(id) + "\n";
    if (!search_hosts.empty()) ini += "lan_search_hosts=" + search_hosts + "\n";
    std::filesystem::create_directories(dir_.path() + "/" + name);
    dir_.Write(name + "/config.ini", ini);
    services_.push_back(std::make_unique<Service>());
    Service& s = *services_.back();
    s.SetLanPorts(LanTestPortBase(), kLanTestPortCount);
    s.SetLanBroadcast(false);
    EXPECT_TRUE(s.Start(dir_.path() + "/" + name)) << name;
    EXPECT_NE(s.lan(), nullptr);
    return s;
  }

  // Pumps every service not left out until `done` holds or the wall-clock bound passes.
  bool WaitFor(const std::function<bool()>& done, std::vector<Service*> paused = {}) {
    Deadline deadline(kWaitSeconds);
    while (!deadline.Passed()) {
      for (auto& s : services_)
        if (std::find(paused.begin(), paused.end(), s.get()) == paused.end()) s->RunCallbacks();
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

  ScopedTempDir dir_;
  std::string token_;
  std::vector<std::unique_ptr<Service>> services_;
};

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
  for (const char* what : {"not from the lobby's owner", "no known kind", "malformed member list", "lobby's channel"})
    EXPECT_TRUE(log.Has(LogLevel::Warn, {what, b_hex.c_str()})) << what << "\n" << log.All();
  for (Service* s : {&a, &b, &c}) {
    EXPECT_EQ(MembersOf(*s, lobby), three);
    EXPECT_EQ(s->GetLobbyOwner(lobby), a.GetUserId());
    EXPECT_EQ(s->GetLobbyData(lobby, "op"), "1");
  }
  EXPECT_EQ(Search(impostor), std::vector<LobbyId>{lobby}) << "still joinable";
}
