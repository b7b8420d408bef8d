#include "platform/online/lan_backend.h"

#include <enet/enet.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <list>
#include <map>
#include <random>
#include <set>

#include "base/log.h"
#include "platform/online/drop_log.h"
#include "platform/online/lan_wire.h"
#include "platform/online/loopback_network.h"
#include "platform/online/online_registration.h"
#include "platform/online/online_service.h"

namespace online {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* kTag = "online";
// Channel 0 carries the lobby's messages (reliable); each send type has a
// channel of its own so reliable packets never hold back unreliable ones.
constexpr std::size_t kEnetChannels = 5;
constexpr std::size_t kMaxConnections = 16;
// Connections made to this side that have not said who they are yet: a
// caller greets in the same breath as it acknowledges the connection, so a
// short time and a few at once are plenty, and silent connections can never
// hold the slots a joiner needs.
constexpr auto kGreetingTime = 2s;
constexpr std::size_t kMaxSilentConnections = 4;
constexpr auto kConfirmTime = 10s;  // a member link the owner's list never names is closed
constexpr auto kJoinTime = 10s;     // a join without an answer fails
// A connection this side made is answered at the other game's next pump,
// which a busy or loading game runs seconds late: it waits for the other
// side's greeting as long as a join waits for its answer.
constexpr auto kAnswerTime = kJoinTime;
constexpr auto kCloseWait = 300ms;  // Close waits at most this long for the last messages
constexpr std::size_t kMaxHeldPackets = 64;
// What a peer may make the network library hold for it: the largest message
// the protocol sends, and a few windows of them waiting to be put in order.
constexpr std::size_t kMaxEnetMessageBytes = lan::kMaxMessageBytes;
constexpr std::size_t kMaxEnetWaitingBytes = 64 * 1024;
// Search answers: per asking address, and in all.
constexpr int kAnswersPerSender = 4;
constexpr int kAnswersInAll = 64;
constexpr auto kAnswerWindow = 1s;
constexpr std::size_t kMaxAskers = 64;
// A peer that acknowledges nothing for this long (milliseconds) is lost.
constexpr enet_uint32 kTimeoutMinimum = 3000, kTimeoutMaximum = 10000;
// How often a member that took its lobby over from an owner it lost asks
// that owner's port whether it still holds the lobby.
constexpr auto kLostOwnerProbe = 1s;
// A user the owner put out of its lobby is refused there for this long.
constexpr auto kKickedTime = 60s;

bool g_enet_ready = false;

int EnetChannelOf(SendType type) { return 1 + static_cast<int>(type); }

enet_uint32 EnetFlagsOf(SendType type) {
  switch (type) {
    case SendType::Unreliable: return ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT;
    case SendType::UnreliableNoDelay: return ENET_PACKET_FLAG_UNSEQUENCED | ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT;
    case SendType::Reliable:
    case SendType::ReliableWithBuffering: break;
  }
  return ENET_PACKET_FLAG_RELIABLE;
}

std::string HostText(const ENetAddress& a) {
  char ip[64] = "?";
  enet_address_get_host_ip(&a, ip, sizeof ip);
  return ip;
}

std::string AddressText(const ENetAddress& a) { return HostText(a) + ":" + std::to_string(a.port); }

bool IsLoopbackIp(std::uint32_t network_order) {
  unsigned char b[4];
  std::memcpy(b, &network_order, 4);
  return b[0] == 127;
}

}  // namespace

