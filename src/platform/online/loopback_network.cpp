/*
 * Keeps the lobbies of one process and carries packets between its services, with time counted in
 * steps. Send works out the step at which a packet is due and queues it; Step advances the clock
 * and hands due packets to their receivers. A user must be attached before Send accepts packets
 * for them, and Detach takes away their lobby places and queued packets too. Nothing here locks,
 * so calls from several threads need guarding outside.
 */
#include "platform/online/loopback_network.h"

#include <algorithm>
#include <cstdlib>

#include "platform/online/online_service.h"

namespace online {

namespace {

// The lobby's value stands on the left: Less with a filter value of 10 passes a lobby that has 9.
bool Compare(long long lobby_value, long long filter_value, LobbyComparison comparison) {
  switch (comparison) {
    case LobbyComparison::EqualOrLess: return lobby_value <= filter_value;
    case LobbyComparison::Less: return lobby_value < filter_value;
    case LobbyComparison::Equal: return lobby_value == filter_value;
    case LobbyComparison::Greater: return lobby_value > filter_value;
    case LobbyComparison::EqualOrGreater: return lobby_value >= filter_value;
    case LobbyComparison::NotEqual: return lobby_value != filter_value;
  }
  return false;
}

// The whole text must be a number: for "12a" parsing stops at the "a", so the result is false.
bool ParseNumber(const std::string& text, long long* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  *value = std::strtoll(text.c_str(), &end, 10);
  return end && *end == '\0';
}

}  // namespace

bool LobbyDataPasses(const std::map<std::string, std::string>& data, const LobbyFilter& filter) {
  const auto it = data.find(filter.key);
  // A missing key counts as an empty value, so a numeric filter on it passes only for NotEqual.
  const std::string value = it == data.end() ? std::string() : it->second;
  if (filter.kind == LobbyFilter::Kind::String) {
    const int order = value.compare(filter.text);
    // The string order is reduced to its sign and compared with 0, so one Compare serves both
    // kinds: "a" against "b" gives -1, which passes Less.
    return Compare(order < 0 ? -1 : order > 0 ? 1 : 0, 0, filter.comparison);
  }
  long long number = 0;
  // A value that is not a number passes only "not equal".
  if (!ParseNumber(value, &number)) return filter.comparison == LobbyComparison::NotEqual;
  return Compare(number, filter.number, filter.comparison);
}

// LinkOf copies the conditions when it makes a link, so the old link must go for new ones to take
// effect. This also restarts its random sequence and last_due.
void LoopbackNetwork::SetLink(UserId from, UserId to, const LinkConditions& conditions) {
  configured_[{from, to}] = conditions;
  links_.erase({from, to});
}

LoopbackNetwork::Link& LoopbackNetwork::LinkOf(UserId from, UserId to) {
  auto it = links_.find({from, to});
  if (it != links_.end()) return it->second;
  Link link;
  const auto conditions = configured_.find({from, to});
  if (conditions != configured_.end()) link.conditions = conditions->second;
  // Each link draws from its own generator: the seed and the two ends fix its sequence.
  std::seed_seq seq{seed_, static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(from >> 32),
                    static_cast<std::uint32_t>(to), static_cast<std::uint32_t>(to >> 32)};
  link.random.seed(seq);
  return links_.emplace(std::make_pair(from, to), std::move(link)).first->second;
}

// The pointer is not owned, and Step calls through it, so a service must be detached before it is
// destroyed.
void LoopbackNetwork::Attach(Service* service, UserId user) { services_[user] = service; }

void LoopbackNetwork::Detach(UserId user) {
  services_.erase(user);
  // Runs backwards because LeaveLobby may erase the lobby at `i`; that shifts only entries already
  // visited.
  for (std::size_t i = lobbies_.size(); i-- > 0;) LeaveLobby(user, lobbies_[i].id);
  std::erase_if(in_flight_, [&](const InFlight& p) { return p.to == user || p.from == user; });
}

Service* LoopbackNetwork::ServiceOf(UserId user) const {
  const auto it = services_.find(user);
  return it == services_.end() ? nullptr : it->second;
}

// Returns 0 when the size is out of range. Ids count up and are not reused, so an old id cannot
// find a newer lobby.
LobbyId LoopbackNetwork::CreateLobby(UserId owner, LobbyType type, int max_members) {
  if (max_members < 1 || max_members > kMaxLobbyMembers) return 0;
  Lobby lobby;
  lobby.id = next_lobby_++;
  lobby.type = type;
  lobby.max_members = max_members;
  lobby.owner = owner;
  lobby.members.push_back(owner);
  lobbies_.push_back(std::move(lobby));
  return lobbies_.back().id;
}

// The pointer leads into the vector, so it holds only until a lobby is created or erased.
LoopbackNetwork::Lobby* LoopbackNetwork::FindLobby(LobbyId id) {
  for (Lobby& lobby : lobbies_)
    if (lobby.id == id) return &lobby;
  return nullptr;
}

int LoopbackNetwork::JoinLobby(UserId user, LobbyId id) {
  Lobby* lobby = FindLobby(id);
  if (!lobby) return kLobbyEnterDoesNotExist;
  // Tested before the joinable and full checks, so a member who joins again succeeds even when the
  // lobby is closed or full.
  if (std::find(lobby->members.begin(), lobby->members.end(), user) != lobby->members.end()) return kLobbyEnterSuccess;
  if (!lobby->joinable) return kLobbyEnterNotAllowed;
  if (static_cast<int>(lobby->members.size()) >= lobby->max_members) return kLobbyEnterFull;
  lobby->members.push_back(user);
  return kLobbyEnterSuccess;
}

void LoopbackNetwork::LeaveLobby(UserId user, LobbyId id) {
  Lobby* lobby = FindLobby(id);
  if (!lobby) return;
  std::erase(lobby->members, user);
  // The last member to leave removes the lobby, after which `lobby` must not be used.
  if (lobby->members.empty()) {
    std::erase_if(lobbies_, [&](const Lobby& l) { return l.id == id; });
    return;
  }
  // The member who joined first after the owner takes the lobby over.
  if (lobby->owner == user) lobby->owner = lobby->members.front();
}

std::vector<LobbyId> LoopbackNetwork::SearchLobbies(const std::vector<LobbyFilter>& filters,
                                                    LobbyDistance /*distance*/) const {
  // Every user of this network is in this process, as close as can be, so
  // every distance takes them all.
  std::vector<LobbyId> found;
  for (const Lobby& lobby : lobbies_) {
    if (static_cast<int>(found.size()) >= kMaxLobbyResults) break;
    if (lobby.type != LobbyType::Public || !lobby.joinable ||
        static_cast<int>(lobby.members.size()) >= lobby.max_members)
      continue;
    bool pass = true;
    for (const LobbyFilter& f : filters) pass = pass && LobbyDataPasses(lobby.data, f);
    if (pass) found.push_back(lobby.id);
  }
  return found;
}

bool LoopbackNetwork::Send(UserId from, UserId to, const void* data, int size, SendType type, int channel) {
  if (!ServiceOf(to)) return false;
  Link& link = LinkOf(from, to);
  const LinkConditions& c = link.conditions;
  const bool reliable = type == SendType::Reliable || type == SendType::ReliableWithBuffering;
  std::uniform_real_distribution<double> chance(0.0, 1.0);
  // Draw every value for every packet so the sequence does not depend on the send type.
  const double drop = chance(link.random), reorder = chance(link.random);
  const int spread = std::max(0, c.max_delay - c.min_delay);
  // With delays 2 to 5 the spread is 3, and the remainder by 4 gives 0 to 3 extra steps.
  const int delay = std::max(0, c.min_delay) + (spread ? static_cast<int>(link.random() % (spread + 1)) : 0);
  // A lost packet still returns true: the sender is not told.
  if (!reliable && drop < c.drop) return true;
  std::uint64_t due = now_ + 1 + static_cast<std::uint64_t>(delay);
  // One step more than the spread puts this packet behind any ordinary one sent on the link in the
  // same step.
  if (!reliable && reorder < c.reorder) due += 1 + static_cast<std::uint64_t>(spread);
  if (reliable) {
    // If the previous reliable packet is due at 15 and this one comes out at 12, it is raised to
    // 15, and the send order settles the tie in Step.
    due = std::max(due, link.last_due);
    link.last_due = due;
  }
  const auto* bytes = static_cast<const unsigned char*>(data);
  in_flight_.push_back({from, to, channel, std::vector<unsigned char>(bytes, bytes + size), due, sent_++});
  return true;
}

void LoopbackNetwork::Step() {
  ++now_;
  // Due packets are taken out first, so a receiver that sends during delivery can add to
  // in_flight_ without disturbing the loop; such a packet is due in the next step at the earliest.
  std::vector<InFlight> due;
  for (auto it = in_flight_.begin(); it != in_flight_.end();) {
    if (it->due <= now_) {
      due.push_back(std::move(*it));
      it = in_flight_.erase(it);
    } else {
      ++it;
    }
  }
  std::stable_sort(due.begin(), due.end(), [](const InFlight& a, const InFlight& b) {
    return a.due != b.due ? a.due < b.due : a.order < b.order;
  });
  // The receiver is looked up at delivery, since an earlier delivery in this step may have
  // detached it.
  for (InFlight& p : due)
    if (Service* receiver = ServiceOf(p.to)) receiver->DeliverPacket(p.from, p.channel, std::move(p.bytes));
}

LoopbackNetwork& DefaultLoopbackNetwork() {
  // Made on the first call and shared by all callers, so lobbies and users stay in it between
  // uses.
  static LoopbackNetwork network;
  return network;
}

}  // namespace online
