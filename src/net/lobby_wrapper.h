#pragma once
// The game's rooms over the online service's lobbies: one LobbyWrapper is one
// user's lobby state (tests hold several users in one process; the game one,
// through GameLobbyWrapper).
//
// Lobbies and lobby data: create, search, join and leave are requests; each
// starts the one lobby operation, which pre_update carries to its end over
// later frames while the game polls (is_lobby_op_idle, get_lobby_error).
//
// Membership: inside a lobby every member holds a slot 1..4, which decides its
// place in the game's member table. The lobby owner is the authority: it sends
// the slot assignment to the others (the host member map), rewrites the lobby
// data when ownership changes, and removes members that fall silent. Maps and
// leave packets are obeyed only from the owner.
//
// Packets: each frame every member sends the game's packet of the frame to the
// others, unreliable on channel 0, and reads theirs into one receive slot per
// member; kinds are told apart by length (1 leave, 256 host member map, else a
// game packet). The own packet reaches the loop-back slot one step after it
// was sent, when the peers read it. Packets dropped (a leave or map not from
// the owner, one too short or too long) are counted per sender and logged at
// most once a second per sender.
//
// Everything runs on the first thread: pre_update, after the service pumped.
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "net/lobby_data.h"
#include "net/online_wrapper.h"
#include "platform/online/drop_log.h"
#include "platform/online/online_types.h"

namespace online {
class Service;
}

namespace net {

constexpr int kRoomMembers = 4;
constexpr int kPeerCount = kRoomMembers - 1;
constexpr int kLobbyRecords = kRoomMembers + 4;
constexpr int kLoopbackSlot = kRoomMembers - 1;  // the local player's receive index
constexpr int kPacketBufferBytes = 1536;
constexpr int kShownRoomsMax = 6;
constexpr int kMaxFoundRooms = 50;
constexpr int kIgnoreEntries = 32;
constexpr int kFurtherOps = 8;
constexpr int kMaxPolledMembers = 32;
constexpr int kSilentFrames = 3600;          // a peer silent longer is dropped
constexpr int kKickFrames = 1801;            // a kick not obeyed by then is given up
constexpr int kMapBroadcastFrames = 300;     // the owner repeats its map after this many
constexpr int kOwnerNameCheckFrames = 3600;  // the owner's "hn" is compared again after this many
constexpr int kKickNameBytes = 17;           // 16 characters and the terminator

// The wrapper's error codes.
enum LobbyError : int {
  kLobbyErrorNone = 0,
  kLobbyErrorWrongPassword = 1,
  kLobbyErrorRoomClosed = 3,
  kLobbyErrorJoinFailed = 4,
  kLobbyErrorBusy = 5,
};

enum LobbyOpType : int {
  kOpIdle = 0,
  kOpSearch = 2,
  kOpCreate = 3,
  kOpJoin = 4,
  kOpLeave = 5,
  kOpKick = 6,
  kOpDataRewrite = 7,
};

struct lobby_op {
  int type = kOpIdle;
  int work[3] = {};
  std::uint64_t user_id = 0;
};

// What the lobby layer reports to the net-play flow, which words it (kind 3 messages).
struct lobby_event {
  int kind = 0;
  int code = 0;
  int detail = 0;
  char text[kKickNameBytes] = {};
};
enum : int {
  kEventKindError = 2,
  kEventKindMessage = 3,
  kEventCodeNotSignedOn = 3,  // an error event: lobby mode begun signed out
  kEventCodeDataRewriteBusy = 8,
  kEventCodeJoinRefused = 9,
  kEventCodeKickFailed = 18,
};

struct search_filter {
  int kinds[kRoomInts] = {};  // 1: equal
  int values[kRoomInts] = {};
  std::uint32_t mask = 0;
};
constexpr int kFilterEqual = 1;

struct member_record {
  char name[kPersonaBytes] = {};
  std::uint64_t user_id = 0;
  std::uint16_t slot = 0;           // 0 none, else 1..kRoomMembers
  std::int16_t receive_index = -2;  // -2 none, -1 no peer free, kLoopbackSlot for the local player
  std::uint16_t position = 0;
  std::uint8_t is_self = 0;
  std::uint8_t is_owner = 0;
  bool free() const { return user_id == 0 || slot == 0; }
};

struct member_info {
  char name[kPersonaBytes] = {};
  std::uint64_t user_id = 0;
  std::int16_t receive_index = -1;
  std::int16_t slot_index = -1;
  std::uint8_t present = 0;
  std::uint8_t is_self = 0;
  std::uint8_t is_owner = 0;
};

struct peer {
  std::uint64_t user_id = 0;
  int state = 0;  // kPeerInUse or 0
  std::uint16_t packets = 0;
  std::uint16_t silent_frames = 0;
  std::int16_t index = 0;
  std::uint8_t timed_out = 0;
};
constexpr int kPeerInUse = 6;

struct receive_slot {
  unsigned char bytes[kPacketBufferBytes] = {};
  int length = 0;
  // Grows by one with every packet put in the slot: a reader tells a packet
  // that arrived since its last look from the same one still lying there
  // (a member that stopped sending leaves its last packet in place).
  std::uint32_t arrivals = 0;
};

struct ignore_entry {
  std::uint64_t user_id = 0;
  int type = 0;  // kOpKick: ignored
};

class LobbyWrapper {
 public:
  LobbyWrapper(online::Service& service, OnlineWrapper& holder);
  ~LobbyWrapper();
  LobbyWrapper(const LobbyWrapper&) = delete;
  LobbyWrapper& operator=(const LobbyWrapper&) = delete;