std::vector<std::string> SplitSearchHosts(const std::string& text) {
  std::vector<std::string> hosts;
  std::string current;
  for (char c : text + ",") {
    if (c == ',' || c == ' ' || c == '\t') {
      if (!current.empty()) hosts.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  return hosts;
}

struct LanBackend::Impl {
  struct Link {
    ENetPeer* peer = nullptr;
    bool outgoing = false;
    lan::HelloPurpose purpose = lan::HelloPurpose::Identity;  // what this side asked for (outgoing) or was asked
    UserId expected = 0;                                      // outgoing: who should answer
    UserId user = 0;                                          // fixed by the greeting
    std::string persona;                                      // the greeting's, taken when the link is
    LobbyId lobby = 0;
    bool connected = false;
    bool greeted = false;
    bool accepted = false;  // its packets are taken
    bool closing = false;
    bool gone = false;  // cut before it was connected: removed at the end of the pump
    Clock::time_point since;
    // Packets of a greeted connection that is not accepted yet: delivered if
    // it is, dropped if it closes first.
    std::vector<lan::PacketMessage> held;
  };
  struct Member {
    UserId user = 0;
    std::uint32_t ipv4 = 0;
    std::uint16_t port = 0;
    std::string persona;
  };
  struct Lobby {
    LobbyId id = 0;
    LobbyType type = LobbyType::Public;
    int max_members = kMaxLobbyMembers;
    UserId owner = 0;
    // How often a member took the lobby over from an owner it lost: of two
    // owners of one lobby (a cut split it), the one with fewer holds it.
    std::uint32_t takeovers = 0;
    std::vector<Member> members;  // in joining order
    lan::LobbyData data;
    bool joinable = true;
  };
  struct Found {
    ENetAddress address{};
    UserId owner = 0;
    std::uint32_t takeovers = 0;
    int members = 0;
    int max_members = 0;
    lan::LobbyData data;
  };

  // A name that is not valid UTF-8 would get every greeting refused; it goes out empty.
  Impl(Service& s, UserId id, std::string name)
      : service(s), self(id), persona(lan::IsValidText(name.data(), name.size()) ? std::move(name) : std::string()) {
    std::random_device device;
    random.seed((static_cast<std::uint64_t>(device()) << 32) ^ device() ^ id);
  }

  Service& service;
  const UserId self;
  const std::string persona;
  DropLog drops{kTag, "LAN: "};
  // Search answers given in the current window, per asking address and in all.
  Clock::time_point answer_window;
  std::map<std::string, int> answers_to;
  int answers_given = 0;
  std::mt19937_64 random;
  LanSettings settings;
  ENetHost* host = nullptr;
  std::vector<ENetAddress> search_targets;
  std::list<Link> links;  // stable addresses: each ENet peer's data points at its link
  std::map<UserId, std::string> personas;

  bool in_lobby = false;
  Lobby lobby;
  bool members_dirty = false, data_dirty = false, joinable_dirty = false;
  std::set<UserId> link_attempted;  // members connected to since the last list

  struct Joining {
    LobbyId lobby = 0;
    CallHandle handle = 0;
    Link* link = nullptr;
    Clock::time_point deadline;
    bool got_members = false;
  } joining;

  struct Search {
    bool running = false;
    CallHandle handle = 0;
    std::uint32_t nonce = 0;
    Clock::time_point deadline;
    std::vector<LobbyFilter> filters;
    std::vector<std::pair<LobbyId, Found>> answers;  // in the order they came
  } search;
  std::map<LobbyId, Found> known;  // what searches showed of each lobby
  std::vector<LobbyId> results;

  // An owner lost without a word may only have been cut off from this side
  // and hold the lobby still: while this side owns the lobby it took over,
  // it asks the lost owner's port now and then, and gives its copy up when
  // that owner holds the lobby by the better claim.
  struct LostOwner {
    bool active = false;
    ENetAddress address{};
    std::uint32_t nonce = 0;
    Clock::time_point next;
  } lost_owner;
  // Users this owner put out of its lobby, and until when they stay out.
  std::map<UserId, Clock::time_point> kicked;

  // ------------------------------------------------------------ helpers

  bool IsOwner() const { return in_lobby && lobby.owner == self; }

  // Of two owners claiming one lobby, the one whose claim holds: fewer
  // takeovers (closer to the lobby's maker), then the lower user id.
  static bool ClaimPrecedes(std::uint32_t takeovers, UserId owner, std::uint32_t other_takeovers, UserId other) {
    return takeovers != other_takeovers ? takeovers < other_takeovers : owner < other;
  }

  bool IsKicked(UserId user) {
    const auto it = kicked.find(user);
    if (it == kicked.end()) return false;
    if (Clock::now() < it->second) return true;
    kicked.erase(it);
    return false;
  }

  const Member* FindMember(UserId user) const {
    for (const Member& m : lobby.members)
      if (m.user == user) return &m;
    return nullptr;
  }

  Link* LinkOf(UserId user) {
    for (Link& l : links)
      if (!l.closing && l.greeted && l.accepted && l.user == user) return &l;
    return nullptr;
  }

  // A sender as the log names it: a greeted connection by its user and
  // address, anything else by its machine alone (a flood from many ports is
  // one sender).
  static std::string SenderText(const Link& link) {
    if (!link.greeted) return HostText(link.peer->address);
    char user[24];
    std::snprintf(user, sizeof user, "%016" PRIx64, link.user);
    return std::string(user) + " (" + AddressText(link.peer->address) + ")";
  }

  void Drop(const Link* link, const char* why) {
    if (link) drops.Drop(SenderText(*link), why);
  }

  void SendTo(Link& link, const std::vector<unsigned char>& bytes, int channel = 0,
              enet_uint32 flags = ENET_PACKET_FLAG_RELIABLE) {
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), flags);
    if (packet && enet_peer_send(link.peer, static_cast<enet_uint8>(channel), packet) < 0) enet_packet_destroy(packet);
  }

  Link& NewLink(ENetPeer* peer, bool outgoing) {
    links.emplace_back();
    Link& link = links.back();
    link.peer = peer;
    link.outgoing = outgoing;
    link.since = Clock::now();
    peer->data = &link;
    enet_peer_timeout(peer, 0, kTimeoutMinimum, kTimeoutMaximum);
    return link;
  }

  void CloseLink(Link& link) {
    if (link.closing) return;
    link.closing = true;
    link.held.clear();
    if (link.peer->state == ENET_PEER_STATE_CONNECTED) {
      // The messages already queued (a refusal's answer, a hand-over) leave first.
      enet_peer_disconnect_later(link.peer, 0);
      return;
    }
    // Not connected yet: ENet sends no event for it, so it is cut here.
    link.peer->data = nullptr;
    enet_peer_reset(link.peer);
    link.gone = true;
  }

  // Cut at once, its slot free for the next connection: for a connection that
  // has nothing to be told and whose goodbye need not be waited for.
  void CutLink(Link& link) {
    if (link.gone) return;
    link.closing = true;
    link.held.clear();
    link.peer->data = nullptr;
    enet_peer_disconnect_now(link.peer, 0);
    link.gone = true;
  }

  void Accept(Link& link) {
    link.accepted = true;
    personas[link.user] = link.persona;
    // A connection that claimed this user first, unconfirmed, was not them.
    for (Link& other : links)
      if (&other != &link && !other.closing && other.greeted && !other.accepted && other.user == link.user &&
          &other != joining.link) {
        Drop(&other, "a connection claiming a user confirmed on another");
        CloseLink(other);
      }
    std::vector<lan::PacketMessage> held;
    held.swap(link.held);
    for (lan::PacketMessage& m : held) service.DeliverPacket(link.user, m.channel, std::move(m.bytes));
  }

  void RemoveLink(Link* link) {
    if (joining.link == link) joining.link = nullptr;
    links.remove_if([&](const Link& l) { return &l == link; });
  }

  lan::Hello MakeHello(lan::HelloPurpose purpose, LobbyId id) const {
    lan::Hello h;
    h.app_id = kApplicationId;
    h.user = self;
    h.purpose = purpose;
    h.lobby = id;
    h.persona = persona;
    return h;
  }

  // The members as this receiver should see them: a member on the owner's
  // machine, known here by a loopback address, is reached at the owner's
  // address (ipv4 0) by a receiver elsewhere.
  lan::Members MembersFor(const Link* receiver) const {
    lan::Members m;
    m.lobby = lobby.id;
    m.type = static_cast<std::uint8_t>(lobby.type);
    m.max_members = static_cast<std::uint8_t>(lobby.max_members);
    m.owner = lobby.owner;
    m.takeovers = lobby.takeovers;
    const bool remote = receiver && !IsLoopbackIp(receiver->peer->address.host);
    for (const Member& member : lobby.members) {
      lan::MemberEntry e{member.user, member.ipv4, member.port, member.persona};
      if (member.user == self) {
        e.ipv4 = 0;
        e.port = host->address.port;
      } else if (remote && IsLoopbackIp(e.ipv4)) {
        e.ipv4 = 0;
      }
      m.members.push_back(std::move(e));
    }
    return m;
  }

  void SendState(Link& link) {
    SendTo(link, lan::EncodeMembers(MembersFor(&link)));
    SendTo(link, lan::EncodeLobbyData({lobby.id, lobby.data}));
    SendTo(link, lan::EncodeJoinable({lobby.id, lobby.joinable}));
  }

  std::vector<Link*> MemberLinks() {
    std::vector<Link*> out;
    for (const Member& m : lobby.members)
      if (m.user != self)
        if (Link* l = LinkOf(m.user)) out.push_back(l);
    return out;
  }

  // ------------------------------------------------------------ lobby state

  void BecomeHost() {
    LOG_INFO(kTag, "LAN: hosting lobby %016" PRIx64, lobby.id);
    members_dirty = data_dirty = joinable_dirty = true;
  }

  void FlushState() {
    if (!IsOwner()) {
      members_dirty = data_dirty = joinable_dirty = false;
      return;
    }
    if (!members_dirty && !data_dirty && !joinable_dirty) return;
    for (Link* l : MemberLinks()) {
      if (members_dirty) SendTo(*l, lan::EncodeMembers(MembersFor(l)));
      if (data_dirty) SendTo(*l, lan::EncodeLobbyData({lobby.id, lobby.data}));
      if (joinable_dirty) SendTo(*l, lan::EncodeJoinable({lobby.id, lobby.joinable}));
    }
    members_dirty = data_dirty = joinable_dirty = false;
  }

  void ResetLobby() {
    in_lobby = false;
    lobby = Lobby{};
    lost_owner = LostOwner{};
    kicked.clear();
    link_attempted.clear();
    members_dirty = data_dirty = joinable_dirty = false;
  }

  // Leaves without a word to anyone but closing the links (they tell).
  void LeaveLocally() {
    for (Link& l : links)
      if (&l != joining.link) CloseLink(l);
    ResetLobby();
  }

  void Leave(LobbyId id) {
    if (joining.lobby != 0 && id == joining.lobby) {
      if (joining.link) CloseLink(*joining.link);
      AnswerJoin(kLobbyEnterError);
      ResetLobby();
      return;
    }
    if (!in_lobby || id != lobby.id) return;
    if (IsOwner() && lobby.members.size() > 1) {
      // Hand the lobby to the member who joined first before going.
      std::erase_if(lobby.members, [&](const Member& m) { return m.user == self; });
      lobby.owner = lobby.members.front().user;
      for (Link* l : MemberLinks()) SendTo(*l, lan::EncodeMembers(MembersFor(l)));
    }
    LeaveLocally();
  }

  // Members this member connects to: the ones who joined before it.
  void EnsureLinks() {
    if (!in_lobby) return;
    for (const Member& m : lobby.members) {
      if (m.user == self) break;
      if (link_attempted.count(m.user)) continue;
      bool linked = false;
      for (const Link& l : links)
        if (!l.closing && (l.user == m.user || (l.outgoing && l.expected == m.user))) linked = true;
      if (linked || m.ipv4 == 0 || m.port == 0) continue;
      link_attempted.insert(m.user);
      ENetAddress address{};
      address.host = m.ipv4;
      address.port = m.port;
      ENetPeer* peer = enet_host_connect(host, &address, kEnetChannels, 0);
      if (!peer) {
        LOG_WARN(kTag, "LAN: no connection free to reach member %016" PRIx64, m.user);
        continue;
      }
      Link& link = NewLink(peer, true);
      link.purpose = lan::HelloPurpose::MemberLink;
      link.expected = m.user;
      link.lobby = lobby.id;
    }
  }

  // A member link is taken once the owner's list names its user at the
  // address the link comes from.
  void TryConfirm(Link& link) {
    if (link.accepted || !link.greeted || link.closing || !in_lobby || link.lobby != lobby.id) return;
    const Member* m = FindMember(link.user);
    if (!m || m->user == self) return;
    if (m->ipv4 == link.peer->address.host && m->port == link.peer->address.port) Accept(link);
  }

  void ApplyMembers(Link& from, const lan::Members& m) {
    lobby.id = m.lobby;
    lobby.type = static_cast<LobbyType>(m.type);
    lobby.max_members = m.max_members;
    lobby.owner = m.owner;
    lobby.takeovers = m.takeovers;
    lobby.members.clear();
    bool listed = false;
    for (const lan::MemberEntry& e : m.members) {
      Member member{e.user, e.ipv4, e.port, e.persona};
      // 0: the address of the connection this list came on, at the entry's port.
      if (member.ipv4 == 0) member.ipv4 = from.peer->address.host;
      if (e.user == m.owner && e.user == from.user) member.port = from.peer->address.port;
      if (e.user != self) personas[e.user] = e.persona;
      listed = listed || e.user == self;
      lobby.members.push_back(std::move(member));
    }
    link_attempted.clear();
    if (!listed && in_lobby) {
      LOG_INFO(kTag, "LAN: no longer a member of lobby %016" PRIx64, lobby.id);
      LeaveLocally();
      return;
    }
    if (!in_lobby) return;
    if (lobby.owner == self) BecomeHost();
    // Links to users who are no longer members close (a link not yet
    // confirmed may be a member this list is too old to name: it has its time).
    for (Link& l : links)
      if (l.accepted && !l.closing && &l != joining.link && !FindMember(l.user)) CloseLink(l);
    for (Link& l : links) TryConfirm(l);
    EnsureLinks();
  }

  // Owner messages come on the connection this member joined through, or on
  // an accepted link of the current owner: a connection that only said it is
  // the owner (or a member who becomes it) carries nothing but its greeting.
  bool FromOwner(const Link& link, LobbyId id) const {
    if (joining.link == &link && id == joining.lobby) return true;
    return in_lobby && link.accepted && id == lobby.id && link.user == lobby.owner && lobby.owner != self;
  }

  // ------------------------------------------------------------ messages

  // Refuses the greeting on `link`: logged (per sender and claim) and closed.
  void RefuseGreeting(Link& link, UserId claimed, const char* why) {
    char claim[48];
    std::snprintf(claim, sizeof claim, " claiming %016" PRIx64, claimed);
    drops.Drop(HostText(link.peer->address) + claim, why);
    CloseLink(link);
  }

  // Why an incoming member link cannot be taken now (null when it may wait
  // for the owner's list to name it). Only as many may wait as the lobby has
  // free places: more are not members, whatever they say.
  const char* MemberLinkRefusal(const Link& link, const lan::Hello& h) const {
    if (!in_lobby || h.lobby != lobby.id) return "a refused greeting: a member link to a lobby not joined here";
    if (kicked.count(h.user)) return "a refused greeting: a member link of a user put out of the lobby";
    if (const Member* m = FindMember(h.user)) {
      if (m->ipv4 != link.peer->address.host || m->port != link.peer->address.port)
        return "a refused greeting: a member link from another address than the member's";
      return nullptr;
    }
    std::size_t waiting = 0;
    for (const Link& l : links)
      if (&l != &link && !l.outgoing && !l.closing && l.greeted && !l.accepted) ++waiting;
    const std::size_t free_places = lobby.members.size() < static_cast<std::size_t>(lobby.max_members)
                                        ? static_cast<std::size_t>(lobby.max_members) - lobby.members.size()
                                        : 0;
    return waiting < free_places ? nullptr : "a refused greeting: a member link past the lobby's free places";
  }

  void OnHello(Link& link, const lan::Hello& h) {
    if (h.version != lan::kWireVersion || h.app_id != kApplicationId) {
      Drop(&link, "a greeting of another version or game");
      CloseLink(link);
      return;
    }
    // Only a user this side has taken is known: a connection that merely
    // claimed one first must not keep the real one out.
    bool known = h.user == self;
    for (const Link& l : links)
      if (&l != &link && !l.closing && l.greeted && l.user == h.user && (l.accepted || &l == joining.link))
        known = true;
    const bool purpose_ok = link.outgoing ? h.purpose == lan::HelloPurpose::Identity
                                          : h.purpose != lan::HelloPurpose::Identity;
    if (known) return RefuseGreeting(link, h.user, "a refused greeting: that user is already connected");
    if (!purpose_ok || (link.outgoing && link.expected != 0 && h.user != link.expected))
      return RefuseGreeting(link, h.user, "a refused greeting: not the user it should be");
    if (!link.outgoing && h.purpose == lan::HelloPurpose::MemberLink)
      if (const char* why = MemberLinkRefusal(link, h)) return RefuseGreeting(link, h.user, why);
    link.user = h.user;
    link.greeted = true;
    link.persona = h.persona;
    if (link.outgoing) {
      if (link.purpose == lan::HelloPurpose::MemberLink) {
        if (in_lobby && link.lobby == lobby.id && FindMember(h.user) != nullptr)
          Accept(link);
        else
          CloseLink(link);
      }
      return;
    }
    link.purpose = h.purpose;
    link.lobby = h.lobby;
    if (h.purpose == lan::HelloPurpose::Join) {
      OnJoinRequest(link);
    } else {
      TryConfirm(link);
    }
  }

  void OnJoinRequest(Link& link) {
    int response = kLobbyEnterSuccess;
    if (!IsOwner() || link.lobby != lobby.id)
      response = kLobbyEnterDoesNotExist;
    else if (!lobby.joinable || IsKicked(link.user))
      response = kLobbyEnterNotAllowed;
    else if (static_cast<int>(lobby.members.size()) >= lobby.max_members)
      response = kLobbyEnterFull;
    if (response != kLobbyEnterSuccess) {
      SendTo(link, lan::EncodeJoinReply({link.lobby, static_cast<std::uint8_t>(response)}));
      CloseLink(link);
      return;
    }
    lobby.members.push_back({link.user, link.peer->address.host, link.peer->address.port, link.persona});
    Accept(link);
    LOG_INFO(kTag, "LAN: %016" PRIx64 " joined lobby %016" PRIx64, link.user, lobby.id);
    // The whole state first, so the joiner sees it when its entry is answered.
    SendState(link);
    SendTo(link, lan::EncodeJoinReply({lobby.id, kLobbyEnterSuccess}));
    members_dirty = true;
  }

  void OnJoinReply(Link& link, const lan::JoinReply& r) {
    if (joining.link != &link || r.lobby != joining.lobby) return Drop(&link, "a join answer nobody asked for");
    if (r.response == kLobbyEnterSuccess) {
      if (!joining.got_members || !FindMember(self)) return Drop(&link, "a join answer before the members");
      in_lobby = true;
      AnswerJoin(kLobbyEnterSuccess);
      Accept(link);
      for (Link& l : links) TryConfirm(l);
      EnsureLinks();
      return;
    }
    AnswerJoin(r.response);
    CloseLink(link);
    ResetLobby();
  }

  void AnswerJoin(int response) {
    const LobbyEnter answer{joining.lobby, response};
    if (joining.handle) service.QueueResult(kLobbyEnterId, joining.handle, &answer, sizeof answer);
    joining = Joining{};
  }

  void OnControl(Link& link, const unsigned char* data, std::size_t size) {
    lan::MessageKind kind;
    if (!lan::PeekKind(data, size, &kind)) return Drop(&link, "a message of no known kind");
    if (!link.greeted && kind != lan::MessageKind::Hello) return Drop(&link, "a message before its greeting");
    switch (kind) {
      case lan::MessageKind::Hello: {
        lan::Hello h;
        if (link.greeted) return Drop(&link, "a second greeting");
        if (!lan::DecodeHello(data, size, &h)) {
          Drop(&link, "a malformed greeting");
          CloseLink(link);
          return;
        }
        return OnHello(link, h);
      }
      case lan::MessageKind::JoinReply: {
        lan::JoinReply r;
        if (!lan::DecodeJoinReply(data, size, &r)) return Drop(&link, "a malformed join answer");
        return OnJoinReply(link, r);
      }
      case lan::MessageKind::Members: {
        lan::Members m;
        if (!lan::DecodeMembers(data, size, &m)) return Drop(&link, "a malformed member list");
        if (!FromOwner(link, m.lobby)) return Drop(&link, "a member list not from the lobby's owner");
        if (joining.link == &link) {
          if (m.owner != link.user) return Drop(&link, "a member list naming another owner");
          joining.got_members = true;
        }
        return ApplyMembers(link, m);
      }
      case lan::MessageKind::LobbyData: {
        lan::DataMessage m;
        if (!lan::DecodeLobbyData(data, size, &m)) return Drop(&link, "malformed lobby data");
        if (!FromOwner(link, m.lobby)) return Drop(&link, "lobby data not from the lobby's owner");
        lobby.data = std::move(m.data);
        return;
      }
      case lan::MessageKind::Joinable: {
        lan::Joinable m;
        if (!lan::DecodeJoinable(data, size, &m)) return Drop(&link, "a malformed joinable flag");
        if (!FromOwner(link, m.lobby)) return Drop(&link, "a joinable flag not from the lobby's owner");
        lobby.joinable = m.joinable;
        return;
      }
      case lan::MessageKind::StateRequest: {
        lan::StateRequest m;
        if (!lan::DecodeStateRequest(data, size, &m)) return Drop(&link, "a malformed state request");
        if (!IsOwner() || m.lobby != lobby.id || !link.accepted || !FindMember(link.user))
          return Drop(&link, "a state request from outside the lobby");
        return SendState(link);
      }
      case lan::MessageKind::Packet: return Drop(&link, "a packet on the lobby's channel");
    }
  }

  void OnPacket(Link& link, const unsigned char* data, std::size_t size) {
    if (!link.greeted) return Drop(&link, "a packet before its greeting");
    lan::PacketMessage m;
    if (!lan::DecodePacket(data, size, &m)) return Drop(&link, "a malformed packet");
    if (!link.accepted) {
      if (link.held.size() >= kMaxHeldPackets)
        return Drop(&link, "a packet past what a connection not accepted may hold");
      link.held.push_back(std::move(m));
      return;
    }
    service.DeliverPacket(link.user, m.channel, std::move(m.bytes));
  }

  // An outgoing connection cut before it was made. ENet takes any datagram
  // from the remote port while a connection is being made, so a late one of
  // an earlier connection between the same two ports (the other side still
  // repeating its goodbye, as after a lobby left and joined again) cuts the
  // new one. It is made again: a join while it has time, a member link now.
  bool ConnectAgain(Link* link) {
    if (!link->outgoing || link->connected || link->closing) return false;
    if (joining.link == link) {
      if (Clock::now() >= joining.deadline) return false;
      const ENetAddress address = link->peer->address;
      const UserId expected = link->expected;
      RemoveLink(link);
      ENetPeer* peer = enet_host_connect(host, &address, kEnetChannels, 0);
      if (!peer) return false;
      Link& again = NewLink(peer, true);
      again.purpose = lan::HelloPurpose::Join;
      again.expected = expected;
      again.lobby = joining.lobby;
      joining.link = &again;
      LOG_INFO(kTag, "LAN: the connection to join lobby %016" PRIx64 " was cut before it was made; trying again",
               joining.lobby);
      return true;
    }
    if (link->purpose != lan::HelloPurpose::MemberLink || !in_lobby || link->lobby != lobby.id) return false;
    link_attempted.erase(link->expected);
    RemoveLink(link);
    EnsureLinks();
    return true;
  }

  void OnDisconnect(Link* link) {
    if (ConnectAgain(link)) return;
    if (joining.link == link) {
      LOG_WARN(kTag, "LAN: the lobby's host closed the connection before answering the join");
      AnswerJoin(kLobbyEnterError);
      ResetLobby();
    }
    const UserId user = link->greeted ? link->user : 0;
    const bool closing = link->closing;
    RemoveLink(link);
    if (!in_lobby || user == 0 || closing || !FindMember(user)) return;
    if (IsOwner()) {
      LOG_INFO(kTag, "LAN: member %016" PRIx64 " left lobby %016" PRIx64, user, lobby.id);
      std::erase_if(lobby.members, [&](const Member& m) { return m.user == user; });
      members_dirty = true;
      return;
    }
    if (user != lobby.owner) return;  // the owner tells whether that member is still in
    ENetAddress lost{};
    if (const Member* owner = FindMember(user)) {
      lost.host = owner->ipv4;
      lost.port = owner->port;
    }
    std::erase_if(lobby.members, [&](const Member& m) { return m.user == user; });
    if (lobby.members.empty()) return ResetLobby();
    lobby.owner = lobby.members.front().user;
    LOG_INFO(kTag, "LAN: the owner of lobby %016" PRIx64 " is gone; %016" PRIx64 " hosts", lobby.id, lobby.owner);
    if (lobby.owner == self) {
      ++lobby.takeovers;
      lost_owner = LostOwner{};
      lost_owner.active = lost.host != 0 && lost.port != 0;
      lost_owner.address = lost;
      lost_owner.nonce = static_cast<std::uint32_t>(random());
      lost_owner.next = Clock::now();
      return BecomeHost();
    }
    // The new owner may have sent its list before this member saw the old owner go.
    if (Link* l = LinkOf(lobby.owner)) SendTo(*l, lan::EncodeStateRequest({lobby.id}));
    link_attempted.clear();
    EnsureLinks();
  }

  // ------------------------------------------------------------ search

  // An answer is many times the size of a search, so a sender (or a flood
  // naming many senders) gets only a few each second.
  bool MayAnswer(const ENetAddress& from) {
    const Clock::time_point now = Clock::now();
    if (now - answer_window >= kAnswerWindow) {
      answer_window = now;
      answers_to.clear();
      answers_given = 0;
    }
    if (answers_given >= kAnswersInAll) return false;
    const std::string asker = AddressText(from);
    auto it = answers_to.find(asker);
    if (it == answers_to.end()) {
      if (answers_to.size() >= kMaxAskers) return false;
      it = answers_to.emplace(asker, 0).first;
    }
    if (it->second >= kAnswersPerSender) return false;
    ++it->second;
    ++answers_given;
    return true;
  }

  // True when the datagram was a search's (taken here, whatever it held).
  bool OnDatagram() {
    const void* data = host->receivedData;
    const std::size_t size = host->receivedDataLength;
    if (!lan::IsSearchDatagram(data, size)) return false;
    const ENetAddress from = host->receivedAddress;
    lan::DatagramKind kind;
    if (!lan::PeekDatagramKind(data, size, &kind)) {
      drops.Drop(HostText(from), "a search datagram of no known kind");
      return true;
    }
    if (kind == lan::DatagramKind::Query) {
      lan::Query q;
      if (!lan::DecodeQuery(data, size, &q)) {
        drops.Drop(HostText(from), "a malformed search");
        return true;
      }
      // A question about one lobby is answered whenever this side owns it;
      // a search only while the lobby is public, joinable and not full.
      const bool about_lobby = q.lobby != 0;
      if (q.app_id != kApplicationId || !IsOwner()) return true;
      if (about_lobby ? q.lobby != lobby.id
                      : lobby.type != LobbyType::Public || !lobby.joinable ||
                            static_cast<int>(lobby.members.size()) >= lobby.max_members)
        return true;
      if (!MayAnswer(from)) {
        drops.Drop(HostText(from), "a search past the answers given per second");
        return true;
      }
      lan::Answer a;
      a.app_id = kApplicationId;
      a.nonce = q.nonce;
      a.lobby = lobby.id;
      a.port = host->address.port;
      a.owner = self;
      a.takeovers = lobby.takeovers;
      a.members = static_cast<std::uint8_t>(lobby.members.size());
      a.max_members = static_cast<std::uint8_t>(lobby.max_members);
      if (!about_lobby) a.data = lobby.data;
      const std::vector<unsigned char> bytes = lan::EncodeAnswer(a);
      ENetBuffer buffer{const_cast<unsigned char*>(bytes.data()), bytes.size()};
      enet_socket_send(host->socket, &from, &buffer, 1);
      return true;
    }
    lan::Answer a;
    if (!lan::DecodeAnswer(data, size, &a)) {
      drops.Drop(HostText(from), "a malformed search answer");
      return true;
    }
    if (a.app_id != kApplicationId) return true;
    if (lost_owner.active && a.nonce == lost_owner.nonce && from.host == lost_owner.address.host) {
      OnLostOwnerAnswer(a);
      return true;
    }
    if (!search.running || a.nonce != search.nonce) return true;
    Found found;
    found.address.host = from.host;
    found.address.port = a.port;
    found.owner = a.owner;
    found.takeovers = a.takeovers;
    found.members = a.members;
    found.max_members = a.max_members;
    found.data = std::move(a.data);
    for (auto& [id, seen] : search.answers) {
      if (id != a.lobby) continue;
      // The same host reached twice, or two owners of one lobby (a cut
      // split it): the search shows the one whose claim holds.
      if (ClaimPrecedes(found.takeovers, found.owner, seen.takeovers, seen.owner)) seen = std::move(found);
      return true;
    }
    search.answers.emplace_back(a.lobby, std::move(found));
    return true;
  }

  // The lost owner's port says it owns our lobby still: when its claim
  // holds, our copy goes (its members are told they are out of it) and the
  // game sees the lobby lost, as after a kick.
  void OnLostOwnerAnswer(const lan::Answer& a) {
    if (!IsOwner() || a.lobby != lobby.id || a.owner == self) return;
    if (!ClaimPrecedes(a.takeovers, a.owner, lobby.takeovers, self)) {
      lost_owner.active = false;
      return;
    }
    LOG_INFO(kTag, "LAN: lobby %016" PRIx64 " is still held by %016" PRIx64 "; this copy of it closes", lobby.id,
             a.owner);
    for (Link* l : MemberLinks()) {
      lan::Members alone = MembersFor(l);
      std::erase_if(alone.members, [&](const lan::MemberEntry& e) { return e.user != self; });
      SendTo(*l, lan::EncodeMembers(alone));
    }
    LeaveLocally();
  }

  void ProbeLostOwner(Clock::time_point now) {
    if (!lost_owner.active) return;
    if (!IsOwner()) {
      lost_owner.active = false;
      return;
    }
    if (now < lost_owner.next) return;
    lost_owner.next = now + kLostOwnerProbe;
    const std::vector<unsigned char> bytes = lan::EncodeQuery({kApplicationId, lost_owner.nonce, lobby.id});
    ENetBuffer buffer{const_cast<unsigned char*>(bytes.data()), bytes.size()};
    enet_socket_send(host->socket, &lost_owner.address, &buffer, 1);
  }

  // The owner puts a member out: it is told so and cut, the others see it
  // gone from the list, and it may not join again for a while.
  bool Kick(LobbyId id, UserId user) {
    if (!IsOwner() || id != lobby.id || user == self || !FindMember(user)) return false;
    std::erase_if(lobby.members, [&](const Member& m) { return m.user == user; });
    kicked[user] = Clock::now() + kKickedTime;
    members_dirty = true;
    for (Link& l : links) {
      if (l.closing || l.user != user || &l == joining.link) continue;
      if (l.accepted) SendTo(l, lan::EncodeMembers(MembersFor(&l)));
      CloseLink(l);
    }
    LOG_INFO(kTag, "LAN: %016" PRIx64 " put out of lobby %016" PRIx64, user, lobby.id);
    return true;
  }

  void SendQueries() {
    const lan::Query q{kApplicationId, search.nonce, 0};
    const std::vector<unsigned char> bytes = lan::EncodeQuery(q);
    ENetBuffer buffer{const_cast<unsigned char*>(bytes.data()), bytes.size()};
    // A network without a broadcast route refuses some of these; the rest still go.
    for (const ENetAddress& target : search_targets) enet_socket_send(host->socket, &target, &buffer, 1);
  }

  void FinishSearch() {
    results.clear();
    for (auto& [id, found] : search.answers) {
      bool pass = true;
      for (const LobbyFilter& f : search.filters) pass = pass && LobbyDataPasses(found.data, f);
      known[id] = found;
      if (pass && static_cast<int>(results.size()) < kMaxLobbyResults) results.push_back(id);
    }
    const LobbyMatchList answer{static_cast<int>(results.size())};
    service.QueueResult(kLobbyMatchListId, search.handle, &answer, sizeof answer);
    search = Search{};
  }

  // ------------------------------------------------------------ pump

  void Maintain() {
    const Clock::time_point now = Clock::now();
    for (Link& l : links) {
      if (l.closing) continue;
      if (!l.greeted && now - l.since > (l.outgoing ? kAnswerTime : kGreetingTime)) {
        Drop(&l, "a connection that never said who it is");
        CutLink(l);
      } else if (l.greeted && !l.accepted && &l != joining.link && now - l.since > kConfirmTime) {
        Drop(&l, "a member link the lobby never confirmed");
        CloseLink(l);
      }
    }
    if (joining.lobby != 0 && now > joining.deadline) {
      LOG_WARN(kTag, "LAN: joining lobby %016" PRIx64 " timed out", joining.lobby);
      if (joining.link) CloseLink(*joining.link);
      AnswerJoin(kLobbyEnterError);
      ResetLobby();
    }
    if (search.running && now >= search.deadline) FinishSearch();
    ProbeLostOwner(now);
    drops.Flush(now);
    for (auto it = links.begin(); it != links.end();) {
      if (it->gone) {
        if (joining.link == &*it) joining.link = nullptr;
        it = links.erase(it);
      } else {
        ++it;
      }
    }
  }

  // Before a new connection is taken: when as many as may be are still
  // silent, the one silent longest goes.
  void CutOldestSilent() {
    std::size_t silent = 0;
    Link* oldest = nullptr;
    for (Link& l : links) {
      if (l.outgoing || l.closing || l.greeted) continue;
      ++silent;
      if (!oldest || l.since < oldest->since) oldest = &l;
    }
    if (oldest && silent >= kMaxSilentConnections) {
      Drop(oldest, "a silent connection past the few taken at once");
      CutLink(*oldest);
    }
  }

  void ServiceHost(int timeout_ms);
};

