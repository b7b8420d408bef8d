/*
 * Reads logo steps from text and packs them into the binary table, with the parser's numeric kind
 * and name key written out unchanged.
 */
#include "lib/logo_steps_writer.h"

#include <sstream>

#include "core/name_hash.h"

Bytes BuildLogoSteps(const std::vector<LogoStep>& steps) {
  Bytes b;
  PutU32(b, static_cast<std::uint32_t>(steps.size()));
  for (const LogoStep& s : steps) {
    // The order of these four words is the entry's layout; "movie x 1 5" is stored as 1, the key
    // of x, 1, 5.
    PutU32(b, static_cast<std::uint32_t>(s.kind));
    PutU32(b, static_cast<std::uint32_t>(s.name));
    PutU32(b, static_cast<std::uint32_t>(s.skip));
    PutU32(b, static_cast<std::uint32_t>(s.seconds));
  }
  return b;
}

bool ParseLogoStepSource(const std::string& text, std::vector<LogoStep>* steps, std::string* error) {
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // Cutting the comment first makes a comment-only line blank; blank lines are skipped but still
    // counted for error messages.
    if (auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::string kind, name;
    if (!(words >> kind)) continue;
    LogoStep s{};
    std::string rest;
    if ((kind != "picture" && kind != "movie") || !(words >> name >> s.skip >> s.seconds) || (words >> rest) ||
        (s.skip != 0 && s.skip != 1) || s.seconds < 0) {
      *error = "logo step line " + std::to_string(number) + ": want <picture|movie> <name> <skip 0|1> <seconds>";
      return false;
    }
    s.kind = kind == "movie" ? 1 : 0;
    s.name = static_cast<std::int32_t>(NameHash(name.c_str()));
    // Steps are appended without clearing the list, and those read before a bad line stay in it.
    steps->push_back(s);
  }
  return true;
}
