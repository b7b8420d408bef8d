/*
 * Converts a CP932 path to UTF-8 through iconv, then checks its length in characters; a failed
 * conversion or a path that is too long leaves an empty string in the output.
 */
#include "platform/movie/movie_path.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

#include "base/log.h"

namespace movie {

bool ConvertMoviePath(const char* cp932, char* out, int capacity) {
  if (!cp932 || !out || capacity <= 0) return false;
  iconv_t cd = iconv_open("UTF-8", "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    LOG_ERROR("movie", "no CP932 conversion: %s", std::strerror(errno));
    return false;
  }
  char* in = const_cast<char*>(cp932);
  std::size_t inLeft = std::strlen(cp932);
  char* dst = out;
  // One byte is held back for the terminator.
  std::size_t outLeft = static_cast<std::size_t>(capacity) - 1;
  // An invalid sequence and a full output buffer both make iconv return -1, so a partial result is
  // not accepted.
  const bool converted = iconv(cd, &in, &inLeft, &dst, &outLeft) != static_cast<std::size_t>(-1) && inLeft == 0;
  iconv_close(cd);
  *dst = '\0';
  if (!converted) {
    LOG_ERROR("movie", "the movie path %s does not convert from Shift-JIS", cp932);
    out[0] = '\0';
    return false;
  }
  // Characters, not bytes: every UTF-8 sequence starts with a non-continuation byte.
  int characters = 0;
  // A three-byte kana such as E3 81 82 counts once, for its E3.
  for (const char* p = out; *p; ++p) characters += (static_cast<unsigned char>(*p) & 0xC0) != 0x80;
  if (characters > kMoviePathCharacters) {
    LOG_ERROR("movie", "the movie path %s is longer than %d characters", out, kMoviePathCharacters);
    out[0] = '\0';
    return false;
  }
  return true;
}

}  // namespace movie
