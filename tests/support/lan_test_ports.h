#pragma once
// LAN tests meet on 127.0.0.1 in a port range of their own, chosen by the
// process id, so that test processes running side by side rarely share one;
// when they do, each service still takes a free port of the range and the
// tests tell their own lobbies apart by a tag that also carries the id.
#include <unistd.h>

#include <cstdint>

inline std::uint16_t LanTestPortBase() { return static_cast<std::uint16_t>(20000 + (getpid() % 2000) * 16); }
constexpr int kLanTestPortCount = 8;
// Every peer of a test answers from this machine as soon as it is serviced,
// so a search need not wait the game's window for far-away answers.
constexpr int kLanTestSearchWindowMs = 100;
