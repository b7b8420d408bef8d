#pragma once
// The online part of a profile. A profile is a working folder; its
// "config.ini" section "online" keeps the user's random 64-bit id (made once),
// the persona name that other players see (never the login name; UTF-8, at
// most 63 bytes, "Player" by default) and the backend ("loopback", "offline"
// or "lan") with the addresses a LAN search asks besides the broadcast address
// ("lan_search_hosts": "host" or "host:port" entries separated by commas,
// "127.0.0.1" by default) and the interface its port is opened on ("lan_bind":
// an IPv4 address, "0.0.0.0" (every interface) by default). Missing keys are written with their defaults so the file
// shows what can be set.
#include <string>

#include "platform/online/online_types.h"

namespace online {

struct OnlineProfile {
  UserId user_id = 0;
  std::string persona = "Player";
  BackendKind backend = BackendKind::Loopback;
  std::string lan_search_hosts = "127.0.0.1";
  std::string lan_bind = "0.0.0.0";
};

// Reads (and completes) the profile of `folder`. A user id that cannot be
// written back is still used for this run (logged).
OnlineProfile LoadOnlineProfile(const std::string& folder);

// Cuts a name to at most `max_bytes` without splitting a UTF-8 sequence.
std::string TruncateUtf8(const std::string& text, std::size_t max_bytes);

}  // namespace online
