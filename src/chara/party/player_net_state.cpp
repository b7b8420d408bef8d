#include "chara/party/player_net_state.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "chara/party/party.h"
#include "chara/party/party_member.h"
#include "chara/party/story_playable.h"
#include "gamedata/net_member_queries.h"
#include "graphics/model_object.h"
#include "stage/quest_state.h"

static_assert(std::endian::native == std::endian::little, "the record is copied field by field as it lies");

namespace {

constexpr int kMembers = 4;
// The puppet's motion clock follows the sender's body motion on these model
// slots, in this order (slot 3 holds no motion of its own).
constexpr int kReplayedSlots[] = {1, 0, 2, 4, 5, 6, 7, 8, 9, 10, 11};
constexpr float kFramesPerSecond = 60.0f;

struct NetRecords {
  PlayerNetState local;
  PlayerNetState received[kMembers];
  // Whether a record of this quest arrived from the member.
  bool arrived[kMembers] = {};
} g_net;

bool Finite3(const float* v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// The HUD's countdown of a down member in whole seconds, as one signed byte.
std::int8_t RespawnSeconds(const PartyMember* member) {
  if (!member) return 0;
  const float left = std::max(0.0f, member->GetRespawnLimit() - member->GetRespawnElapsed());
  return static_cast<std::int8_t>(std::min(127.0f, std::ceil(left / kFramesPerSecond)));
}

}  // namespace

void EncodePlayerNetState(const PlayerNetState& state, unsigned char* out) {
  std::memcpy(out, &state, kPlayerNetStateBytes);
}

PlayerNetState DecodePlayerNetState(const unsigned char* bytes) {
  PlayerNetState s;
  std::memcpy(&s, bytes, kPlayerNetStateBytes);
  return s;
}

void PartyNetStateReset() { g_net = NetRecords{}; }

void PartySendLocalState(std::uint32_t linkWord) {
  PartyMember* member = PartyGetLocalMember();
  CStoryPlayable* c = member ? member->GetCharacter() : nullptr;
  if (!c) return;
  PlayerNetState s;
  s.action = c->GetActionNumber();
  s.linkWord = linkWord;
  const ModelObject* body = c->LoadedModel(2);
  s.motionFrame = body ? body->GetMotionFrame() : 0.0f;
  s.hitPoints = c->GetHitPoints();
  s.specialGauge = c->GetSpecialGauge();
  s.chargeGauge = c->GetChargeGauge();
  const Vec4& p = *c->GetPosition();
  const Vec4& r = *c->GetRotation();
  s.position[0] = p.x, s.position[1] = p.y, s.position[2] = p.z;
  s.rotation[0] = r.x, s.rotation[1] = r.y, s.rotation[2] = r.z;
  s.down = c->IsOutOfPlay() ? 1 : 0;
  s.respawnSeconds = s.down ? RespawnSeconds(member) : 0;
  g_net.local = s;
}

void PartyLoadLocalNetState(unsigned char* out) {
  if (out) EncodePlayerNetState(g_net.local, out);
}

void PartyStoreRemoteNetState(const unsigned char* record, int member) {
  if (!record || member < 0 || member >= kMembers) return;
  g_net.received[member] = DecodePlayerNetState(record);
  g_net.arrived[member] = true;
}

bool PartyLoadRemoteNetState(unsigned char* out, int member) {
  if (!out || member < 0 || member >= kMembers || !g_net.arrived[member]) return false;
  EncodePlayerNetState(g_net.received[member], out);
  return true;
}

const PlayerNetState* PartyReceivedNetState(int member) {
  return member >= 0 && member < kMembers && g_net.arrived[member] ? &g_net.received[member] : nullptr;
}

bool PartyRemoteMemberDown(int member) {
  const PlayerNetState* r = PartyReceivedNetState(member);
  return r && r->down != 0;
}

void PartySlotReplay(int slot) {
  PartySlot* s = PartyEditSlot(slot);
  if (!s || s->memberCount <= 0 || !s->active) return;
  const float step = GetStageFrameTime();
  s->active->UpdateActive(step);
  PartyRefreshActiveCharacters(*s);
  if (!IsNetMemberPresent(slot)) {
    // The member left: its character stays in the pool, out of the quest.
    s->memberCount = 0;
    return;
  }
  const PlayerNetState* r = PartyReceivedNetState(slot);
  if (r) ReplayNetState(s->active->GetCharacter(), *r);
}

void ReplayNetState(CCharacter* c, const PlayerNetState& r) {
  if (!c) return;
  if (Finite3(r.position)) c->SetPosition(Vec4(r.position[0], r.position[1], r.position[2], 1.0f));
  if (Finite3(r.rotation)) c->SetRotation(Vec4(r.rotation[0], r.rotation[1], r.rotation[2], 1.0f));
  if (std::isfinite(r.hitPoints)) c->SetHitPoints(std::clamp(r.hitPoints, 0.0f, c->GetMaxHitPoints()));
  if (std::isfinite(r.specialGauge)) c->SetSpecialGauge(std::clamp(r.specialGauge, 0.0f, 100.0f));
  if (r.action < 0) return;
  if (r.action == c->GetActionNumber()) {
    if (!std::isfinite(r.motionFrame)) return;
    for (int slot : kReplayedSlots) {
      ModelObject* m = slot < c->GetModelSlotCount() ? c->GetModel(slot, -1) : nullptr;
      if (m && m->IsLoaded()) m->SetMotionFrame(r.motionFrame);
    }
    return;
  }
  // An action the puppet's tables do not hold leaves it as it is (both
  // machines load the same tables; a bad record must not flood the log).
  if (!c->IsKnownActionNumber(r.action)) return;
  const float frame = std::isfinite(r.motionFrame) ? std::clamp(r.motionFrame, 0.0f, 1.0e6f) : 0.0f;
  c->PlayActionByIndex(r.action, static_cast<int>(frame));
}
