/*
 * Keeps the player's membership of one online lobby and runs creating, searching, joining and
 * leaving as operations spread over frames. A request fills op_, and pre_update advances it step
 * by step until it is idle again. The holder is given the address of current_ and reports entry or
 * refusal through it, while error_, busy_ and events_ carry failures to the caller. Joining needs
 * a finished search and a successful select_room first. The lobby steps run only once the wrapper
 * is started, in lobby mode and signed on.
 */
#include "net/lobby_wrapper.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/log.h"
#include "platform/online/online_service.h"

namespace net {

namespace {
constexpr const char* kTag = "lobby";
constexpr int kShuffleSwaps = 10;
constexpr std::size_t kMaxEvents = 32;
// Lobbies of other builds mark themselves with this number under "no".
constexpr const char* kForeignKey = "no";
constexpr int kForeignValue = 139;
}  // namespace

// Each peer slot carries its own index, which end_lobby_mode preserves when it clears the rest.
LobbyWrapper::LobbyWrapper(online::Service& service, OnlineWrapper& holder) : service_(service), holder_(holder) {
  reset_member_tables();
  for (int i = 0; i < kPeerCount; ++i) peers_[i].index = static_cast<std::int16_t>(i);
}

// The holder may still have the address of current_, so it has to let go before this object is
// gone.
LobbyWrapper::~LobbyWrapper() { holder_.lobby_detach(); }

void LobbyWrapper::begin_lobby_mode() {
  lobby_mode_ = true;
  p2p_enabled_ = true;
}

// Calling it again after success changes nothing. Without a sign-on it posts an error event and
// leaves lobby_begun_ false, so a later call can try again.
bool LobbyWrapper::begin_lobby() {
  if (lobby_begun_) return true;
  EndOp();
  error_ = kLobbyErrorNone;
  busy_ = false;
  if (!service_.LoggedOn()) {
    PostEvent(kEventKindError, kEventCodeNotSignedOn, 0);
    return false;
  }
  lobby_begun_ = true;
  return true;
}

// The events behind the removed one move down by one, so a reader that removes while walking
// upward must not advance its index after a removal.
void LobbyWrapper::remove_event(int index) {
  if (index >= 0 && index < static_cast<int>(events_.size())) events_.erase(events_.begin() + index);
}

void LobbyWrapper::end_lobby_mode() {
  lobby_begun_ = false;
  // The service must be told before ForgetLobby, which wipes the lobby id.
  if (current_.in_lobby) service_.LeaveLobby(current_.lobby_id);
  ForgetLobby();
  EndOp();
  lobby_active_ = false;
  own_lobby_ = false;
  lobby_mode_ = false;
  p2p_enabled_ = false;
  p2p_started_ = false;
  reset_member_tables();
  for (peer& p : peers_) p = peer{0, 0, 0, 0, p.index, 0};
}

// lobby_join stores the id before entry has succeeded, so in_lobby decides whether it counts;
// until then the answer is 0.
online::LobbyId LobbyWrapper::lobby_id() const { return current_.in_lobby ? current_.lobby_id : 0; }

// Detaches first, so that the holder no longer points at the record being cleared. It does not
// leave the lobby: callers do that beforehand, while the id is still known.
void LobbyWrapper::ForgetLobby() {
  holder_.lobby_detach();
  current_ = current_lobby{};
}

void LobbyWrapper::PostEvent(int kind, int code, int detail, const std::string& text) {
  // Unread reports do not pile up without bound: the oldest go first.
  if (events_.size() >= kMaxEvents) events_.erase(events_.begin());
  lobby_event e;
  e.kind = kind;
  e.code = code;
  e.detail = detail;
  CopyLobbyText(e.text, sizeof e.text, text);
  events_.push_back(e);
}

std::string LobbyWrapper::PersonaName(std::uint64_t user_id) const { return service_.GetPersonaName(user_id); }

bool LobbyWrapper::IsOwner() const {
  // A user id of 0 is refused outright, so it cannot match an owner lookup that also yields 0.
  const online::UserId self = service_.GetUserId();
  return current_.in_lobby && self != 0 && service_.GetLobbyOwner(current_.lobby_id) == self;
}

// ---------------------------------------------------------------- per frame

void LobbyWrapper::pre_update() {
  if (!started_) return;
  sync_room_table();
  if (lobby_mode_ && service_.LoggedOn()) {
    map_step();
    LobbyStep();
    KickSlotStep();
    // A standing error holds back both checks, as does a running operation, so neither interferes
    // with a join or creation in progress.
    if (op_.type == kOpIdle && error_ == kLobbyErrorNone) {
      AutoLeaveCheck();
      LobbyWatch();
    }
  }
  // Peer upkeep stands outside the sign-on test and so continues even when the lobby steps above
  // are skipped.
  if (p2p_enabled_) {
    peer_maintenance();
    p2p_step();
  }
}

void LobbyWrapper::LobbyStep() {
  switch (op_.type) {
    case kOpSearch: SearchStep(); break;
    case kOpCreate: CreateStep(); break;
    case kOpJoin: JoinStep(); break;
    // lobby_leave has already left the lobby; this later step only drops lobby_active_ and ends
    // the operation.
    case kOpLeave:
      lobby_active_ = false;
      EndOp();
      break;
    default: break;
  }
}

void LobbyWrapper::AutoLeaveCheck() {
  // lobby_active_ without own_lobby_ means we are inside a lobby that is no longer wanted.
  if (lobby_active_ && !own_lobby_ && op_.type == kOpIdle) lobby_leave();
}

void LobbyWrapper::LobbyWatch() {
  if (!lobby_active_) {
    active_frames_ = 0;
    return;
  }
  // The first frame inside belongs to the operation that got us in.
  if (++active_frames_ < 2) return;
  poll_lobby_members();
  if (!lobby_data_changed_) return;
  if (IsOwner()) {
    map_changed_ = true;
    if (lobby_op* slot = FreeFurtherOp()) {
      slot->type = kOpDataRewrite;
      write_lobby_data();
      // Our own record follows what we wrote, so the owner's id and name
      // match from now on and the rewrite is not repeated every frame.
      current_room_ = read_room_record(current_.lobby_id);
    } else {
      PostEvent(kEventKindMessage, kEventCodeDataRewriteBusy, 5);
    }
  } else {
    // Members who are not the owner cannot write the data, so they only take over what the lobby
    // now says.
    current_room_ = read_room_record(current_.lobby_id);
  }
  lobby_data_changed_ = false;
}

// ---------------------------------------------------------------- settings

void LobbyWrapper::set_room_password(bool flag, const char* text) {
  password_flag_ = flag;
  // Zeroing first means that a false flag or null text leaves an empty password. A lobby written
  // with an empty password reads back as having none.
  std::memset(password_, 0, sizeof password_);
  if (flag && text) CopyLobbyText(password_, sizeof password_, text);
}

void LobbyWrapper::set_search_filter(int key, int kind, int value) {
  if (key < 0 || key >= kRoomInts) return;
  filter_.kinds[key] = kind;
  filter_.values[key] = value;
  // The mask tells a filter set to 0 from one never set; key 3, for example, sets bit 0x8.
  filter_.mask |= 1u << key;
}

void LobbyWrapper::set_entered_password(const char* text) {
  std::memset(entered_password_, 0, sizeof entered_password_);
  if (text) CopyLobbyText(entered_password_, sizeof entered_password_, text);
}

// ---------------------------------------------------------------- lobby data

bool LobbyWrapper::SetData(int key, const std::string& value) {
  if (!IsOwner()) return false;
  return service_.SetLobbyData(current_.lobby_id, kLobbyDataKeys[key], value.c_str());
}

// Writes only the settings whose mask bit is set, int i going under key kKeyFirstInt + i. The open
// mark is left to CreateStep, which sets it after these values, so that searches for open lobbies
// do not match one still being filled.
void LobbyWrapper::write_lobby_data() {
  if (!IsOwner()) return;
  const online::UserId self = service_.GetUserId();
  SetData(kKeyOwnerId, std::to_string(self));
  SetData(kKeyOwnerName, PersonaName(self));
  if (password_flag_) SetData(kKeyPassword, password_);
  for (int i = 0; i < kRoomInts; ++i)
    if (settings_.mask & (1u << i)) SetData(kKeyFirstInt + i, std::to_string(settings_.ints[i]));
  if (settings_.mask & kSettingsText13Bit) SetData(kKeyText13, settings_.text13);
  if (settings_.mask & kSettingsTextS1Bit) SetData(kKeyTextS1, settings_.text_s1);
}

room_record LobbyWrapper::read_room_record(online::LobbyId lobby) const {
  room_record r;
  int value = 0;
  const auto data = [&](int key) { return service_.GetLobbyData(lobby, kLobbyDataKeys[key]); };
  // A missing or unreadable open mark counts as closed here: "1" gives 0, while "0" or no value
  // gives 1.
  r.closed = ParseLobbyInt(data(kKeyOpen), &value) ? (value == 0) : 1;
  r.lobby_id = lobby;
  if (!ParseLobbyUserId(data(kKeyOwnerId), &r.owner_id)) r.owner_id = 0;
  CopyLobbyText(r.owner_name, sizeof r.owner_name, data(kKeyOwnerName));
  CopyLobbyText(r.password, sizeof r.password, data(kKeyPassword));
  r.has_password = r.password[0] != 0;
  // Unreadable numbers become 0, so an absent value and a real 0 look the same to the reader.
  for (int i = 0; i < kRoomInts; ++i)
    if (!ParseLobbyInt(data(kKeyFirstInt + i), &r.ints[i])) r.ints[i] = 0;
  CopyLobbyText(r.text13, sizeof r.text13, data(kKeyText13));
  CopyLobbyText(r.text_s1, sizeof r.text_s1, data(kKeyTextS1));
  const int members = service_.GetNumLobbyMembers(lobby);
  // Zero or fewer members is stored as -1, and larger counts are capped to fit 16 bits: 40000
  // becomes 32767.
  r.member_count = static_cast<std::int16_t>(members > 0 ? std::min(members, 0x7FFF) : -1);
  return r;
}

// ---------------------------------------------------------------- create

void LobbyWrapper::lobby_create() {
  if (op_.type != kOpIdle) {
    busy_ = true;
    return;
  }
  error_ = kLobbyErrorNone;
  reset_member_tables();
  if (current_.in_lobby) service_.LeaveLobby(current_.lobby_id);
  ForgetLobby();
  holder_.lobby_create(&current_);
  op_ = lobby_op{};
  op_.type = kOpCreate;
  own_lobby_ = true;
  busy_ = error_ != kLobbyErrorNone;
}

void LobbyWrapper::CreateStep() {
  // work[0] splits the creation in two: at 0 it waits for entry and then writes the data, at 1 it
  // waits for the open mark to read back.
  if (op_.work[0] == 0) {
    if (!current_.in_lobby) {
      // A creation the service refused is over: waiting on cannot change it.
      if (current_.result == 1) {
        LOG_WARN(kTag, "the lobby could not be created");
        error_ = kLobbyErrorJoinFailed;
        own_lobby_ = false;
        ForgetLobby();
        EndOp();
      } else if (current_.result == online::kLobbyEnterDoesNotExist || current_.result == online::kLobbyEnterFull) {
        PostEvent(kEventKindMessage, kEventCodeJoinRefused, current_.result == online::kLobbyEnterDoesNotExist ? 3 : 1);
      }
      return;
    }
    for (ignore_entry& e : ignore_) e = ignore_entry{};
    write_lobby_data();
    SetData(kKeyOpen, "1");
    op_.work[0] = 1;
    return;
  }
  const room_record record = read_room_record(current_.lobby_id);
  // The mark is written again on each step until it reads back as open; only then does the lobby
  // become active.
  if (record.closed) {
    SetData(kKeyOpen, "1");
    return;
  }
  current_room_ = record;
  lobby_active_ = true;
  EndOp();
}

// ---------------------------------------------------------------- search

void LobbyWrapper::lobby_search() {
  if (op_.type != kOpIdle) {
    busy_ = true;
    error_ = kLobbyErrorBusy;
    return;
  }
  found_count_ = 0;
  shown_count_ = 0;
  op_ = lobby_op{};
  op_.type = kOpSearch;
  // The filters must be added before holder_.lobby_search sends the request. Numbers are compared
  // as text because the lobby data is stored as text.
  service_.AddRequestLobbyListStringFilter(kLobbyDataKeys[kKeyOpen], "1", online::LobbyComparison::Equal);
  // Only equality filters are passed to the service; those of another kind are not sent.
  for (int i = 0; i < kRoomInts; ++i)
    if ((filter_.mask & (1u << i)) && filter_.kinds[i] == kFilterEqual)
      service_.AddRequestLobbyListStringFilter(
          kLobbyDataKeys[kKeyFirstInt + i], std::to_string(filter_.values[i]).c_str(), online::LobbyComparison::Equal);
  service_.AddRequestLobbyListDistanceFilter(online::LobbyDistance::Worldwide);
  service_.AddRequestLobbyListNumericalFilter(kForeignKey, kForeignValue, online::LobbyComparison::NotEqual);
  holder_.lobby_search();
  busy_ = error_ != kLobbyErrorNone;
}

void LobbyWrapper::SearchStep() {
  const lobby_search_result& result = holder_.search_result();
  if (!result.ready) return;
  // Clamping keeps the loop inside the result's id array whatever count was reported.
  const int count = std::clamp(result.count, 0, online::kMaxLobbyResults);
  for (int i = 0; i < count && found_count_ < kMaxFoundRooms; ++i) {
    const room_record record = read_room_record(result.ids[i]);
    // Without an accept_ function every room passes. A rejected room takes no place in found_.
    if (accept_ && !accept_(record)) continue;
    found_[found_count_++] = record;
  }
  shown_count_ = std::min(kShownRoomsMax, found_count_);
  int order[kMaxFoundRooms];
  for (int i = 0; i < found_count_; ++i) order[i] = i;
  if (shown_count_ > 0)
    for (int s = 0; s < kShuffleSwaps; ++s) {
      const int a = static_cast<int>(shuffle_random_() % static_cast<unsigned>(shown_count_));
      const int b = static_cast<int>(shuffle_random_() % static_cast<unsigned>(found_count_));
      std::swap(order[a], order[b]);
    }
  for (int i = 0; i < shown_count_; ++i) shown_[i] = found_[order[i]];
  EndOp();
}

// Takes an index into the shown, shuffled list but returns the position in the holder's raw
// result: shown room 0 may come back as 7. If the id is not found there, has_chosen_ stays false
// and lobby_join refuses.
int LobbyWrapper::select_room(int index) {
  has_chosen_ = false;
  if (index < 0 || index >= shown_count_) return -1;
  chosen_ = shown_[index];
  const lobby_search_result& result = holder_.search_result();
  for (int i = 0; i < std::clamp(result.count, 0, online::kMaxLobbyResults); ++i)
    if (result.ids[i] == chosen_.lobby_id) {
      has_chosen_ = true;
      return i;
    }
  return -1;
}

void LobbyWrapper::clear_room_results() {
  found_count_ = 0;
  shown_count_ = 0;
  has_chosen_ = false;
}

// A bad index or null summary returns false and writes nothing. The copy sizes come from the
// summary, so its arrays must not be larger than the record's.
bool LobbyWrapper::get_room_summary(int index, room_summary* summary) const {
  if (index < 0 || index >= shown_count_ || !summary) return false;
  const room_record& r = shown_[index];
  std::memcpy(summary->owner_name, r.owner_name, sizeof summary->owner_name);
  summary->member_count = r.member_count;
  std::memcpy(summary->ints, r.ints, sizeof summary->ints);
  summary->text13 = r.text13;
  summary->text_s1 = r.text_s1;
  summary->has_password = static_cast<std::uint8_t>(r.has_password);
  summary->closed = r.closed;
  return true;
}

// ---------------------------------------------------------------- join

void LobbyWrapper::lobby_join() {
  lobby_active_ = false;
  own_lobby_ = false;
  if (!has_chosen_) {
    error_ = kLobbyErrorJoinFailed;
    busy_ = true;
    return;
  }
  // The password is the room's plain lobby data: the joiner checks it, so a
  // wrong one never reaches the service.
  if (chosen_.has_password && std::strcmp(entered_password_, chosen_.password) != 0) {
    error_ = kLobbyErrorWrongPassword;
    busy_ = true;
    return;
  }
  if (op_.type != kOpIdle) {
    busy_ = true;
    return;
  }
  current_room_ = chosen_;
  if (current_.in_lobby) service_.LeaveLobby(current_.lobby_id);
  ForgetLobby();
  // The id is set while in_lobby is still false, because JoinStep reads the room's data through it
  // before entry is confirmed.
  current_.lobby_id = chosen_.lobby_id;
  int open = 0;
  // The mark is read afresh, since the room may have closed after the search. Unlike in JoinStep,
  // a missing mark is refused here.
  if (ParseLobbyInt(service_.GetLobbyData(chosen_.lobby_id, kLobbyDataKeys[kKeyOpen]), &open) && open == 1) {
    holder_.lobby_join(&current_, chosen_.lobby_id);
    op_ = lobby_op{};
    op_.type = kOpJoin;
    own_lobby_ = true;
  } else {
    error_ = kLobbyErrorRoomClosed;
  }
  busy_ = error_ != kLobbyErrorNone;
}

void LobbyWrapper::JoinStep() {
  if (!own_lobby_) {  // cancelled
    if (current_.in_lobby) service_.LeaveLobby(current_.lobby_id);
    ForgetLobby();
    EndOp();
    return;
  }
  int open = 0;
  // Only a lobby that says it is closed is; one whose "op" went away counts as open.
  if (ParseLobbyInt(service_.GetLobbyData(current_.lobby_id, kLobbyDataKeys[kKeyOpen]), &open) && open == 0) {
    error_ = kLobbyErrorRoomClosed;
    if (current_.in_lobby) service_.LeaveLobby(current_.lobby_id);
    own_lobby_ = false;
    ForgetLobby();
    EndOp();
    return;
  }
  if (current_.in_lobby) {
    lobby_active_ = true;
    poll_lobby_members();
    for (ignore_entry& e : ignore_) e = ignore_entry{};
    EndOp();
  } else if (current_.result > 0) {
    error_ = kLobbyErrorJoinFailed;
    own_lobby_ = false;
    ForgetLobby();
    EndOp();
  }
}

// ---------------------------------------------------------------- leave

void LobbyWrapper::lobby_leave() {
  // Drops whatever operation was running, so leaving never has to wait for a free slot.
  op_ = lobby_op{};
  if (current_.in_lobby) service_.LeaveLobby(current_.lobby_id);
  ForgetLobby();
  op_.type = kOpLeave;
  own_lobby_ = false;
}

void LobbyWrapper::set_lobby_joinable(bool flag) {
  if (!IsOwner()) return;
  // Only allowing joins depends on a free further slot; forbidding them goes through at once.
  if (flag && !FreeFurtherOp()) {
    busy_ = true;
    return;
  }
  service_.SetLobbyJoinable(current_.lobby_id, flag);
}

LobbyWrapper& GameLobbyWrapper() {
  // Fetching the holder first lets a static behind it be constructed before the wrapper and so
  // destroyed after it, which matters because the wrapper's destructor still calls the holder.
  OnlineWrapper& holder = GameOnlineWrapper();
  static LobbyWrapper wrapper(GameOnlineService(), holder);
  return wrapper;
}

}  // namespace net
