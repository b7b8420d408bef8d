#pragma once
// A hash of the game's state between frames, for recorded-input replays: two
// runs fed the same input must reach the same hash after every frame. The
// engine owns the table; each folder adds the state it owns from its own
// registration function, so the engine never sees a game header.
#include <cstddef>
#include <cstdint>

// 64-bit FNV-1a over whatever the contributions feed it.
class StateHasher {
 public:
  void Bytes(const void* data, std::size_t size);
  void U32(uint32_t v);
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  uint64_t value() const { return value_; }
  // Bytes fed so far.
  std::size_t fed() const { return fed_; }

 private:
  uint64_t value_ = 0xcbf29ce484222325ull;
  std::size_t fed_ = 0;
};

// A contribution must read only state that does not depend on addresses,
// thread timing or the wall clock (no pointers, no callback addresses).
using StateHashFunction = void (*)(StateHasher& hasher);

inline constexpr int kStateHashCapacity = 16;

// Adds a named contribution; a name already present has its function
// replaced (start-up may run more than once in a process). False, logged,
// when the table is full or an argument is missing.
bool RegisterStateHash(const char* name, StateHashFunction function);
int StateHashCount();
// Every contribution in registration order, each preceded by its name. A
// contribution that feeds nothing this frame (state that exists only in some
// scenes) leaves the hash as it was, name included, so adding one does not
// change the hashes of the scenes without that state.
uint64_t HashGameState();

// Core's own contributions: the current and pending scene and the task tree.
void RegisterCoreStateHashes();
