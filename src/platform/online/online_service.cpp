/*
 * Runs one user's online session: achievements and leaderboards kept in a local store, lobbies,
 * and packets between peers. Start loads the profile and picks the backend; after that, lobby
 * calls and sends go to lan_ when it is set and to network_ otherwise, and the two are not set
 * together. Requests put their answers into queue_ under a fresh handle, and RunCallbacks hands
 * them to the listeners. Arriving packets enter through DeliverPacket and reach inbox_ once their
 * sender is in sessions_; until then they wait in held_. The functions at the end wrap the one
 * instance the game uses.
 */
#include "platform/online/online_service.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "base/log.h"
#include "platform/online/loopback_network.h"
#include "platform/online/online_profile.h"
#include "platform/online/online_registration.h"

namespace online {

namespace {

constexpr const char* kTag = "online";
constexpr const char* kStoreFile = "savedata/online_stats.db";
// The store a profile without one starts from, in the game's data.
constexpr const char* kDemoStoreFile = "data/online/demo_stats.db";

// A profile that has no store yet takes a copy of the data's demo store; a
// store the profile has is never touched.
void SeedStore(const std::string& folder) {
  std::error_code ec;
  const std::string store = folder + "/" + kStoreFile;
  const std::string demo = folder + "/" + kDemoStoreFile;
  // A missing demo file is not an error, so nothing is logged. The error_code overloads report
  // file system failures through ec instead of throwing.
  if (std::filesystem::exists(store, ec) || !std::filesystem::is_regular_file(demo, ec)) return;
  if (!std::filesystem::copy_file(demo, store, std::filesystem::copy_options::none, ec))
    LOG_WARN(kTag, "the demo statistics %s could not be copied: %s", demo.c_str(), ec.message().c_str());
}
// Downloads whose entries may still be read; older ones are forgotten.
constexpr std::size_t kKeptDownloads = 4;

}  // namespace

Service::Service() = default;
// Stop detaches from the network, which was handed a pointer to this object in Start.
Service::~Service() { Stop(); }

// False means the offline backend or a LAN port that did not open. The id and persona are already
// set by then, so GetUserId and GetPersonaName still answer for this user while signed out.
bool Service::Start(const std::string& folder, LoopbackNetwork* network) {
  // This must come before the profile is loaded: Stop detaches under profile_user_, which would
  // otherwise already hold the new id.
  Stop();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const OnlineProfile profile = LoadOnlineProfile(folder);
  profile_user_ = profile.user_id;
  persona_ = profile.persona;
  // Both lists are sized before the backend is chosen and start all false, so marks of an earlier
  // profile do not carry over.
  achieved_.assign(kRegisteredAchievementCount, false);
  unstored_.assign(kRegisteredAchievementCount, false);
  switch (profile.backend) {
    case BackendKind::Offline: LOG_INFO(kTag, "offline backend: signed out"); return false;
    case BackendKind::Lan: {
      // A copy is changed, so what the setters put into lan_settings_ is kept for later starts,
      // while the hosts and bind address come from the profile each time.
      LanSettings settings = lan_settings_;
      settings.search_hosts = SplitSearchHosts(profile.lan_search_hosts);
      settings.bind_address = profile.lan_bind;
      lan_ = std::make_unique<LanBackend>(*this, profile_user_, persona_);
      if (!lan_->Open(settings)) {
        // Lobby calls test lan_ before signed_in_, so leaving it set would send them to a backend
        // that is not open.
        lan_.reset();
        LOG_WARN(kTag, "the LAN backend could not open a port: signed out");
        return false;
      }
      break;
    }
    case BackendKind::Loopback: break;
  }
  std::filesystem::create_directories(folder + "/savedata", ec);
  // This needs the savedata folder made above and has to precede Open, because a store file that
  // already exists stops the copy.
  SeedStore(folder);
  // An unavailable store is logged by the store; the user still signs in.
  store_.Open(folder + "/" + kStoreFile);
  signed_in_ = true;
  if (!lan_) {
    network_ = network ? network : &DefaultLoopbackNetwork();
    network_->Attach(this, profile_user_);
  }
  LOG_INFO(kTag, "signed in (%s) as %016llx", lan_ ? "LAN" : "loopback",
           static_cast<unsigned long long>(profile_user_));
  return true;
}

// Start runs this even on a new object, so each step must cope with nothing being open.
// next_handle_ is not reset, so a call result registered before a restart is not matched by a new
// request's handle.
void Service::Stop() {
  if (lan_) lan_->Close();
  lan_.reset();
  if (network_) network_->Detach(profile_user_);
  network_ = nullptr;
  filters_.clear();
  search_results_.clear();
  sessions_.clear();
  held_.clear();
  for (PacketQueue& channel : inbox_) channel = PacketQueue{};
  signed_in_ = false;
  stats_received_ = false;
  queue_.clear();
  downloads_.clear();
  store_.Close();
}

void Service::SetLanPorts(std::uint16_t first_port, int port_count) {
  lan_settings_.first_port = first_port;
  lan_settings_.port_count = port_count;
}

void Service::RunCallbacks() {
  // Pumping comes before queue_ is taken, so whatever it queues goes out in this same pass.
  if (lan_) lan_->Pump();
  drops_.Flush();
  // What a handler queues is delivered on the next pass.
  std::vector<Pending> due;
  due.swap(queue_);
  for (Pending& p : due) {
    if (p.handle == 0) {
      // The listeners are copied first because a handler may add or remove callbacks, which would
      // disturb a loop over callbacks_. The data pointer refers to bytes held by this pass, so a
      // listener must copy what it wants to keep.
      std::vector<CallbackFn> listeners;
      for (auto& [token, entry] : callbacks_)
        if (entry.first == p.id) listeners.push_back(entry.second);
      for (CallbackFn& fn : listeners) fn(p.data.data());
      continue;
    }
    auto it = call_results_.find(p.handle);
    // A result without a listener is discarded, so a caller has to register its handle before the
    // pass that delivers it. A differing id also discards the result but leaves the registration
    // in place.
    if (it == call_results_.end() || it->second.id != p.id) continue;
    // The function is moved out because erasing the registration destroys the place it was stored
    // in.
    CallResultFn fn = std::move(it->second.fn);
    call_results_.erase(it);
    fn(p.data.data(), p.io_failure);
  }
}

// Live sources come before the store: the user's own name, then the LAN backend or the loopback
// peer, and last the name the store knows for that id.
std::string Service::GetPersonaName(UserId user) {
  if (user == profile_user_) return persona_;
  if (lan_) {
    std::string name = lan_->PersonaOf(user);
    if (!name.empty()) return name;
  }
  if (network_)
    if (Service* peer = network_->ServiceOf(user)) return peer->persona_;
  return store_.IsOpen() ? store_.PersonaOf(user) : std::string();
}

std::uint32_t Service::GetAppId() const { return kApplicationId; }

// Tokens count upwards and callbacks_ is ordered by token, so listeners of one id run in the order
// they were added.
int Service::AddCallback(int id, CallbackFn fn) {
  const int token = next_token_++;
  callbacks_[token] = {id, std::move(fn)};
  return token;
}

void Service::RemoveCallback(int token) { callbacks_.erase(token); }

void Service::RegisterCallResult(CallHandle handle, int id, CallResultFn fn) {
  // Zero marks a queued callback that goes to every listener of its id, so it cannot name a single
  // call. Registering a nonzero handle twice replaces the earlier function.
  if (handle == 0) return;
  call_results_[handle] = {id, std::move(fn)};
}

void Service::UnregisterCallResult(CallHandle handle) { call_results_.erase(handle); }

// The bytes are copied, so the caller's struct may be a local. It must be plain data: a member
// that owns memory would be destroyed before delivery and leave a dangling pointer in the copy.
void Service::QueueResult(int id, CallHandle handle, const void* data, std::size_t size, bool io_failure) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  queue_.push_back({id, handle, std::vector<unsigned char>(bytes, bytes + size), io_failure});
}

