// The state parameter table, built once from spans of sub-states that share
// their values.
#include "chara/state_params.h"

namespace {

// One allowed follow-up: the state that may be requested and the sub-state frame from which it
// may.
struct Permit {
  // Signed, because a negative state ends a permit list.
  std::int8_t state;
  std::int8_t from;
};

// A run of sub-states [first, last] of one state with the same record. A turn
// start of -1 means the turn window never opens; `closed` marks the records
// whose windows all start and end at 0.
struct Span {
  std::int8_t state, first, last;
  float gravity, turnRate;
  std::int8_t resync;
  std::int8_t turnFrom;
  Permit permits[8];
  // Defaults to false so that rows may leave it out.
  bool closed = false;
};

constexpr Permit P(int state, int from) { return {static_cast<std::int8_t>(state), static_cast<std::int8_t>(from)}; }
constexpr Permit kEnd = {-1, 0};

// clang-format off
const Span kSpans[] = {
    {0, 0, 2, 1.5f, 16, 1, 0, {P(1, 0), P(2, 0), P(3, 0), P(4, 0), P(8, 0), P(10, 0), P(11, 0), kEnd}},
    {0, 3, 6, 1.5f, 16, 1, 0, {P(1, 0), P(2, 0), P(3, 0), P(4, 0), P(8, 0), kEnd}},
    {1, 0, 3, 2.25f, 16, 1, 0, {P(2, 0), P(3, 0), P(4, 0), P(8, 0), P(10, 0), P(11, 0), kEnd}},
    {2, 0, 0, 1.5f, 16, 1, 0, {P(3, 0), P(4, 0), P(8, 0), P(10, 0), P(11, 0), kEnd}},
    {2, 1, 1, 3.75f, 16, 1, 0, {P(2, 0), P(3, 0), P(4, 0), P(8, 0), P(10, 0), P(11, 0), kEnd}},
    {2, 2, 2, 1.5f, 16, 0, -1, {P(1, 7), P(2, 7), P(3, 0), P(4, 0), P(8, 0), P(10, 0), P(11, 0), kEnd}},
    {4, 0, 0, 1.5f, 16, 0, -1, {kEnd}},
    {4, 1, 1, 1.5f, 16, 0, 0, {P(3, 3), P(4, 0), P(8, 0), kEnd}},
    {4, 2, 2, 1.5f, 16, 0, 0, {P(3, 0), P(4, 0), P(8, 0), kEnd}},
    {4, 3, 3, 1.125f, 16, 0, 0, {P(3, 0), P(4, 0), P(8, 0), kEnd}},
    {4, 5, 5, 1.125f, 16, 0, 0, {P(3, 0), P(4, 0), P(8, 0), kEnd}},
    {4, 6, 6, 1.5f, 16, 0, 0, {P(3, 0), P(4, 0), P(8, 0), kEnd}},
    {4, 4, 4, 1.5f, 16, 0, -1, {P(1, 7), P(2, 7), P(3, 3), P(8, 3), kEnd}},
    {4, 7, 7, 1.5f, 16, 0, -1, {P(1, 7), P(2, 7), P(3, 3), P(8, 3), kEnd}},
    {5, 0, 0, 1.125f, 16, 0, -1, {P(3, 5), P(4, 3), P(8, 5), kEnd}},
    {6, 0, 1, 1.5f, 0, 0, -1, {kEnd}},
    {6, 23, 23, 1.5f, 0, 0, -1, {kEnd}},
    {6, 35, 41, 1.5f, 0, 0, -1, {kEnd}},
    {6, 44, 49, 1.5f, 0, 0, -1, {kEnd}},
    {6, 2, 9, 1.5f, 0, 0, -1, {P(3, 5), P(4, 3), kEnd}},
    {6, 13, 13, 1.5f, 0, 0, -1, {P(3, 5), P(4, 3), kEnd}},
    {6, 10, 10, 0.045f, 0, 0, -1, {P(5, 5), kEnd}},
    {6, 11, 11, 1.125f, 0, 0, -1, {P(5, 0), kEnd}},
    {7, 0, 6, 1.5f, 16, 0, -1, {kEnd}},
    {8, 0, 10, 0.0f, 0, 0, -1, {kEnd}},
    {9, 0, 5, 0.0f, 16, 0, -1, {kEnd}},
    {9, 6, 9, 0.0f, 0, 0, -1, {kEnd}, true},
    {10, 0, 0, 1.5f, 16, 1, 0, {P(3, 0), P(8, 0), P(10, 0), P(4, 5), kEnd}},
    {10, 1, 1, 1.5f, 16, 1, 0, {P(3, 0), P(8, 0), P(10, 0), kEnd}},
    {10, 2, 2, 1.5f, 16, 1, 0, {P(3, 0), P(8, 0), P(10, 0), P(1, 5), P(2, 5), P(4, 5), kEnd}},
    {11, 0, 17, 1.5f, 16, 1, -1, {kEnd}},
};
// Reactions that allow only the air dash, from frame 5 or at once.
const std::int8_t kAirDashFromFive[] = {12, 14, 15, 17, 18, 19, 22, 24, 26, 27, 28, 31, 32, 34};
// Together with the list above, this fills exactly the sub-states of state 6 that the spans skip,
// so all 50 get a record.
const std::int8_t kAirDashAtOnce[] = {16, 20, 21, 25, 29, 30, 33, 42, 43};
// clang-format on

struct Table {
  // Sized for the largest sub-state count, the 50 of state 6. Entries past a shorter state's count
  // are never filled, and GetStateParams does not hand them out.
  StateParamRecord records[12][50];