namespace {

// The backend whose port is being serviced (first thread only): ENet's
// datagram hook has no room for a pointer of ours.
LanBackend::Impl* g_servicing = nullptr;

int ENET_CALLBACK InterceptDatagram(ENetHost* host, ENetEvent*) {
  return g_servicing && g_servicing->host == host && g_servicing->OnDatagram() ? 1 : 0;
}

}  // namespace

void LanBackend::Impl::ServiceHost(int timeout_ms) {
  if (!host) return;
  g_servicing = this;
  ENetEvent event;
  while (enet_host_service(host, &event, static_cast<enet_uint32>(timeout_ms)) > 0) {
    timeout_ms = 0;
    switch (event.type) {
      case ENET_EVENT_TYPE_CONNECT: {
        Link* link = static_cast<Link*>(event.peer->data);
        if (!link) {
          CutOldestSilent();
          link = &NewLink(event.peer, false);
        }
        link->connected = true;
        link->since = Clock::now();
        // ENet drops unreliable packets on purpose when the round trip grows
        // (its throttle); on a LAN that growth is a busy machine, not a full
        // line, and the game's one-shot packets (a kick) would go missing.
        // Its throttle is kept open: unreliable packets are lost only where
        // the network loses them.
        enet_peer_throttle_configure(event.peer, ENET_PEER_PACKET_THROTTLE_INTERVAL,
                                     ENET_PEER_PACKET_THROTTLE_ACCELERATION, 0);
        if (link->outgoing) {
          SendTo(*link, lan::EncodeHello(MakeHello(link->purpose, link->lobby)));
        } else {
          SendTo(*link, lan::EncodeHello(MakeHello(lan::HelloPurpose::Identity, 0)));
        }
        break;
      }
      case ENET_EVENT_TYPE_RECEIVE: {
        Link* link = static_cast<Link*>(event.peer->data);
        if (link && !link->closing) {
          if (event.channelID == 0)
            OnControl(*link, event.packet->data, event.packet->dataLength);
          else
            OnPacket(*link, event.packet->data, event.packet->dataLength);
        }
        enet_packet_destroy(event.packet);
        break;
      }
      case ENET_EVENT_TYPE_DISCONNECT: {
        // Cleared first: a connection made again in OnDisconnect may take the same peer.
        Link* link = static_cast<Link*>(event.peer->data);
        event.peer->data = nullptr;
        if (link) OnDisconnect(link);
        break;
      }
      case ENET_EVENT_TYPE_NONE: break;
    }
  }
  g_servicing = nullptr;
}

