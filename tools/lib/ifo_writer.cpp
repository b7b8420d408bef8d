/*
 * Writes a four-word header of counts and field sizes, then the names and notices as fixed-size
 * fields, so a reader finds any entry by multiplication.
 */
#include "lib/ifo_writer.h"

Bytes BuildIfo(const std::vector<std::string>& variables, const std::vector<std::string>& notices,
               std::uint32_t variableSize, std::uint32_t noticeSize) {
  Bytes b;
  PutU32(b, static_cast<std::uint32_t>(variables.size()));
  PutU32(b, variableSize);
  PutU32(b, static_cast<std::uint32_t>(notices.size()));
  PutU32(b, noticeSize);
  for (const auto& v : variables) PutFixedText(b, v, variableSize, "game variable name");
  for (const auto& t : notices) PutFixedText(b, t, noticeSize, "notice text");
  return b;
}