  // Started by the net-play flow; pre_update does nothing before.
  void start() { started_ = true; }
  void stop() { started_ = false; }
  bool is_started() const { return started_; }
  // Lobby mode (and with it the packets' being enabled) follows the game's
  // multiplayer; ending it leaves any lobby.
  void begin_lobby_mode();
  void end_lobby_mode();
  bool in_lobby_mode() const { return lobby_mode_; }
  // Lobby mode for a signed-in player: the operation and its error cleared.
  // Signed out it posts an error event (kind 2, code 3) and answers false,
  // and no lobby operation will run. True at once when already begun.
  bool begin_lobby();
  bool is_lobby_begun() const { return lobby_begun_; }

  // Per frame, in this order: room table sync; in lobby mode and signed in the
  // map step, the lobby operation step and the kick slot step; when no
  // operation runs and no error is set, the automatic leave and the lobby
  // watch; then, while packets are enabled, peer maintenance and the packet step.
  void pre_update();

  // ---- lobbies and lobby data
  void set_lobby_settings(const lobby_settings& settings) { settings_ = settings; }
  void set_room_password(bool flag, const char* text);
  void reset_search_filter() { filter_.mask = 0; }
  void set_search_filter(int key, int kind, int value);
  void set_search_accept(std::function<bool(const room_record&)> accept) { accept_ = std::move(accept); }
  void set_entered_password(const char* text);
  // The shuffle of the shown rooms draws from this generator.
  void seed_shuffle(std::uint32_t seed) { shuffle_random_.seed(seed); }

  void lobby_create();
  void lobby_search();
  void lobby_join();
  void lobby_leave();
  // The net-play flow's cancel: a join in progress gives up, and a lobby
  // already entered is left by the next step.
  void cancel_lobby() { own_lobby_ = false; }
  // Chooses shown room i for the next join; -1 when there is no such room or
  // its lobby is no longer in the search result.
  int select_room(int index);
  void clear_room_results();
  int get_found_room_count() const { return found_count_; }
  int get_shown_room_count() const { return shown_count_; }
  bool get_room_summary(int index, room_summary* summary) const;
  const room_record& current_room() const { return current_room_; }
  // Owner only; making it joinable also needs a free further slot, else busy.
  void set_lobby_joinable(bool flag);

  bool is_lobby_op_idle() const { return op_.type == kOpIdle; }
  int get_lobby_error() const { return error_; }
  void clear_lobby_error() { error_ = kLobbyErrorNone; }
  bool is_lobby_busy() const { return busy_; }
  bool is_lobby_active() const { return lobby_active_; }
  bool is_own_lobby() const { return own_lobby_; }
  online::LobbyId lobby_id() const;

  // Reads a lobby's data strictly; absent or malformed values read as absent.
  room_record read_room_record(online::LobbyId lobby) const;
  // Owner only: the whole room (owner, name, password, the masked settings).
  void write_lobby_data();

  // ---- membership
  void poll_lobby_members();
  void sync_room_table();
  void map_step();
  // A received map, already known to come from the lobby owner.
  void apply_member_map(const std::uint64_t (&map)[kMemberMapEntries]);
  void kick_member(std::uint64_t user_id);
  void kick_member_by_slot(int index);
  void remove_member_by_slot(int index);
  void drop_silent_member(int peer_index);
  member_info get_member_info(int index) const;
  bool is_slot_used(int index) const;
  bool has_left_room() const { return left_room_; }
  void clear_left_room() { left_room_ = false; }
  void reset_member_tables();
  const member_record& lobby_record(int i) const { return lobby_table_[i]; }
  const member_record& room_record_at(int i) const { return room_table_[i]; }
  const std::uint64_t (&member_map() const)[kMemberMapEntries] { return member_map_; }
  bool is_ignored(std::uint64_t user_id) const;
  std::uint64_t lobby_owner() const { return owner_; }