// ---------------------------------------------------------------- LanBackend

LanBackend::LanBackend(Service& service, UserId self, std::string persona)
    : impl_(std::make_unique<Impl>(service, self, std::move(persona))) {}

LanBackend::~LanBackend() { Close(); }

bool LanBackend::Open(const LanSettings& settings) {
  Close();
  if (!g_enet_ready) {
    if (enet_initialize() != 0) {
      LOG_ERROR(kTag, "LAN: the network library did not start");
      return false;
    }
    g_enet_ready = true;
  }
  Impl& d = *impl_;
  d.settings = settings;
  enet_uint32 bind_host = ENET_HOST_ANY;
  if (!settings.bind_address.empty()) {
    ENetAddress bind{};
    if (enet_address_set_host_ip(&bind, settings.bind_address.c_str()) == 0) {
      bind_host = bind.host;
    } else {
      LOG_WARN(kTag, "LAN: bind address \"%s\" is not an IPv4 address; every interface is used",
               settings.bind_address.c_str());
    }
  }
  for (int i = 0; i < settings.port_count && !d.host; ++i) {
    ENetAddress address{};
    address.host = bind_host;
    address.port = static_cast<enet_uint16>(settings.first_port + i);
    d.host = enet_host_create(&address, kMaxConnections, kEnetChannels, 0, 0);
  }
  if (!d.host) {
    LOG_ERROR(kTag, "LAN: no free port among %u..%u", settings.first_port,
              static_cast<unsigned>(settings.first_port + settings.port_count - 1));
    return false;
  }
  // The library's defaults let a peer make it hold 32 MB for a message; none
  // of ours comes near that.
  d.host->maximumPacketSize = kMaxEnetMessageBytes;
  d.host->maximumWaitingData = kMaxEnetWaitingBytes;
  d.host->intercept = &InterceptDatagram;
  d.search_targets.clear();
  const auto add_range = [&](enet_uint32 ip) {
    for (int i = 0; i < settings.port_count; ++i) {
      ENetAddress a{};
      a.host = ip;
      a.port = static_cast<enet_uint16>(settings.first_port + i);
      d.search_targets.push_back(a);
    }
  };
  if (settings.broadcast) add_range(ENET_HOST_BROADCAST);
  for (const std::string& entry : settings.search_hosts) {
    std::string name = entry;
    int port = 0;
    const std::size_t colon = entry.rfind(':');
    if (colon != std::string::npos) {
      name = entry.substr(0, colon);
      char* end = nullptr;
      const long value = std::strtol(entry.c_str() + colon + 1, &end, 10);
      if (!end || *end != '\0' || value < 1 || value > 65535 || colon + 1 == entry.size()) {
        LOG_WARN(kTag, "LAN: search address \"%s\" has no valid port; left out", entry.c_str());
        continue;
      }
      port = static_cast<int>(value);
    }
    ENetAddress a{};
    // A name is looked up once, here, at sign-in; the pump never waits on a lookup.
    if (enet_address_set_host_ip(&a, name.c_str()) != 0 && enet_address_set_host(&a, name.c_str()) != 0) {
      LOG_WARN(kTag, "LAN: search address \"%s\" not found; left out", entry.c_str());
      continue;
    }
    if (port == 0) {
      add_range(a.host);
    } else {
      a.port = static_cast<enet_uint16>(port);
      d.search_targets.push_back(a);
    }
  }
  LOG_INFO(kTag, "LAN: port %u", d.host->address.port);
  return true;
}

