#pragma once
// The LAN backend of our online service: games on one network (or one
// machine) meet without a server. Each service opens one UDP port, the first
// free one of a small fixed range, and speaks ENet on it; the same port
// answers lobby searches (lan_wire.h has every message).
//
// The owner's game hosts its lobby: it admits joiners while the lobby is
// joinable and not full, holds the members and the lobby data, and sends each
// change reliably to every member. Members also connect to each other, at the
// addresses the owner hands out (a later member connects to the earlier
// ones), so packets go straight to their receiver. When the owner leaves, the
// member who joined first hosts.
//
// Trust: a message's sender is the connection it came on. A connection says
// who it is once (its greeting), within a short time, and only a few may be
// silent at once; a second connection claiming an id already taken is
// refused, and member links wait for the owner's list only while the lobby has
// places for them. Packets are taken only from admitted joiners, confirmed
// member links and the owner; members, lobby data and the joinable flag only
// from the connection this member joined through or the accepted link of the
// current owner. A message that fails its checks is dropped and counted per
// sender (drop_log.h keeps the log short under a flood). Messages are at most
// the protocol's largest; searches are answered only while a joinable lobby is
// open here, a few times a second per asker.
//
// One lobby has one owner. A member that loses its owner without a word
// (the owner's game died, or a cut parted them) hosts the lobby, as after a
// hand-over, but cannot tell a dead owner from one cut off: it asks the lost
// owner's port once a second whether it still owns the lobby, and when it
// does by the better claim (fewer takeovers since the lobby was made), this
// copy closes and its members leave it. A search that meets two owners of
// one lobby shows the one whose claim holds.
//
// Everything runs in Pump, on the first thread, without blocking; only Close
// waits (briefly, bounded) for the last messages to leave.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/online/online_types.h"

namespace online {

class Service;
struct LobbyFilter;

struct LanSettings {
  // The ports tried in turn; the range is small so that a search can ask all.
  std::uint16_t first_port = 47520;
  int port_count = 8;
  // Addresses asked besides the broadcast address, each "host" or "host:port"
  // (without a port: every port of the range).
  std::vector<std::string> search_hosts = {"127.0.0.1"};
  // Searches also go to the LAN's broadcast address. Tests turn it off: their
  // peers are all on 127.0.0.1, and nothing of theirs should leave the machine.
  bool broadcast = true;
  // The IPv4 address of the interface the port is opened on; empty or
  // "0.0.0.0": every interface, as play across the LAN needs.
  std::string bind_address;
  // How long a search gathers answers before it reports what it found.
  int search_window_ms = 300;
};

// "a, b c" -> {"a", "b", "c"}: the profile keeps the search hosts as one text.
std::vector<std::string> SplitSearchHosts(const std::string& text);

class LanBackend {
 public:
  LanBackend(Service& service, UserId self, std::string persona);
  ~LanBackend();
  LanBackend(const LanBackend&) = delete;
  LanBackend& operator=(const LanBackend&) = delete;

  // Opens the first free port of the range; false (logged) when none is free.
  bool Open(const LanSettings& settings);
  // Leaves the lobby (handing it over) and closes the port.
  void Close();
  // Services the port: connections, messages, searches, time-outs. Never blocks.
  void Pump();
  std::uint16_t port() const;

  void CreateLobby(CallHandle handle, LobbyType type, int max_members);
  void JoinLobby(CallHandle handle, LobbyId lobby);
  void LeaveLobby(LobbyId lobby);
  void RequestLobbyList(CallHandle handle, std::vector<LobbyFilter> filters);
  LobbyId GetLobbyByIndex(int index) const;
  int GetNumLobbyMembers(LobbyId lobby) const;
  UserId GetLobbyMemberByIndex(LobbyId lobby, int index) const;
  UserId GetLobbyOwner(LobbyId lobby) const;
  // The lobby's data for its members, or what the last search showed of it.
  std::string GetLobbyData(LobbyId lobby, const char* key) const;
  bool SetLobbyData(LobbyId lobby, const char* key, const char* value);
  bool SetLobbyJoinable(LobbyId lobby, bool joinable);
  // The owner puts a member out of its lobby: the member is told and cut, and
  // its joins are refused for a while. False when this side does not own the
  // lobby or the user is not a member.
  bool KickMember(LobbyId lobby, UserId user);
  bool SendPacket(UserId to, const void* data, int size, SendType type, int channel);
  // The name a peer greeted with; "" when unknown.
  std::string PersonaOf(UserId user) const;

  // Tests stand for a broken or hostile peer with this: the bytes go as they
  // are on ENet channel `enet_channel` of the connection to `to`.
  bool SendRawForTest(UserId to, int enet_channel, const std::vector<unsigned char>& bytes);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace online
