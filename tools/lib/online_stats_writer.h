#pragma once
// Writer of the demo statistics store: a leaderboard filled from a text
// source through the online service's own store, so that the file is the
// store's layout byte for byte. Source lines ('#' starts a comment):
//   board NAME                     the board the following entries go to
//   entry USER_ID SCORE PERSONA    USER_ID hexadecimal, PERSONA UTF-8 (may be quoted)
#include <string>

#include "lib/byte_writer.h"

namespace tools {

// The store's bytes for the source text; throws std::runtime_error naming
// the line of a bad source, or when the store cannot be written.
Bytes BuildOnlineStatsStore(const std::string& source, const std::string& scratch_folder);

}  // namespace tools

void RegisterOnlineDemoGenerators();