void LanBackend::Close() {
  Impl& d = *impl_;
  if (!d.host) return;
  if (d.joining.lobby) d.Leave(d.joining.lobby);
  if (d.in_lobby) d.Leave(d.lobby.id);
  for (Impl::Link& l : d.links) d.CloseLink(l);
  // The hand-over and the goodbyes leave before the port closes; a peer that
  // does not answer in time is simply cut.
  const Clock::time_point until = Clock::now() + kCloseWait;
  const auto open_links = [&] {
    return std::any_of(d.links.begin(), d.links.end(), [](const Impl::Link& l) { return !l.gone; });
  };
  while (open_links() && Clock::now() < until) d.ServiceHost(10);
  for (Impl::Link& l : d.links) {
    if (l.gone) continue;
    l.peer->data = nullptr;
    enet_peer_disconnect_now(l.peer, 0);
  }
  d.links.clear();
  enet_host_flush(d.host);
  enet_host_destroy(d.host);
  d.host = nullptr;
  d.ResetLobby();
  d.joining = Impl::Joining{};
  d.search = Impl::Search{};
  d.known.clear();
  d.results.clear();
}

void LanBackend::Pump() {
  Impl& d = *impl_;
  if (!d.host) return;
  d.FlushState();
  d.ServiceHost(0);
  d.Maintain();
  d.FlushState();
  enet_host_flush(d.host);
}

