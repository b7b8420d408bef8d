/*
 * Runs the online lobby as a numbered state machine and shows what happens there in three message
 * windows. Requests such as creating, searching or joining only prepare data and set a state; the
 * per-frame step then starts the operation, waits for it and leaves the outcome in the error,
 * phase and room-entered fields. The player's settings are both published with a room and used to
 * judge the rooms a search finds. The lobby's event queue is shared by two windows, one for
 * messages the player must close and one for notices that close by themselves. The machine moves
 * only between the begin and the end of the lobby flow.
 */
#include "net/net_flow.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "gamedata/text_tables.h"
#include "net/lobby_data.h"
#include "net/lobby_wrapper.h"
#include "net/net_members.h"

namespace net {

namespace {

// Indexes of the room settings' ints ("01".."11").
enum RoomInt : int {
  kIntCompatibility = 0,
  kIntRankMin = 1,
  kIntRankMax = 2,
  kIntTarget = 3,
  kIntPurpose = 4,
  kIntQuest = 5,
  kIntView = 6,
  kIntPasswordMode = 7,
  kIntNameWord = 8,  // three words
};
// One bit for each of the eleven ints, 0 to 10; the last three are the name words starting at 8.
constexpr std::uint32_t kRoomSettingsMask = 0x7ff;
constexpr int kPasswordModeOpen = 1;
constexpr int kPasswordModeLocked = 2;
constexpr int kNoticeTextChars = 127;

bool InRange(int v, int lo, int hi) { return v >= lo && v <= hi; }

// Splits the shared event queue: what passes here belongs to NoticeStep, the rest to
// EventWindowStep. Both use this test, so neither takes the other's events.
bool IsNoticeEvent(const lobby_event& e) {
  return e.kind == kEventKindMessage &&
         (e.code == kNoticeMemberLeft || e.code == kNoticeMemberJoined || e.code == kEventCodeKickFailed);
}

// Appends a Shift-JIS text to `out` (at most `capacity` - 1 bytes in all),
// never ending inside a two-byte character.
void AppendCp932(char* out, int capacity, const char* text) {
  int n = static_cast<int>(std::strlen(out));
  for (const auto* p = reinterpret_cast<const unsigned char*>(text ? text : ""); *p;) {
    const bool lead = (*p >= 0x81 && *p <= 0x9F) || (*p >= 0xE0 && *p <= 0xFC);
    // A lead byte that ends the text is copied as a single byte; taking it as a pair would step
    // over the terminator.
    const int width = lead && p[1] ? 2 : 1;
    // A character that does not fit is dropped whole and ends the copy. With a capacity of 8 and 6
    // bytes used, a two-byte character would need 8 of the 7 usable bytes.
    if (n + width > capacity - 1) break;
    for (int i = 0; i < width; ++i) out[n++] = static_cast<char>(*p++);
  }
  out[n] = 0;
}

}  // namespace

// The system table wins over the help table when both have the number. The result is never null:
// an unknown number gives an empty text.
const char* GetNetText(int n) {
  if (const char* t = GameTextFind(kTextSystem, "NETWORKALL", n)) return t;
  if (const char* t = GameTextFind(kTextHelp, "NETWORKALL", n)) return t;
  return "";
}

NetFlow::NetFlow(LobbyWrapper& lobby, NetMemberTable& members, NetSignIn& sign_in, NetIconRequest& icon)
    : lobby_(lobby), members_(members), sign_in_(sign_in), icon_(icon) {
  SetDefaultRoomSettings(&settings_);
  // The check captures this object's address, so the sign-in must not call it once the flow is
  // destroyed.
  sign_in_.SetNoticeIdleCheck([this] { return IsNetNoticeIdle(); });
}

void NetFlow::Reset() {
  SetDefaultRoomSettings(&settings_);
  std::memset(join_password_, 0, sizeof join_password_);
  state_ = 0;
  phase_ = kFlowPhaseNone;
  error_ = kFlowErrorNone;
  error_pending_ = false;
  room_entered_ = false;
  // With -1 here Step leaves the state machine alone until BeginLobbyFlow sets 0.
  make_mode_ = 0;
  multiplayer_ = -1;
  room_count_ = 0;
  windows_enabled_ = false;
  message_.Reset();
  message_closable_ = false;
  event_.Reset();
  event_shown_ = false;
  notice_.Reset();
  notice_shown_ = false;
  notice_timer_ = 0.0f;
}

// ---------------------------------------------------------------- settings

void NetFlow::SetDefaultRoomSettings(RoomSettings* s) {
  *s = RoomSettings{};
  const std::uint8_t defaults[12] = {1, 3, 0, 9, 1, 1, 1, 0, 0, kPasswordModeOpen, 0, 1};
  // Overwrites the first twelve bytes of the record, so the table depends on the order and size of
  // the fields in RoomSettings; reordering them means reordering the table.
  std::memcpy(s, defaults, sizeof defaults);
}

void NetFlow::UpdateRoomSettings(const RoomSettings& settings) {
  settings_ = settings;
  ApplyRoomSettingsToLobby();
}

void NetFlow::SetJoinPassword(const char* text) {
  // Clearing first means a null text leaves an empty password and a shorter one keeps no tail of
  // the last. A text that is too long is cut to the buffer.
  std::memset(join_password_, 0, sizeof join_password_);
  if (text) std::snprintf(join_password_, sizeof join_password_, "%s", text);
}

void NetFlow::ApplyRoomSettingsToLobby() {
  lobby_settings ls;
  ls.mask = kRoomSettingsMask;
  ls.ints[kIntCompatibility] = kCompatibilityNumber;
  ls.ints[kIntRankMin] = settings_.rank_min;
  ls.ints[kIntRankMax] = settings_.rank_max;
  ls.ints[kIntTarget] = settings_.target;
  ls.ints[kIntPurpose] = settings_.purpose;
  ls.ints[kIntQuest] = settings_.quest;
  ls.ints[kIntView] = settings_.view;
  ls.ints[kIntPasswordMode] = settings_.password_mode;
  for (int i = 0; i < 3; ++i) ls.ints[kIntNameWord + i] = settings_.name_words[i];
  lobby_.set_lobby_settings(ls);
  // The record's password need not be terminated.
  char password[sizeof settings_.password + 1] = {};
  std::memcpy(password, settings_.password, sizeof settings_.password);
  lobby_.set_room_password(settings_.password_mode == kPasswordModeLocked, password);
}

// The rank range is not among these filters; AcceptSearchedRoom tests it, along with the values
// filtered here. The compatibility number is always required.
void NetFlow::SetSearchFilters() {
  lobby_.reset_search_filter();
  lobby_.set_search_filter(kIntCompatibility, kFilterEqual, kCompatibilityNumber);
  const struct {
    int key;
    int value;
  } filters[] = {{kIntPasswordMode, settings_.password_mode},
                 {kIntTarget, settings_.target},
                 {kIntPurpose, settings_.purpose},
                 {kIntQuest, settings_.quest},
                 {kIntView, settings_.view}};
  // A setting of 0 means no preference and adds no filter.
  for (const auto& f : filters)
    if (f.value != 0) lobby_.set_search_filter(f.key, kFilterEqual, f.value);
  // The callback reads the settings when it is called, not as they were when the search began.
  lobby_.set_search_accept([this](const room_record& room) { return AcceptSearchedRoom(room); });
}

bool NetFlow::AcceptSearchedRoom(const room_record& room) const {
  const int* v = room.ints;
  // Every value reaches a byte of the room list and a text lookup: a room
  // publishing anything out of range is not one of ours.
  for (int i = 0; i < 3; ++i)
    if (!InRange(v[kIntNameWord + i], RoomValueRanges::kNameWordMin, RoomValueRanges::kNameWordMax)) return false;
  // The room's lowest rank is the lower bound for its highest, so a reversed range such as 5 to 3
  // is refused too.
  if (!InRange(v[kIntRankMin], 0, RoomValueRanges::kRankMax) ||
      !InRange(v[kIntRankMax], v[kIntRankMin], RoomValueRanges::kRankMax) ||
      !InRange(v[kIntTarget], 0, RoomValueRanges::kTargetMax) ||
      !InRange(v[kIntPurpose], 0, RoomValueRanges::kPurposeMax) ||
      !InRange(v[kIntQuest], 0, RoomValueRanges::kQuestMax) || !InRange(v[kIntView], 0, RoomValueRanges::kViewMax) ||
      !InRange(v[kIntPasswordMode], kPasswordModeOpen, kPasswordModeLocked))
    return false;
  // Mode 0 takes rooms with or without a password. Otherwise the locked mode needs a room that has
  // one and the open mode a room that has none.
  if (settings_.password_mode != 0 && (settings_.password_mode == kPasswordModeLocked) != (room.has_password != 0))
    return false;
  if (v[kIntCompatibility] != kCompatibilityNumber) return false;
  // The room's range must contain the whole wanted range: a wish for 2 to 3 fits a room of 1 to 4,
  // but not one of 3 to 4, since 2 lies below it.
  if (settings_.rank_min < v[kIntRankMin] || v[kIntRankMax] < settings_.rank_max) return false;
  const struct {
    int wanted;
    int published;
  } equal[] = {{settings_.target, v[kIntTarget]},
               {settings_.purpose, v[kIntPurpose]},
               {settings_.quest, v[kIntQuest]},
               {settings_.view, v[kIntView]}};
  for (const auto& e : equal)
    if (e.wanted != 0 && e.wanted != e.published) return false;
  return true;
}

void NetFlow::BuildRoomList() {
  room_count_ = 0;
  const int count = std::min(lobby_.get_shown_room_count(), kRoomListMax);
  // Stopping at the first summary that fails keeps list index and lobby position equal. JoinRoom
  // relies on this when it passes its list index to select_room; skipping an entry instead would
  // select the wrong room.
  for (int i = 0; i < count; ++i) {
    room_summary s;
    if (!lobby_.get_room_summary(i, &s)) break;
    RoomListEntry& e = rooms_[room_count_];
    // Cleared before filling because AppendCp932 continues at the end of the text already there.
    e = RoomListEntry{};
    CopyLobbyText(e.owner_name, sizeof e.owner_name, s.owner_name);
    e.position = static_cast<std::uint8_t>(i);
    // Clamped before narrowing: a count of 300 is stored as 255, where a plain cast would give 44.
    e.member_count = static_cast<std::uint8_t>(std::clamp(s.member_count, 0, 255));
    e.closed = s.closed;
    e.has_password = s.has_password;
    // The search accepted only rooms whose values are in range.
    for (int w = 0; w < 3; ++w)
      AppendCp932(e.room_name, sizeof e.room_name, GameTextFind(kTextName, "ROOMNAME", s.ints[kIntNameWord + w]));
    e.settings.rank_min = static_cast<std::uint8_t>(s.ints[kIntRankMin]);
    e.settings.rank_max = static_cast<std::uint8_t>(s.ints[kIntRankMax]);
    e.settings.target = static_cast<std::uint8_t>(s.ints[kIntTarget]);
    e.settings.purpose = static_cast<std::uint8_t>(s.ints[kIntPurpose]);
    // Taken from the password flag rather than from the published mode number.
    e.settings.password_mode = s.has_password ? kPasswordModeLocked : kPasswordModeOpen;
    e.settings.quest = static_cast<std::uint8_t>(s.ints[kIntQuest]);
    e.settings.view = static_cast<std::uint8_t>(s.ints[kIntView]);
    ++room_count_;
  }
}

const RoomListEntry* NetFlow::GetRoomListEntry(int index) const {
  return index >= 0 && index < room_count_ ? &rooms_[index] : nullptr;
}

// ---------------------------------------------------------------- requests

void NetFlow::BeginLobbyFlow() {
  lobby_.begin_lobby_mode();
  members_.ClearOwnPayload();
  error_ = kFlowErrorNone;
  error_pending_ = false;
  room_entered_ = false;
  // From here on Step drives the state machine.
  multiplayer_ = 0;
  // Signed out this posts the error event; the machine still reaches its
  // ready state, and every later operation ends by time-out.
  lobby_.begin_lobby();
  state_ = 1;
  phase_ = kFlowPhaseLobbyBegun;
}

void NetFlow::EndLobbyFlow() {
  phase_ = kFlowPhaseNone;
  state_ = 0;
  if (lobby_.in_lobby_mode()) lobby_.end_lobby_mode();
  multiplayer_ = -1;
}

// Only records the request; the next LobbyFlowStep starts the operation. The old error is cleared
// so that a caller polling for the result does not read the previous one.
void NetFlow::StartRequest(int state) {
  state_ = state;
  phase_ = kFlowPhaseRequested;
  error_ = kFlowErrorNone;
}

// Members, received data and notices of an earlier room are dropped before the request, so they
// cannot appear in the new one.
void NetFlow::CreateRoom() {
  lobby_.clear_receive_slots();
  members_.ResetMemberTable();
  members_.DiscardNotices();
  StartRequest(8);
}

void NetFlow::StartRoomSearch() {
  lobby_.clear_room_results();
  room_count_ = 0;
  icon_.Show(2);
  StartRequest(10);
}

void NetFlow::JoinRoom(int index) {
  lobby_.clear_receive_slots();
  members_.ResetMemberTable();
  members_.DiscardNotices();
  if (const RoomListEntry* room = GetRoomListEntry(index)) {
    // The chosen room's settings replace the player's own, because state 12 passes them to the
    // lobby before joining.
    settings_ = room->settings;
    // BuildRoomList keeps the room's name as text and does not fill in the word numbers, so each
    // gets 1 here.
    for (std::uint8_t& w : settings_.name_words) w = 1;
  }
  lobby_.select_room(index);
  StartRequest(12);
}

// Also the common way out of a room, through LeaveRoom. It replaces whatever state the machine was
// in with 16, which waits until the lobby is no longer active.
void NetFlow::CancelRoomSearch() {
  icon_.Show(0);
  lobby_.lobby_leave();
  state_ = 16;
}

// Marks the own member as leaving before the lobby is left and the game packets stop. The phase
// goes back to ready when state 16 has finished.
void NetFlow::LeaveRoom() {
  members_.SetPhaseLeaving();
  phase_ = kFlowPhaseRequested;
  CancelRoomSearch();
  members_.StopGamePackets();
}

// Starts no operation itself: it clears the members of an earlier room, notes that a mode was
// chosen and returns the make mode set beforehand.
int NetFlow::StartLobbyMode() {
  room_entered_ = false;
  members_.ResetMemberTable();
  lobby_.reset_member_tables();
  phase_ = kFlowPhaseModeChosen;
  return make_mode_;
}

bool NetFlow::IsNetRequestPending() const { return !lobby_.is_lobby_op_idle(); }

bool NetFlow::IsInRoom() const { return room_entered_ && lobby_.is_p2p_started() && members_.IsRunning(); }
// Not the opposite of IsInRoom: this ignores room_entered_, so it is also true before a room has
// been entered.
bool NetFlow::IsRoomLost() const { return !(lobby_.is_p2p_started() && members_.IsRunning()); }
bool NetFlow::IsLobbyGone() const { return lobby_.has_left_room() || members_.HasLostRoom(); }
void NetFlow::SetRoomJoinable(bool flag) { lobby_.set_lobby_joinable(flag); }

void NetFlow::SetNetError(int kind) {
  error_ = kind;
  // A range test on the error numbers: a new failure code must lie between these two to be
  // reported as pending.
  if (kind >= kFlowErrorCancelled && kind <= kFlowErrorNotInLobby) error_pending_ = true;
}

// ---------------------------------------------------------------- the machine

int NetFlow::WaitOperation(std::uint32_t trigger) {
  const bool done = lobby_.is_lobby_op_idle();
  const bool failed = lobby_.get_lobby_error() != kLobbyErrorNone || lobby_.is_lobby_busy();
  bool cancelled = false;
  bool timed_out = false;
  if (!done) {
    cancelled = (trigger & kButtonCancel) != 0;
    // A create or join reached after the cancel is left by the wrapper.
    if (cancelled && (state_ == 9 || state_ == 13)) lobby_.cancel_lobby();
    timed_out = sign_in_.IsNetTimedOut();
  }
  if (failed || timed_out || cancelled) {
    icon_.Hide();
    // When several causes meet in one frame, the wrapper's error is reported before the time-out,
    // and the time-out before the cancel.
    SetNetError(failed ? kFlowErrorWrapper : timed_out ? kFlowErrorTimedOut : kFlowErrorCancelled);
    state_ = 0;
    return -1;
  }
  return done ? 1 : 0;
}

// Takes at most one state's work per call. Creating a room goes 8, 9, 14, 15 and then 0; joining
// goes 12, 13, 14, 15 and then 0; searching goes 10, 11 and then 0. State 0 does nothing.
void NetFlow::LobbyFlowStep(std::uint32_t trigger) {
  if (state_ == 0) return;
  // State 1 becomes 2 and is handled in this same call.
  if (state_ == 1) {
    state_ = 2;
    error_ = kFlowErrorNone;
  }
  switch (state_) {
    case 2:
      icon_.Show(0);
      sign_in_.StartNetTimeout(kLobbyBeginTimeoutSeconds);
      state_ = 3;
      break;
    case 3:
      icon_.Hide();
      // State 17 has no case below, so the machine rests there until a request sets another state.
      state_ = 17;
      phase_ = kFlowPhaseReady;
      break;
    case 8:
      room_entered_ = false;
      lobby_.reset_member_tables();
      // The settings and the password must reach the wrapper before the room is created from them.
      ApplyRoomSettingsToLobby();
      // An error left by the last operation must not end this one at once.
      lobby_.clear_lobby_error();
      lobby_.lobby_create();
      icon_.Show(2);
      sign_in_.StartNetTimeout(kOperationTimeoutSeconds);
      state_ = 9;
      break;
    case 10:
      SetSearchFilters();
      lobby_.clear_lobby_error();
      lobby_.lobby_search();
      icon_.Show(2);
      sign_in_.StartNetTimeout(kOperationTimeoutSeconds);
      state_ = 11;
      break;
    case 12:
      room_entered_ = false;
      ApplyRoomSettingsToLobby();
      lobby_.set_entered_password(join_password_);
      lobby_.clear_lobby_error();
      lobby_.lobby_join();
      icon_.Show(2);
      sign_in_.StartNetTimeout(kOperationTimeoutSeconds);
      state_ = 13;
      break;
    case 9:
    case 13:
      // Anything but 1 needs no more work here: the wait goes on, or WaitOperation has already
      // ended the request.
      if (WaitOperation(trigger) != 1) break;
      // A finished operation does not yet prove that a lobby was entered, so this is asked
      // separately; otherwise the request ends with its own error.
      if (lobby_.is_lobby_active()) {
        error_pending_ = false;
        state_ = 14;
      } else {
        icon_.Hide();
        SetNetError(kFlowErrorNotInLobby);
        state_ = 0;
      }
      break;
    case 11:
      if (WaitOperation(trigger) != 1) break;
      state_ = 0;
      SetNetError(kFlowSucceeded);
      phase_ = kFlowPhaseSearchDone;
      // Built in the same call that announces the finished search, so the phase is not seen with
      // an old list after the call. A search that found nothing still succeeds, with a count of 0.
      BuildRoomList();
      break;
    case 14:
      icon_.Show(2);
      members_.StartGamePackets();
      lobby_.p2p_start();
      state_ = 15;
      break;
    // The time-out is still the one started in state 8 or 12: entering the lobby and connecting to
    // its members share a single time limit.
    case 15: {
      const bool failed = lobby_.get_lobby_error() != kLobbyErrorNone;
      const bool timed_out = sign_in_.IsNetTimedOut();
      const bool cancelled = (trigger & kButtonCancel) != 0;
      if (timed_out || cancelled || failed) {
        // The lobby has already been entered here, so giving up has to leave it and empty both
        // member tables. The state becomes 0 without passing through 16.
        lobby_.lobby_leave();
        lobby_.reset_member_tables();
        members_.ResetMemberTable();
        icon_.Hide();
        SetNetError(failed ? kFlowErrorWrapper : timed_out ? kFlowErrorTimedOut : kFlowErrorCancelled);
        state_ = 0;
      } else if (lobby_.is_p2p_started()) {
        icon_.Hide();
        room_entered_ = true;
        state_ = 0;
        SetNetError(kFlowSucceeded);
      }
      break;
    }
    case 16:
      // This wait has neither a time-out nor a cancel; it ends when the lobby is inactive.
      if (lobby_.is_lobby_active()) break;
      icon_.Hide();
      state_ = 0;
      room_entered_ = false;
      phase_ = kFlowPhaseReady;
      break;
    default: break;
  }
}

// ---------------------------------------------------------------- windows

void NetFlow::LoadWindows() {
  for (CNetMessageWindow* w : {&message_, &event_, &notice_}) {
    w->Init();
    w->LoadDefault();
  }
  notice_.SetKind(CNetMessageWindow::kNotice);
}

void NetFlow::ReleaseWindows() {
  for (CNetMessageWindow* w : {&message_, &event_, &notice_}) w->Release();
}

void NetFlow::DrawWindows() {
  message_.DrawText();
  notice_.DrawText();
  event_.DrawText();
}

void NetFlow::OpenNetWindows() {
  // Events queued while the windows were off are thrown away, so they do not pop up late.
  lobby_.clear_events();
  windows_enabled_ = true;
}

void NetFlow::CloseNetWindows() {
  windows_enabled_ = false;
  message_.Reset();
  event_.Reset();
  notice_.Reset();
  // Clearing the shown flags lets the next opening take fresh events. The event that was on show
  // is lost, since it left the queue when its window opened.
  event_shown_ = false;
  notice_shown_ = false;
}

// False while an event window is up or an event for it is still queued; notices do not count. The
// sign-in asks this through the check given to it in the constructor.
bool NetFlow::IsNetNoticeIdle() const {
  if (event_shown_) return false;
  for (const lobby_event& e : lobby_.events())
    if (!IsNoticeEvent(e)) return false;
  return true;
}

void NetFlow::ShowNetMessage(int text) {
  message_.SetGameText(GetNetText(text));
  message_closable_ = true;
  message_.Open();
}

void NetFlow::ShowNetMessageFixed(int text) {
  message_.SetGameText(GetNetText(text));
  // PostStep then ignores confirm and cancel for this message, so code has to close it.
  message_closable_ = false;
  message_.Open();
}

void NetFlow::ShowNetMessageText(const char* utf8) {
  message_.SetText(utf8);
  message_closable_ = true;
  message_.Open();
}

void NetFlow::EventWindowStep(std::uint32_t trigger) {
  if (!event_shown_) {
    const std::vector<lobby_event>& events = lobby_.events();
    int index = -1;
    // Takes the oldest event that is not a notice; notices ahead of it stay queued for NoticeStep.
    for (int i = 0; i < static_cast<int>(events.size()); ++i)
      if (!IsNoticeEvent(events[static_cast<std::size_t>(i)])) {
        index = i;
        break;
      }
    if (index < 0) return;
    const lobby_event e = events[static_cast<std::size_t>(index)];
    if (e.kind == kEventKindMessage) {
      switch (e.code) {
        case kEventCodeNotSignedIn: event_.SetGameText(GetNetText(kNetTextNotSignedIn)); break;
        case kEventCodeDataRewriteBusy: event_.SetGameText(GetNetText(kNetTextDataRewriteBusy)); break;
        case kEventCodeJoinRefused:
          event_.SetGameText(GetNetText(e.detail == 1 ? kNetTextJoinRefusedFull : kNetTextJoinRefusedClosed));
          break;
        default: event_.SetText(e.text); break;
      }
    } else if (e.kind == kEventKindError) {
      char text[32];
      // The detail is printed as unsigned hexadecimal, so -1 reads ffffffff. The text is 15
      // characters long and fits the buffer.
      std::snprintf(text, sizeof text, "Error:%08x\n", static_cast<unsigned>(e.detail));
      event_.SetText(text);
    } else {
      // An event of another kind is dropped without a window; left in the queue, it would keep
      // IsNetNoticeIdle false.
      lobby_.remove_event(index);
      return;
    }
    // Taken from the queue: the window holds it (and counts as waiting) until it has closed.
    lobby_.remove_event(index);
    event_shown_ = true;
    event_.Open();
    return;
  }
  // Reached from the call after the opening on, so the press of the opening frame cannot close the
  // window unseen. The flag falls only once the window reports itself closed, and the next event
  // waits until then.
  if (trigger & (kButtonConfirm | kButtonCancel)) event_.Close();
  event_.Tick();
  if (IsMessageWindowClosed(event_)) event_shown_ = false;
}

void NetFlow::NoticeStep(float frame_step) {
  notice_.Tick();
  if (!notice_shown_) {
    MemberNotice notice;
    const char* name = nullptr;
    const char* words = nullptr;
    int kick = -1;
    // Notices from the member table go before those in the event queue, and one is shown at a
    // time.
    if (members_.TakeNotice(&notice)) {
      name = notice.name;
      words = GetNetText(notice.code == kNoticeMemberLeft ? kNetTextMemberLeft : kNetTextMemberJoined);
    } else {
      const std::vector<lobby_event>& events = lobby_.events();
      for (int i = 0; i < static_cast<int>(events.size()); ++i)
        if (IsNoticeEvent(events[static_cast<std::size_t>(i)])) {
          kick = i;
          break;
        }
      if (kick < 0) return;
      name = events[static_cast<std::size_t>(kick)].text;
      words = GetNetText(kNetTextKickFailed);
    }
    notice_.SetNameAndGameText(name, words, kNoticeTextChars);
    // The name comes from the queued event's text, so the event is removed only after the window
    // has been given it.
    if (kick >= 0) lobby_.remove_event(kick);
    notice_.Open();
    notice_shown_ = true;
    notice_timer_ = 0.0f;
    return;
  }
  // Counts frame steps rather than calls: with a step of 2.0 the notice closes after about half as
  // many calls as with 1.0.
  notice_timer_ += frame_step;
  if (notice_timer_ > kNoticeFrames) notice_.Close();
  if (IsMessageWindowClosed(notice_)) notice_shown_ = false;
}

// ---------------------------------------------------------------- per frame

void NetFlow::Step(std::uint32_t trigger) {
  // The window comes first, so an event posted by the lobby step below is seen by the next Step at
  // the earliest.
  if (windows_enabled_) EventWindowStep(trigger);
  if (multiplayer_ == 0) LobbyFlowStep(trigger);
}

void NetFlow::PostStep(std::uint32_t trigger, float frame_step) {
  if (message_closable_ && (trigger & (kButtonConfirm | kButtonCancel))) message_.Close();
  // The message window ticks even while the event and notice windows are switched off.
  message_.Tick();
  if (windows_enabled_) NoticeStep(frame_step);
}

}  // namespace net