  // ---- packets
  void peer_maintenance();
  void p2p_step();
  // The game writes the packet of the frame here (at most kPacketBufferBytes).
  receive_slot& get_send_buffer() { return send_; }
  const receive_slot& get_receive_slot(int i) const { return receive_[i]; }
  void clear_receive_slots();
  void p2p_start() { p2p_started_ = true; }
  void p2p_reset() { p2p_started_ = false; }
  bool is_p2p_started() const { return p2p_started_; }
  bool is_p2p_enabled() const { return p2p_enabled_; }
  const peer& peer_at(int i) const { return peers_[i]; }
  // One packet read from the service, by its sender and length.
  void dispatch_packet(std::uint64_t sender, const unsigned char* bytes, int length);

  // ---- reports for the net-play flow
  const std::vector<lobby_event>& events() const { return events_; }
  // Reports of the net-play flow itself (sign-in, lobby mode) join the same queue.
  void post_event(int kind, int code, int detail) { PostEvent(kind, code, detail); }
  void clear_events() { events_.clear(); }
  // Frees the event at `index` of events() (nothing when out of range).
  void remove_event(int index);

 private:
  void LobbyStep();
  void CreateStep();
  void SearchStep();
  void JoinStep();
  void KickSlotStep();
  void AutoLeaveCheck();
  void LobbyWatch();
  void ReceiveLoop();
  void Send();
  void EndOp() { op_ = lobby_op{}; }
  void ForgetLobby();
  void PostEvent(int kind, int code, int detail, const std::string& text = {});
  bool SetData(int key, const std::string& value);
  bool IsOwner() const;
  bool IsLobbyMember(std::uint64_t user_id) const;
  bool InRoomTable(std::uint64_t user_id) const;
  member_record* LobbyRecordOf(std::uint64_t user_id);
  member_record* AddLobbyMember(std::uint64_t user_id);
  int FirstFreeSlot() const;
  lobby_op* FreeFurtherOp();
  bool KickInProgress(std::uint64_t user_id) const;
  void RemoveMember(std::uint64_t user_id);
  void AddIgnored(std::uint64_t user_id);
  void RebuildMapFromLobbyTable();
  void RebuildMapFromRoomTable();
  void BroadcastMap();
  void ObeyLeavePacket();
  // Out of the lobby without our asking: forgotten, no longer active, and
  // the left-the-room flag raised for a lobby of our own.
  void LoseLobby();
  void DropPacket(std::uint64_t sender, const char* why);
  std::string PersonaName(std::uint64_t user_id) const;

  online::Service& service_;
  OnlineWrapper& holder_;
  bool started_ = false;
  bool lobby_mode_ = false;
  bool lobby_begun_ = false;

  // Lobbies.
  lobby_settings settings_;
  bool password_flag_ = false;
  char password_[kRoomPasswordBytes] = {};
  search_filter filter_;
  std::function<bool(const room_record&)> accept_;
  char entered_password_[kRoomPasswordBytes] = {};
  std::minstd_rand shuffle_random_{1};
  current_lobby current_;  // the holder writes the create or join answer here
  room_record found_[kMaxFoundRooms];
  room_record shown_[kShownRoomsMax];
  int found_count_ = 0;
  int shown_count_ = 0;
  room_record chosen_;
  bool has_chosen_ = false;
  room_record current_room_;
  lobby_op op_;
  int error_ = kLobbyErrorNone;
  bool busy_ = false;
  bool lobby_active_ = false;
  bool own_lobby_ = false;
  int active_frames_ = 0;

  // Membership.
  member_record lobby_table_[kLobbyRecords];
  member_record room_table_[kRoomMembers];
  bool slot_used_[kRoomMembers + 1] = {};  // by slot number
  std::uint64_t member_map_[kMemberMapEntries] = {};
  ignore_entry ignore_[kIgnoreEntries];
  lobby_op further_[kFurtherOps];
  std::uint64_t owner_ = 0;
  int owner_check_frames_ = 0;
  bool map_changed_ = false;
  int broadcast_frames_ = 0;
  bool lobby_data_changed_ = false;
  bool left_room_ = false;

  // Packets.
  bool p2p_enabled_ = false;
  bool p2p_started_ = false;
  peer peers_[kPeerCount];
  receive_slot receive_[kRoomMembers];
  receive_slot send_;
  receive_slot last_sent_;
  receive_slot read_;
  online::DropLog drops_{"lobby", ""};

  std::vector<lobby_event> events_;
};

// The game's lobby wrapper over the game's service; it lives to the end of the program.
LobbyWrapper& GameLobbyWrapper();

}  // namespace net