std::uint16_t LanBackend::port() const { return impl_->host ? impl_->host->address.port : 0; }

void LanBackend::CreateLobby(CallHandle handle, LobbyType type, int max_members) {
  Impl& d = *impl_;
  LobbyCreated answer{kResultFail, 0};
  if (d.host && max_members >= 1 && max_members <= kMaxLobbyMembers) {
    if (d.joining.lobby) d.Leave(d.joining.lobby);
    if (d.in_lobby) d.Leave(d.lobby.id);
    d.ResetLobby();
    LobbyId id = 0;
    while (id == 0) id = d.random();
    d.lobby.id = id;
    d.lobby.type = type;
    d.lobby.max_members = max_members;
    d.lobby.owner = d.self;
    d.lobby.members.push_back({d.self, 0, d.host->address.port, d.persona});
    d.in_lobby = true;
    answer = {kResultOk, id};
    LOG_INFO(kTag, "LAN: created lobby %016" PRIx64 " on port %u", id, d.host->address.port);
  }
  d.service.QueueResult(kLobbyCreatedId, handle, &answer, sizeof answer);
}

void LanBackend::JoinLobby(CallHandle handle, LobbyId id) {
  Impl& d = *impl_;
  if (d.in_lobby && d.lobby.id == id) {
    const LobbyEnter answer{id, kLobbyEnterSuccess};
    d.service.QueueResult(kLobbyEnterId, handle, &answer, sizeof answer);
    return;
  }
  const auto found = d.known.find(id);
  if (!d.host || found == d.known.end()) {
    const LobbyEnter answer{id, kLobbyEnterDoesNotExist};
    d.service.QueueResult(kLobbyEnterId, handle, &answer, sizeof answer);
    return;
  }
  if (d.joining.lobby) d.Leave(d.joining.lobby);
  if (d.in_lobby) d.Leave(d.lobby.id);
  ENetPeer* peer = enet_host_connect(d.host, &found->second.address, kEnetChannels, 0);
  if (!peer) {
    LOG_WARN(kTag, "LAN: no connection free to join lobby %016" PRIx64, id);
    const LobbyEnter answer{id, kLobbyEnterError};
    d.service.QueueResult(kLobbyEnterId, handle, &answer, sizeof answer);
    return;
  }
  Impl::Link& link = d.NewLink(peer, true);
  link.purpose = lan::HelloPurpose::Join;
  link.expected = found->second.owner;
  link.lobby = id;
  d.joining.lobby = id;
  d.joining.handle = handle;
  d.joining.link = &link;
  d.joining.deadline = Clock::now() + kJoinTime;
}

