#pragma once
// Our online service. One `online::Service` is one signed-in user (tests hold
// several in one process; the game holds one, reached through the functions at
// the end). It starts with a profile folder (online_profile.h) and signs in
// through the profile's backend:
//   - loopback: signed in, everything answered inside this process;
//   - offline: signed out, every call answers "not started";
//   - lan: games on the local network meet over ENet (lan_backend.h); the
//     profile's "lan_search_hosts" are asked besides the broadcast address.
// Statistics live in the profile's "savedata/online_stats.db" (stats_store.h);
// when that store is unavailable the user stays signed in but has no
// statistics: stats requests answer failed and no board is found.
//
// Nothing is answered inside a call: results are queued and delivered by
// RunCallbacks, on the thread that pumps, in the order they were queued.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/online/drop_log.h"
#include "platform/online/lan_backend.h"
#include "platform/online/online_types.h"
#include "platform/online/stats_store.h"

namespace online {

class LoopbackNetwork;
struct LobbyFilter;

class Service {
 public:
  using CallbackFn = std::function<void(const void* data)>;
  using CallResultFn = std::function<void(const void* data, bool io_failure)>;

  Service();
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  // Starts for the profile in `folder` (made when missing). True when signed
  // in. A loopback user joins `network` (the default network when null).
  bool Start(const std::string& folder, LoopbackNetwork* network = nullptr);
  // Signs out, drops undelivered results and closes the store. Listeners stay
  // registered so their owners may outlive a restart.
  void Stop();
  // Services the LAN backend's port, then delivers every result queued
  // before this call.
  void RunCallbacks();
  // The LAN backend's ports for the next Start; the game keeps the default
  // range, tests take one of their own so that parallel runs do not meet.
  void SetLanPorts(std::uint16_t first_port, int port_count);
  // Whether LAN searches go to the broadcast address too (on by default).
  void SetLanBroadcast(bool on) { lan_settings_.broadcast = on; }
  // How long a LAN search waits for answers (the game keeps the default).
  void SetLanSearchWindow(int ms) { lan_settings_.search_window_ms = ms; }
  // The LAN backend while signed in through it, else null.
  LanBackend* lan() { return lan_.get(); }

  bool LoggedOn() const { return signed_in_; }
  UserId GetUserId() const { return profile_user_; }
  // UTF-8 name of this user or of a user known from the board; "" when unknown.
  std::string GetPersonaName(UserId user);
  std::uint32_t GetAppId() const;
  StatsStore& store() { return store_; }

  // Callbacks reach every listener of their id; the token removes one.
  int AddCallback(int id, CallbackFn fn);
  void RemoveCallback(int token);
  // A call result reaches the one listener of its handle, which is removed
  // just before its function runs. A zero handle registers nothing.
  void RegisterCallResult(CallHandle handle, int id, CallResultFn fn);
  void UnregisterCallResult(CallHandle handle);
  bool IsCallResultRegistered(CallHandle handle) const { return call_results_.count(handle) != 0; }

  // Queues a result for the next RunCallbacks: a callback when `handle` is 0.
  // The backends answer through this; tests use it to stand for another party.
  void QueueResult(int id, CallHandle handle, const void* data, std::size_t size, bool io_failure = false);

  // Statistics: the answer is UserStatsReceived (result kResultFail when the
  // store is unavailable). False when signed out.
  bool RequestCurrentStats();
  int GetNumAchievements() const;
  const char* GetAchievementName(int index) const;  // null past the table
  bool GetAchievement(const char* api_name, bool* achieved) const;
  // "name" or "desc" of an achievement; "" when unknown.
  const char* GetAchievementDisplayAttribute(const char* api_name, const char* key) const;
  // Marks it achieved for this session; StoreStats writes what was marked.
  bool SetAchievement(const char* api_name);
  // Answered by UserStatsStored. False when signed out or stats were never received.
  bool StoreStats();

  // Leaderboards. Each call answers 0 when signed out.
  CallHandle FindLeaderboard(const char* name);
  CallHandle UploadLeaderboardScore(BoardHandle board, UploadMethod method, int score, const int* details,
                                    int detail_count);
  CallHandle DownloadLeaderboardEntries(BoardHandle board, DownloadKind kind, int start, int end);
  // Entry `index` of a download; copies min(capacity, 40) detail ints.
  bool GetDownloadedLeaderboardEntry(EntriesHandle entries, int index, LeaderboardEntry* entry, int* details,
                                     int detail_capacity) const;
  int GetLeaderboardEntryCount(BoardHandle board);