bool Service::RequestCurrentStats() {
  if (!signed_in_) return false;
  std::vector<std::string> names;
  for (const AchievementRegistration& a : kRegisteredAchievements) names.emplace_back(a.api_name);
  std::vector<bool> achieved;
  // A failed read leaves stats_received_ as it was and is still answered, with kResultFail. The
  // true returned below therefore says only that an answer is coming.
  const bool ok = store_.IsOpen() && store_.ReadAchieved(names, &achieved);
  if (ok) {
    // Marks not yet stored stay marked.
    for (int i = 0; i < kRegisteredAchievementCount; ++i) achieved_[i] = achieved[i] || unstored_[i];
    stats_received_ = true;
  }
  Queue(kUserStatsReceivedId, 0, UserStatsReceived{GetAppId(), ok ? kResultOk : kResultFail, profile_user_});
  return true;
}

// The count stays 0 until statistics have arrived, so a caller looping over it does nothing before
// then.
int Service::GetNumAchievements() const { return stats_received_ ? kRegisteredAchievementCount : 0; }

const char* Service::GetAchievementName(int index) const {
  if (!stats_received_ || index < 0 || index >= kRegisteredAchievementCount) return nullptr;
  return kRegisteredAchievements[index].api_name;
}

bool Service::GetAchievement(const char* api_name, bool* achieved) const {
  const int i = FindRegisteredAchievement(api_name);
  if (!stats_received_ || i < 0) return false;
  *achieved = achieved_[i];
  return true;
}