void LanBackend::LeaveLobby(LobbyId lobby) { impl_->Leave(lobby); }

void LanBackend::RequestLobbyList(CallHandle handle, std::vector<LobbyFilter> filters) {
  Impl& d = *impl_;
  // A search still running ends now with what it found.
  if (d.search.running) d.FinishSearch();
  d.search.running = true;
  d.search.handle = handle;
  d.search.nonce = static_cast<std::uint32_t>(d.random());
  d.search.deadline = Clock::now() + std::chrono::milliseconds(d.settings.search_window_ms);
  d.search.filters = std::move(filters);
  if (d.host) d.SendQueries();
}

LobbyId LanBackend::GetLobbyByIndex(int index) const {
  const auto& r = impl_->results;
  return index >= 0 && static_cast<std::size_t>(index) < r.size() ? r[static_cast<std::size_t>(index)] : 0;
}

int LanBackend::GetNumLobbyMembers(LobbyId lobby) const {
  const Impl& d = *impl_;
  return d.in_lobby && d.lobby.id == lobby ? static_cast<int>(d.lobby.members.size()) : 0;
}

UserId LanBackend::GetLobbyMemberByIndex(LobbyId lobby, int index) const {
  const Impl& d = *impl_;
  if (!d.in_lobby || d.lobby.id != lobby || index < 0 || static_cast<std::size_t>(index) >= d.lobby.members.size())
    return 0;
  return d.lobby.members[static_cast<std::size_t>(index)].user;
}