  // Lobbies. Each request answers 0 when signed out. Creating makes this user
  // the owner (LobbyCreated); joining answers LobbyEnter; a search takes the
  // filters added since the last one and answers LobbyMatchList.
  CallHandle CreateLobby(LobbyType type, int max_members);
  CallHandle JoinLobby(LobbyId lobby);
  void LeaveLobby(LobbyId lobby);
  void AddRequestLobbyListStringFilter(const char* key, const char* value, LobbyComparison comparison);
  void AddRequestLobbyListNumericalFilter(const char* key, int value, LobbyComparison comparison);
  void AddRequestLobbyListDistanceFilter(LobbyDistance distance);
  CallHandle RequestLobbyList();
  LobbyId GetLobbyByIndex(int index) const;  // 0 past the last search's results
  // Members, owner and data are seen by the lobby's members only (0, 0, "").
  int GetNumLobbyMembers(LobbyId lobby) const;
  UserId GetLobbyMemberByIndex(LobbyId lobby, int index) const;
  UserId GetLobbyOwner(LobbyId lobby) const;
  std::string GetLobbyData(LobbyId lobby, const char* key) const;
  // Owner only; false otherwise.
  bool SetLobbyData(LobbyId lobby, const char* key, const char* value);
  bool SetLobbyJoinable(LobbyId lobby, bool joinable);
  // Owner only: puts a member out of the lobby where the backend can (LAN);
  // elsewhere a kick stays the game's request and this answers false.
  bool KickLobbyMember(LobbyId lobby, UserId user);

  // Packets of at most 1536 bytes. The first packet from a peer this user has
  // neither accepted nor sent to raises a SessionRequest; its packets wait
  // until AcceptP2PSessionWithUser. Each channel's queue, and what waits for
  // each peer, holds at most kMaxQueuedPackets packets and kMaxQueuedBytes
  // bytes: a channel the game does not read must not grow without end. Past
  // that the oldest packet goes (the newest tell the most), counted and logged.
  // Packets wait for at most kMaxHeldPeers peers at once; a new one past
  // that drops the packets of the peer that has waited longest.
  static constexpr std::size_t kMaxQueuedPackets = 256;
  static constexpr std::size_t kMaxQueuedBytes = 256 * 1024;
  static constexpr std::size_t kMaxHeldPeers = 2 * kMaxLobbyMembers;
  bool SendP2PPacket(UserId to, const void* data, int size, SendType type, int channel);
  bool IsP2PPacketAvailable(int* size, int channel) const;
  // Copies at most `capacity` bytes of the next packet; *size is its whole size.
  bool ReadP2PPacket(void* buffer, int capacity, int* size, UserId* sender, int channel);
  bool AcceptP2PSessionWithUser(UserId peer);
  // The network hands over a packet that arrived.
  void DeliverPacket(UserId from, int channel, std::vector<unsigned char> bytes);

 private:
  struct Pending {
    int id;
    CallHandle handle;
    std::vector<unsigned char> data;
    bool io_failure;
  };
  struct Registration {
    int id;
    CallResultFn fn;
  };
  struct Download {
    EntriesHandle handle;
    std::vector<StoredEntry> entries;
  };

  CallHandle NewHandle() { return next_handle_++; }
  template <typename T>
  void Queue(int id, CallHandle handle, const T& data) {
    QueueResult(id, handle, &data, sizeof data);
  }

  bool signed_in_ = false;
  bool stats_received_ = false;
  UserId profile_user_ = 0;
  std::string persona_;
  StatsStore store_;
  std::vector<bool> achieved_;
  std::vector<bool> unstored_;
  std::vector<Pending> queue_;
  std::map<int, std::pair<int, CallbackFn>> callbacks_;  // token -> (id, fn)
  std::map<CallHandle, Registration> call_results_;
  std::vector<Download> downloads_;
  struct Packet {
    UserId from;
    int channel;
    std::vector<unsigned char> bytes;
  };
  // Packets in arrival order with their byte total, kept within the bounds.
  struct PacketQueue {
    std::deque<Packet> packets;
    std::size_t bytes = 0;
    std::uint64_t opened = 0;  // held queues: which came first
  };
  void Enqueue(PacketQueue& queue, Packet packet);
  LoopbackNetwork* network_ = nullptr;
  std::unique_ptr<LanBackend> lan_;
  LanSettings lan_settings_;
  std::vector<LobbyFilter> filters_;
  LobbyDistance distance_ = LobbyDistance::Default;
  std::vector<LobbyId> search_results_;
  std::vector<UserId> sessions_;        // peers whose packets are taken
  std::map<UserId, PacketQueue> held_;  // unaccepted peers
  std::uint64_t held_opened_ = 0;
  PacketQueue inbox_[kPacketChannels];
  DropLog drops_{"online", ""};
  bool IsMember(LobbyId lobby) const;
  CallHandle next_handle_ = 1;
  int next_token_ = 1;
};

}  // namespace online

// The game's service (the profile is the working folder). A backend that
// cannot start leaves the player signed out; start-up goes on, so this is
// always true.
bool OnlineServiceInit();
// Steps the service and delivers its results (first thread, every main-loop pass).
void OnlineServiceRunCallbacks();
void OnlineServiceShutdown();
// The game's service object; it lives to the end of the program.
online::Service& GameOnlineService();