  static StateParamRecord Make(float gravity, float turnRate, int resync, int turnFrom, const Permit* permits,
                               bool closed) {
    StateParamRecord r;
    r.gravity = gravity;
    r.turnRate = turnRate;
    r.resyncFacing = resync;
    // A start of -1 becomes the "never" value; any other start is used as a frame number.
    r.turnStart = turnFrom < 0 ? kWindowNever : static_cast<float>(turnFrom);
    r.turnEnd = kWindowOpen;
    for (int s = 0; s < 12; ++s) {
      // Every state begins as not permitted, so one missing from the permit list can never be
      // requested.
      r.permitStart[s] = kWindowNever;
      r.permitEnd[s] = kWindowOpen;
    }
    // P(1, 7) sets permitStart[1] to 7, which opens that window from frame 7 on. The loop ends at
    // the first negative state or after eight entries.
    for (int i = 0; permits && i < 8 && permits[i].state >= 0; ++i)
      r.permitStart[permits[i].state] = static_cast<float>(permits[i].from);
    // Runs after the permits because it overrides them. With start and end both 0, no time
    // satisfies t >= 0 and t < 0, so no window opens.
    if (closed) {
      r.turnStart = r.turnEnd = 0.0f;
      for (int s = 0; s < 12; ++s) r.permitStart[s] = r.permitEnd[s] = 0.0f;
    }
    return r;
  }

  Table() {
    // Both ends of a span are included: {6, 2, 9} writes eight records.
    for (const Span& s : kSpans)
      for (int sub = s.first; sub <= s.last; ++sub)
        records[s.state][sub] = Make(s.gravity, s.turnRate, s.resync, s.turnFrom, s.permits, s.closed);
    const Permit fromFive[] = {P(5, 5), kEnd};
    const Permit atOnce[] = {P(5, 0), kEnd};
    for (int sub : kAirDashFromFive) records[6][sub] = Make(1.5f, 0, 0, -1, fromFive, false);
    for (int sub : kAirDashAtOnce) records[6][sub] = Make(1.5f, 0, 0, -1, atOnce, false);
  }
};

// The table is built on the first call and lives until the program ends, so the record pointers
// handed out stay valid.
const Table& GetTable() {
  static const Table table;
  return table;
}

}  // namespace

const StateParamRecord* GetStateParams(int state, int subState) {
  if (state < 0 || state >= 12 || state == 3) return nullptr;
  // The state is checked first because it indexes the counts here. State 0 has 7 sub-states, so 6
  // gives a record and 7 gives null.
  if (subState < 0 || subState >= kStateSubCounts[state]) return nullptr;
  return &GetTable().records[state][subState];
}
