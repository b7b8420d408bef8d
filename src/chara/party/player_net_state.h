#pragma once
// The per-frame state through which the other members of an online quest are
// replayed: every machine simulates only its own player and sends this record
// each frame; the others' characters are puppets that copy what arrives.
#include <cstddef>
#include <cstdint>

class CCharacter;

// The 56-byte record as it travels (little-endian, fields at fixed offsets).
struct PlayerNetState {
  // The character's current action number; -1 none.
  std::int32_t action = -1;
  // Low 16 bits: the sender's action category bits; high 16: its near mask.
  std::uint32_t linkWord = 0;
  float motionFrame = 0.0f;
  float hitPoints = 0.0f;
  float specialGauge = 0.0f;
  // The sender's contribution to a link bonus.
  float chargeGauge = 0.0f;
  float position[3] = {};
  float rotation[3] = {};
  std::uint8_t reserved[4] = {};
  // Seconds of the respawn countdown on the sender's HUD while it is down.
  std::int8_t respawnSeconds = 0;
  std::int8_t down = 0;
  std::uint8_t padding[2] = {};
};
static_assert(sizeof(PlayerNetState) == 56, "the player state is 56 bytes on the wire");
static_assert(offsetof(PlayerNetState, linkWord) == 4 && offsetof(PlayerNetState, motionFrame) == 8 &&
              offsetof(PlayerNetState, hitPoints) == 12 && offsetof(PlayerNetState, specialGauge) == 16 &&
              offsetof(PlayerNetState, chargeGauge) == 20 && offsetof(PlayerNetState, position) == 24 &&
              offsetof(PlayerNetState, rotation) == 36 && offsetof(PlayerNetState, reserved) == 48 &&
              offsetof(PlayerNetState, respawnSeconds) == 52 && offsetof(PlayerNetState, down) == 53);

constexpr int kPlayerNetStateBytes = 56;
constexpr int kNetStateDownByte = 53;

void EncodePlayerNetState(const PlayerNetState& state, unsigned char* out);
PlayerNetState DecodePlayerNetState(const unsigned char* bytes);

// ---- the party's records ----

// A new quest: every received record forgotten, the local record cleared.
void PartyNetStateReset();
// Builds the local record from the local player's character with the link
// word of this frame's link resolution.
void PartySendLocalState(std::uint32_t linkWord);
// The last local record, in its wire layout (the stage's packet builder).
void PartyLoadLocalNetState(unsigned char* out);
// A received record of room member 0-3 (the stage's packet reader); other
// members are ignored.
void PartyStoreRemoteNetState(const unsigned char* record, int member);
// Member's last received record in its wire layout; false (out untouched)
// when none arrived this quest or the member is outside 0-3.
bool PartyLoadRemoteNetState(unsigned char* out, int member);
// The decoded record of a member, or null when none arrived this quest.
const PlayerNetState* PartyReceivedNetState(int member);
// The wipe test's view of a remote member: down when its last record of this
// quest says so (byte 53); no record yet counts as up.
bool PartyRemoteMemberDown(int member);
// A received record on a puppet: place, facing, hit points (clamped to 0 to
// its maximum) and special gauge (0 to 100); its motion frame corrected when
// it runs the same action, else the sent action started at the sent frame.
// Non-finite values and actions its tables do not hold change nothing.
void ReplayNetState(CCharacter* c, const PlayerNetState& record);
// Replays the received record on remote slot i's character (the slot's
// member updates run first; a member that left turns the slot off).
void PartySlotReplay(int slot);