// The texts come from the fixed table, so this works before statistics are received and while
// signed out.
const char* Service::GetAchievementDisplayAttribute(const char* api_name, const char* key) const {
  const int i = FindRegisteredAchievement(api_name);
  if (i < 0 || !key) return "";
  if (std::strcmp(key, "name") == 0) return kRegisteredAchievements[i].display_name;
  if (std::strcmp(key, "desc") == 0) return kRegisteredAchievements[i].description;
  return "";
}

bool Service::SetAchievement(const char* api_name) {
  const int i = FindRegisteredAchievement(api_name);
  if (!signed_in_ || !stats_received_ || i < 0) return false;
  // Only a change from unachieved is noted for StoreStats; marking an achievement again causes no
  // further write.
  if (!achieved_[i]) unstored_[i] = true;
  achieved_[i] = true;
  return true;
}

bool Service::StoreStats() {
  if (!signed_in_ || !stats_received_) return false;
  std::vector<std::string> names;
  for (int i = 0; i < kRegisteredAchievementCount; ++i)
    if (unstored_[i]) names.emplace_back(kRegisteredAchievements[i].api_name);
  // With nothing new to write, the store is not touched and the answer is a success. After a
  // failed write the marks stay in unstored_, so the next StoreStats tries them again.
  const bool ok = names.empty() || store_.WriteAchieved(names);
  if (ok) std::fill(unstored_.begin(), unstored_.end(), false);
  Queue(kUserStatsStoredId, 0, UserStatsStored{GetAppId(), ok ? kResultOk : kResultFail});
  return true;
}

CallHandle Service::FindLeaderboard(const char* name) {
  if (!signed_in_ || !name) return 0;
  const CallHandle handle = NewHandle();
  BoardHandle board = 0;
  // An unregistered name or a closed store leaves board at 0. The caller still gets a handle, and
  // the failure arrives in the result.
  if (IsRegisteredBoard(name) && store_.IsOpen()) board = static_cast<BoardHandle>(store_.FindOrCreateBoard(name));
  if (board == 0) LOG_WARN(kTag, "leaderboard \"%s\" not found", name);
  Queue(kLeaderboardFindResultId, handle, LeaderboardFindResult{board, board != 0});
  return handle;
}

