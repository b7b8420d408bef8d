/*
 * Forwards each question about a room member to a function pointer held in one shared table, with
 * a fixed answer when that pointer is null.
 */
#include "gamedata/net_member_queries.h"

namespace {
NetMemberQueryHooks& Hooks() {
  static NetMemberQueryHooks hooks;
  return hooks;
}
}  // namespace

// Replaces the whole table, so a hook left null goes back to its default answer.
void SetNetMemberQueryHooks(const NetMemberQueryHooks& hooks) { Hooks() = hooks; }
const NetMemberQueryHooks& GetNetMemberQueryHooks() { return Hooks(); }

bool IsNetMemberPresent(int index) { return Hooks().is_present && Hooks().is_present(index); }
bool IsNetMemberSelf(int index) { return Hooks().is_self && Hooks().is_self(index); }
bool IsLocalPlayerHost() { return !Hooks().is_local_host || Hooks().is_local_host(); }
int GetHostMemberIndex() { return Hooks().host_index ? Hooks().host_index() : 0; }
int GetMemberPhase(int index) { return Hooks().phase ? Hooks().phase(index) : 255; }
const unsigned char* GetMemberPayload(int index, int length) {
  return Hooks().payload ? Hooks().payload(index, length) : nullptr;
}
