#pragma once
// Movie paths are Shift-JIS in the asset directory; the file system takes UTF-8.

namespace movie {

// At most 127 characters, as the player has always taken.
constexpr int kMoviePathCharacters = 127;
constexpr int kMoviePathCapacity = kMoviePathCharacters * 4 + 1;

// Converts a CP932 path into `out`. False, logged, for a text that does not
// convert, or that is longer than the player takes (refused, never cut).
bool ConvertMoviePath(const char* cp932, char* out, int capacity);

}  // namespace movie