CallHandle Service::UploadLeaderboardScore(BoardHandle board, UploadMethod method, int score, const int* details,
                                           int detail_count) {
  if (!signed_in_ || board == 0) return 0;
  // The store is given a full-length array: missing details stay 0 and those past
  // kLeaderboardDetailCount are cut off.
  int stored_details[kLeaderboardDetailCount] = {};
  if (details && detail_count > 0)
    std::memcpy(stored_details, details, sizeof(int) * std::min(detail_count, kLeaderboardDetailCount));
  LeaderboardScoreUploaded result{};
  result.board = board;
  result.score = score;
  const UploadOutcome outcome = store_.Upload(static_cast<std::int64_t>(board), profile_user_, persona_, score,
                                              stored_details, method, &result.global_rank_new,
                                              &result.global_rank_previous);
  // An outcome that is neither Failed nor Stored counts as a success whose score did not change.
  result.success = outcome != UploadOutcome::Failed;
  result.score_changed = outcome == UploadOutcome::Stored;
  const CallHandle handle = NewHandle();
  Queue(kLeaderboardScoreUploadedId, handle, result);
  return handle;
}

CallHandle Service::DownloadLeaderboardEntries(BoardHandle board, DownloadKind kind, int start, int end) {
  if (!signed_in_ || board == 0) return 0;
  const auto id = static_cast<std::int64_t>(board);
  Download download;
  // One handle serves twice: it identifies the call result and later names the entries for
  // GetDownloadedLeaderboardEntry.
  download.handle = NewHandle();
  bool ok = true;
  if (kind == DownloadKind::Global) {
    ok = store_.ReadRange(id, start, end, kMaxDownloadEntries, &download.entries);
  } else {
    // For kinds other than Global, start and end are offsets from the user's own rank. At rank 5,
    // -2 and 2 ask for ranks 3 to 7; at rank 2, -4 and 1 ask for -2 to 3, which is clipped to 1 to
    // 3. A user without a rank gets a successful download with no entries.
    const int rank = store_.RankOf(id, profile_user_);
    // Without an entry of the user the range holds nobody.
    if (rank > 0) {
      // The sums are made in long long because a large offset added to the rank could overflow an
      // int.
      const auto first = static_cast<long long>(rank) + start, last = static_cast<long long>(rank) + end;
      if (last >= 1 && first <= last)
        ok = store_.ReadRange(id, static_cast<int>(std::max(first, 1LL)),
                              static_cast<int>(std::min<long long>(last, 0x7FFFFFFF)), kMaxDownloadEntries,
                              &download.entries);
    }
  }
  const LeaderboardScoresDownloaded result{board, ok ? download.handle : 0,
                                           ok ? static_cast<int>(download.entries.size()) : 0};
  const CallHandle handle = download.handle;
  if (ok) {
    downloads_.push_back(std::move(download));
    // The fifth kept download pushes out the first, after which that handle finds nothing. Callers
    // should read their entries before starting many more downloads.
    if (downloads_.size() > kKeptDownloads) downloads_.erase(downloads_.begin());
  }
  // A failed read is delivered with io_failure set and with a zero entries handle and count.
  QueueResult(kLeaderboardScoresDownloadedId, handle, &result, sizeof result, !ok);
  return handle;
}

bool Service::GetDownloadedLeaderboardEntry(EntriesHandle entries, int index, LeaderboardEntry* entry, int* details,
                                            int detail_capacity) const {
  for (const Download& d : downloads_) {
    if (d.handle != entries) continue;
    if (index < 0 || static_cast<std::size_t>(index) >= d.entries.size()) return false;
    const StoredEntry& e = d.entries[static_cast<std::size_t>(index)];
    // Null details or a capacity of zero or less copies nothing, and the entry then reports 0
    // details. A capacity above kLeaderboardDetailCount is lowered to it.
    const int n = details ? std::clamp(detail_capacity, 0, kLeaderboardDetailCount) : 0;
    *entry = {e.user, e.rank, e.score, n};
    if (n > 0) std::memcpy(details, e.details, sizeof(int) * static_cast<std::size_t>(n));
    return true;
  }
  return false;
}

