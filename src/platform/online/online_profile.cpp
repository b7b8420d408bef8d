/*
 * Loads the online settings of a profile from the "online" section of its config.ini and completes
 * the file as it reads. LoadOnlineProfile handles each key in turn: a missing value is written
 * back with its default, and a user id that cannot be parsed is replaced. The helpers above it
 * turn text into ids and backends into names, and zero serves throughout as "no id".
 */
#include "platform/online/online_profile.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "base/log.h"
#include "platform/system/profile_ini.h"

namespace online {

namespace {

constexpr const char* kSection = "online";
constexpr const char* kDefaultPersona = "Player";

// Accepts the text only if strtoull consumes all of it: "1F" gives 31, while "12G" stops at the G
// and gives 0.
UserId ParseUserId(const char* text) {
  if (!text[0]) return 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text, &end, 16);
  return end && *end == '\0' ? static_cast<UserId>(v) : 0;
}

UserId MakeUserId() {
  // Two draws fill the high and low halves of the id. Zero is drawn again because the loader reads
  // it as a missing id.
  std::random_device device;
  std::uint64_t id = 0;
  while (id == 0) id = (static_cast<std::uint64_t>(device()) << 32) ^ device();
  return id;
}

const char* BackendName(BackendKind kind) {
  switch (kind) {
    case BackendKind::Offline: return "offline";
    case BackendKind::Lan: return "lan";
    case BackendKind::Loopback: break;
  }
  return "loopback";
}

}  // namespace

std::string TruncateUtf8(const std::string& text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  // With the bytes 61 C3 A9 and a limit of 2, text[2] is the continuation byte A9, so the cut
  // moves to 1 and only 61 is kept.
  std::size_t cut = max_bytes;
  // Step back over continuation bytes to the start of the cut sequence.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

OnlineProfile LoadOnlineProfile(const std::string& folder) {
  const std::string path = folder + "/config.ini";
  OnlineProfile profile;
  char text[256] = {};

  ProfileReadString(kSection, "user_id", "", text, sizeof text, path.c_str());
  profile.user_id = ParseUserId(text);
  if (profile.user_id == 0) {
    // An empty value is the normal first run, so only unusable text is logged.
    if (text[0]) LOG_WARN("online", "%s: user_id \"%s\" is not a 64-bit hex id; a new one is made", path.c_str(), text);
    profile.user_id = MakeUserId();
    // Sixteen hex digits and the terminator need 17 bytes.
    char hex[24];
    std::snprintf(hex, sizeof hex, "%016" PRIx64, profile.user_id);
    ProfileWriteString(kSection, "user_id", hex, path.c_str());
  }

  const int persona_length = ProfileReadString(kSection, "persona_name", "", text, sizeof text, path.c_str());
  if (persona_length == 0) {
    ProfileWriteString(kSection, "persona_name", kDefaultPersona, path.c_str());
    profile.persona = kDefaultPersona;
  } else {
    // Only the copy in memory is shortened; the file keeps the longer name.
    profile.persona = TruncateUtf8(text, kMaxPersonaBytes);
  }

  ProfileReadString(kSection, "backend", "", text, sizeof text, path.c_str());
  const std::string backend = text;
  if (backend.empty()) {
    ProfileWriteString(kSection, "backend", BackendName(profile.backend), path.c_str());
  } else if (backend == "offline") {
    profile.backend = BackendKind::Offline;
  } else if (backend == "lan") {
    profile.backend = BackendKind::Lan;
  } else if (backend != "loopback") {
    LOG_WARN("online", "%s: unknown backend \"%s\"; signed out", path.c_str(), backend.c_str());
    profile.backend = BackendKind::Offline;
  }

  if (ProfileReadString(kSection, "lan_search_hosts", "", text, sizeof text, path.c_str()) == 0)
    ProfileWriteString(kSection, "lan_search_hosts", profile.lan_search_hosts.c_str(), path.c_str());
  else
    profile.lan_search_hosts = text;
  if (ProfileReadString(kSection, "lan_bind", "", text, sizeof text, path.c_str()) == 0)
    ProfileWriteString(kSection, "lan_bind", profile.lan_bind.c_str(), path.c_str());
  else
    profile.lan_bind = text;
  return profile;
}

}  // namespace online
