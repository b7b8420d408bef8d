#pragma once
// Whether an event's adventure scene may still be played: the rule the event
// table's own selection applies, for callers that ask about one named event.
struct EventRecord;

// The game variable named like the event is non-zero.
bool AdvEventFlagSet(const EventRecord* event);
// Every condition of the event holds (true when it has none).
bool AdvEventConditionsMet(const EventRecord* event);
// False for a null event, and for a play-once event that has played.
bool IsAdvEventAvailable(const EventRecord* event);
// The online flow's two scenes; a missing event is not available.
bool IsAdvM000Available();
bool IsAdvM010Available();