int Service::GetLeaderboardEntryCount(BoardHandle board) {
  if (!signed_in_ || board == 0) return 0;
  return store_.EntryCount(static_cast<std::int64_t>(board));
}

// ---------------------------------------------------------------- lobbies

CallHandle Service::CreateLobby(LobbyType type, int max_members) {
  if (!signed_in_) return 0;
  // The LAN backend takes the handle and answers under it later. The loopback network answers at
  // once, but its result is queued all the same, so the caller has time to register for it.
  if (lan_) {
    const CallHandle handle = NewHandle();
    lan_->CreateLobby(handle, type, max_members);
    return handle;
  }
  const LobbyId lobby = network_->CreateLobby(profile_user_, type, max_members);
  const CallHandle handle = NewHandle();
  Queue(kLobbyCreatedId, handle, LobbyCreated{lobby ? kResultOk : kResultFail, lobby});
  return handle;
}

CallHandle Service::JoinLobby(LobbyId lobby) {
  if (!signed_in_) return 0;
  const CallHandle handle = NewHandle();
  if (lan_) {
    lan_->JoinLobby(handle, lobby);
    return handle;
  }
  // The join happens here, before the caller sees LobbyEnter; only the report of its outcome waits
  // for RunCallbacks.
  Queue(kLobbyEnterId, handle, LobbyEnter{lobby, network_->JoinLobby(profile_user_, lobby)});
  return handle;
}

void Service::LeaveLobby(LobbyId lobby) {
  if (lan_)
    lan_->LeaveLobby(lobby);
  else if (signed_in_)
    network_->LeaveLobby(profile_user_, lobby);
}

void Service::AddRequestLobbyListStringFilter(const char* key, const char* value, LobbyComparison comparison) {
  if (key && value) filters_.push_back({LobbyFilter::Kind::String, key, value, 0, comparison});
}

void Service::AddRequestLobbyListNumericalFilter(const char* key, int value, LobbyComparison comparison) {
  if (key) filters_.push_back({LobbyFilter::Kind::Numeric, key, "", value, comparison});
}

void Service::AddRequestLobbyListDistanceFilter(LobbyDistance distance) { distance_ = distance; }

CallHandle Service::RequestLobbyList() {
  std::vector<LobbyFilter> filters;
  // Filters and distance are taken before the sign-in test, so even a refused request uses them up
  // and the next search starts clean.
  filters.swap(filters_);
  const LobbyDistance distance = distance_;
  distance_ = LobbyDistance::Default;
  if (!signed_in_) return 0;
  const CallHandle handle = NewHandle();
  if (lan_) {
    // Everyone the search reaches is near, so every distance takes them all.
    lan_->RequestLobbyList(handle, std::move(filters));
    return handle;
  }
  // These results replace the previous search's at once, so GetLobbyByIndex already shows them
  // before LobbyMatchList is delivered.
  search_results_ = network_->SearchLobbies(filters, distance);
  Queue(kLobbyMatchListId, handle, LobbyMatchList{static_cast<int>(search_results_.size())});
  return handle;
}

LobbyId Service::GetLobbyByIndex(int index) const {
  if (lan_) return lan_->GetLobbyByIndex(index);
  return index >= 0 && static_cast<std::size_t>(index) < search_results_.size()
             ? search_results_[static_cast<std::size_t>(index)]
             : 0;
}

// For the loopback path only: network_ is null while the LAN backend is in use, so callers must
// deal with lan_ first. A true result also means that FindLobby returns a lobby, which the getters
// below rely on.
bool Service::IsMember(LobbyId lobby) const {
  if (!signed_in_) return false;
  const LoopbackNetwork::Lobby* l = network_->FindLobby(lobby);
  return l && std::find(l->members.begin(), l->members.end(), profile_user_) != l->members.end();
}

