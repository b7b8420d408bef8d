/*
 * Decides whether an event may play from two sources: its condition list and, for play-once
 * events, the game variable that carries its name.
 */
#include "adv/adv_events.h"

#include <cstring>

#include "gamedata/game_vars.h"

bool AdvEventFlagSet(const EventRecord* event) {
  if (!event) return false;
  // The name field need not end in a NUL when it is full.
  char name[sizeof event->name + 1] = {};
  std::memcpy(name, event->name, sizeof event->name);
  return GetGameVar(name) != 0;
}

bool AdvEventConditionsMet(const EventRecord* event) { return event && CheckEventConditions(event); }

bool IsAdvEventAvailable(const EventRecord* event) {
  if (!event) return false;
  // A repeatable event skips this test, so a set variable does not block it.
  if (event->once != 0 && AdvEventFlagSet(event)) return false;
  return AdvEventConditionsMet(event);
}

bool IsAdvM000Available() { return IsAdvEventAvailable(FindEvent("adv_m000")); }
bool IsAdvM010Available() { return IsAdvEventAvailable(FindEvent("adv_m010")); }
