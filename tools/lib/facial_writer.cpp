/*
 * Encodes eye rows, mouth rows and expressions as one byte block behind a head of counts. The
 * checked writer builds the body and passes it to the raw writer, which adds the head without
 * comparing the counts with the body.
 */
#include "lib/facial_writer.h"

#include <stdexcept>

#include "core/name_hash.h"

namespace tools {

namespace {
// Applies to eye rows, mouth rows and expressions separately; exactly 32 is accepted.
constexpr std::size_t kMaxRows = 32;

void PutRow(Bytes& b, const FacialRowSource& r) {
  b.push_back(static_cast<std::uint8_t>(r.frames));
  // Texture numbers are signed and keep their bit pattern, so -1 is stored as 255.
  for (std::int8_t t : r.textures) b.push_back(static_cast<std::uint8_t>(t));
}
}  // namespace

Bytes WriteFacialRaw(std::int32_t eyes, std::int32_t mouths, std::int32_t expressions, const Bytes& body) {
  Bytes b;
  PutU32(b, static_cast<std::uint32_t>(eyes));
  PutU32(b, static_cast<std::uint32_t>(mouths));
  PutU32(b, static_cast<std::uint32_t>(expressions));
  // A zero word completes the head after the three counts.
  PutU32(b, 0);
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

Bytes WriteFacial(const FacialSource& s) {
  if (s.eyes.size() > kMaxRows || s.mouths.size() > kMaxRows || s.expressions.size() > kMaxRows)
    throw std::runtime_error("FACIAL: more than 32 rows or expressions");
  Bytes body;
  for (const FacialRowSource& r : s.eyes) PutRow(body, r);
  for (const FacialRowSource& r : s.mouths) PutRow(body, r);
  for (const FacialExpressionSource& e : s.expressions) {
    // With three eye rows, 0 to 2 are valid; with none, any expression is refused. The row limit
    // also ensures that the indices fit in one byte.
    if (e.eyeRow < 0 || static_cast<std::size_t>(e.eyeRow) >= s.eyes.size() || e.mouthRow < 0 ||
        static_cast<std::size_t>(e.mouthRow) >= s.mouths.size())
      throw std::runtime_error("FACIAL: expression \"" + e.key + "\" names a row that does not exist");
    // Only the hash of the key is stored, not its text.
    PutU32(body, NameHash(e.key.c_str()));
    body.push_back(static_cast<std::uint8_t>(e.eyeRow));
    body.push_back(static_cast<std::uint8_t>(e.mouthRow));
    // Two zero bytes follow the two row indices.
    body.push_back(0);
    body.push_back(0);
  }
  return WriteFacialRaw(static_cast<std::int32_t>(s.eyes.size()), static_cast<std::int32_t>(s.mouths.size()),
                        static_cast<std::int32_t>(s.expressions.size()), body);
}

}  // namespace tools