int Service::GetNumLobbyMembers(LobbyId lobby) const {
  if (lan_) return lan_->GetNumLobbyMembers(lobby);
  return IsMember(lobby) ? static_cast<int>(network_->FindLobby(lobby)->members.size()) : 0;
}

UserId Service::GetLobbyMemberByIndex(LobbyId lobby, int index) const {
  if (lan_) return lan_->GetLobbyMemberByIndex(lobby, index);
  if (!IsMember(lobby) || index < 0) return 0;
  const auto& members = network_->FindLobby(lobby)->members;
  return static_cast<std::size_t>(index) < members.size() ? members[static_cast<std::size_t>(index)] : 0;
}

UserId Service::GetLobbyOwner(LobbyId lobby) const {
  if (lan_) return lan_->GetLobbyOwner(lobby);
  return IsMember(lobby) ? network_->FindLobby(lobby)->owner : 0;
}

std::string Service::GetLobbyData(LobbyId lobby, const char* key) const {
  if (lan_) return lan_->GetLobbyData(lobby, key);
  // Search results show their data to everyone; that is what filters compare.
  const LoopbackNetwork::Lobby* l = signed_in_ && key ? network_->FindLobby(lobby) : nullptr;
  if (!l) return {};
  const auto it = l->data.find(key);
  return it == l->data.end() ? std::string() : it->second;
}

bool Service::SetLobbyData(LobbyId lobby, const char* key, const char* value) {
  if (lan_) return lan_->SetLobbyData(lobby, key, value);
  // GetLobbyOwner gives 0 to a user who is not a member. The test for a zero profile_user_ keeps
  // that from passing as ownership before any profile is loaded. Once this line is passed, the
  // user is a member and FindLobby below is not null.
  if (!key || !value || GetLobbyOwner(lobby) != profile_user_ || profile_user_ == 0) return false;
  network_->FindLobby(lobby)->data[key] = value;
  return true;
}

bool Service::KickLobbyMember(LobbyId lobby, UserId user) { return lan_ && lan_->KickMember(lobby, user); }

bool Service::SetLobbyJoinable(LobbyId lobby, bool joinable) {
  if (lan_) return lan_->SetLobbyJoinable(lobby, joinable);
  if (GetLobbyOwner(lobby) != profile_user_ || profile_user_ == 0) return false;
  network_->FindLobby(lobby)->joinable = joinable;
  return true;
}

// ---------------------------------------------------------------- packets

bool Service::SendP2PPacket(UserId to, const void* data, int size, SendType type, int channel) {
  // A zero-length packet is allowed and may come with null data. The channel is checked here
  // because it indexes a fixed array on the receiving side.
  if (!signed_in_ || size < 0 || size > kMaxPacketBytes || (size > 0 && !data) || channel < 0 ||
      channel >= kPacketChannels)
    return false;
  // Sending to a peer accepts its session.
  if (std::find(sessions_.begin(), sessions_.end(), to) == sessions_.end()) AcceptP2PSessionWithUser(to);
  if (lan_) return lan_->SendPacket(to, data, size, type, channel);
  return network_->Send(profile_user_, to, data, size, type, channel);
}

// The new packet is added before the limits are applied, so the oldest ones make room for it. With
// packets of 1536 bytes the byte limit comes first: 170 take 261120 of 262144 bytes, and the 171st
// pushes one out.
void Service::Enqueue(PacketQueue& queue, Packet packet) {
  queue.bytes += packet.bytes.size();
  queue.packets.push_back(std::move(packet));
  while (queue.packets.size() > kMaxQueuedPackets || queue.bytes > kMaxQueuedBytes) {
    const Packet& oldest = queue.packets.front();
    char sender[24];
    std::snprintf(sender, sizeof sender, "%016llx", static_cast<unsigned long long>(oldest.from));
    drops_.Drop(sender, "a packet past what its receive queue holds");
    // The byte total must drop before pop_front, which destroys the packet that oldest refers to.
    queue.bytes -= oldest.bytes.size();
    queue.packets.pop_front();
  }
}