UserId LanBackend::GetLobbyOwner(LobbyId lobby) const {
  const Impl& d = *impl_;
  return d.in_lobby && d.lobby.id == lobby ? d.lobby.owner : 0;
}

std::string LanBackend::GetLobbyData(LobbyId lobby, const char* key) const {
  const Impl& d = *impl_;
  if (!key) return {};
  const lan::LobbyData* data = nullptr;
  if (d.in_lobby && d.lobby.id == lobby) {
    data = &d.lobby.data;
  } else if (const auto it = d.known.find(lobby); it != d.known.end()) {
    data = &it->second.data;
  }
  if (!data) return {};
  const auto it = data->find(key);
  return it == data->end() ? std::string() : it->second;
}

bool LanBackend::SetLobbyData(LobbyId lobby, const char* key, const char* value) {
  Impl& d = *impl_;
  if (!key || !value || !d.IsOwner() || d.lobby.id != lobby) return false;
  lan::LobbyData data = d.lobby.data;
  data[key] = value;
  if (!lan::DataFits(data)) {
    LOG_WARN(kTag, "LAN: lobby data \"%s\" refused: past the size a lobby can carry, or not UTF-8", key);
    return false;
  }
  d.lobby.data = std::move(data);
  d.data_dirty = true;
  return true;
}

bool LanBackend::KickMember(LobbyId lobby, UserId user) { return impl_->host && impl_->Kick(lobby, user); }

bool LanBackend::SetLobbyJoinable(LobbyId lobby, bool joinable) {
  Impl& d = *impl_;
  if (!d.IsOwner() || d.lobby.id != lobby) return false;
  d.lobby.joinable = joinable;
  d.joinable_dirty = true;
  return true;
}

bool LanBackend::SendPacket(UserId to, const void* data, int size, SendType type, int channel) {
  Impl& d = *impl_;
  Impl::Link* link = d.host ? d.LinkOf(to) : nullptr;
  if (!link) return false;
  const std::vector<unsigned char> bytes = lan::EncodePacket(channel, data, static_cast<std::size_t>(size));
  ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), EnetFlagsOf(type));
  if (!packet) return false;
  if (enet_peer_send(link->peer, static_cast<enet_uint8>(EnetChannelOf(type)), packet) < 0) {
    enet_packet_destroy(packet);
    return false;
  }
  return true;
}

std::string LanBackend::PersonaOf(UserId user) const {
  const auto it = impl_->personas.find(user);
  return it == impl_->personas.end() ? std::string() : it->second;
}

bool LanBackend::SendRawForTest(UserId to, int enet_channel, const std::vector<unsigned char>& bytes) {
  Impl& d = *impl_;
  if (!d.host || enet_channel < 0 || enet_channel >= static_cast<int>(kEnetChannels)) return false;
  for (Impl::Link& l : d.links) {
    if (l.closing || !l.connected || (l.user != to && l.expected != to)) continue;
    d.SendTo(l, bytes, enet_channel);
    return true;
  }
  return false;
}

}  // namespace online