void Service::DeliverPacket(UserId from, int channel, std::vector<unsigned char> bytes) {
  if (!signed_in_ || channel < 0 || channel >= kPacketChannels) return;
  if (std::find(sessions_.begin(), sessions_.end(), from) != sessions_.end()) {
    Enqueue(inbox_[channel], {from, channel, std::move(bytes)});
    return;
  }
  auto it = held_.find(from);
  if (it == held_.end()) {
    if (held_.size() >= kMaxHeldPeers) {
      // The map is ordered by user id, not by arrival, so the longest waiting peer is found by its
      // smallest opened number.
      auto oldest = held_.begin();
      for (auto h = held_.begin(); h != held_.end(); ++h)
        if (h->second.opened < oldest->second.opened) oldest = h;
      char sender[24];
      std::snprintf(sender, sizeof sender, "%016llx", static_cast<unsigned long long>(oldest->first));
      for (std::size_t i = 0; i < oldest->second.packets.size(); ++i)
        drops_.Drop(sender, "a packet of a session waiting past the peers that may wait");
      held_.erase(oldest);
    }
    // Only a peer's first waiting packet gets here, so one SessionRequest is raised however many
    // packets follow. A peer that was pushed out and sends again raises a new one.
    it = held_.emplace(from, PacketQueue{}).first;
    it->second.opened = ++held_opened_;
    Queue(kSessionRequestId, 0, SessionRequest{from});
  }
  Enqueue(it->second, {from, channel, std::move(bytes)});
}

bool Service::AcceptP2PSessionWithUser(UserId peer) {
  if (!signed_in_ || peer == 0) return false;
  if (std::find(sessions_.begin(), sessions_.end(), peer) == sessions_.end()) sessions_.push_back(peer);
  const auto it = held_.find(peer);
  if (it != held_.end()) {
    // A held queue mixes channels in arrival order, so each packet is sorted into its own inbox
    // here and the order within a channel is kept. The inbox limits apply again and may drop older
    // packets.
    for (Packet& p : it->second.packets) Enqueue(inbox_[p.channel], std::move(p));
    held_.erase(it);
  }
  return true;
}

bool Service::IsP2PPacketAvailable(int* size, int channel) const {
  if (channel < 0 || channel >= kPacketChannels || inbox_[channel].packets.empty()) return false;
  if (size) *size = static_cast<int>(inbox_[channel].packets.front().bytes.size());
  return true;
}

// The packet leaves the queue even if the buffer is too small, and the bytes past capacity are
// lost. Call IsP2PPacketAvailable first to learn the size.
bool Service::ReadP2PPacket(void* buffer, int capacity, int* size, UserId* sender, int channel) {
  if (channel < 0 || channel >= kPacketChannels || inbox_[channel].packets.empty()) return false;
  PacketQueue& queue = inbox_[channel];
  Packet packet = std::move(queue.packets.front());
  queue.packets.pop_front();
  queue.bytes -= packet.bytes.size();
  const int n = static_cast<int>(packet.bytes.size());
  if (buffer && capacity > 0 && n > 0)
    std::memcpy(buffer, packet.bytes.data(), static_cast<std::size_t>(std::min(n, capacity)));
  if (size) *size = n;
  if (sender) *sender = packet.from;
  return true;
}

}  // namespace online

online::Service& GameOnlineService() {
  // The network is made first so that it outlives the service.
  online::DefaultLoopbackNetwork();
  static online::Service service;
  return service;
}

bool OnlineServiceInit() {
  // The result of Start is ignored on purpose: a player who is signed out can still play.
  GameOnlineService().Start(".");
  return true;
}

void OnlineServiceRunCallbacks() {
  // The network steps first, so results that this step queues in the service are delivered in the
  // same pass.
  online::DefaultLoopbackNetwork().Step();
  GameOnlineService().RunCallbacks();
}

// The object itself stays alive, so GameOnlineService can still be called afterwards and reports
// the user as signed out.
void OnlineServiceShutdown() { GameOnlineService().Stop(); }
