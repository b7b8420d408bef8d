/*
 * Starts each movie through StartMovie with its group and key; the opening and ending pass zeros,
 * so they can be skipped without a delay.
 */
#include "movie/movie_player.h"

#include "core/name_hash.h"
#include "movie/cmovie.h"

CTask* StartOpeningMovieProc(CTask* parent) {
  return StartMovie(parent, kMovieGroupOpening, NameHash("OPENING"), 0, 0);
}

CTask* StartEndingMovieProc(CTask* parent) {
  return StartMovie(parent, kMovieGroupEnding, NameHash("STAFFROLL"), 0, 0);
}

CTask* StartLogoMovieProc(CTask* parent, int name, int skip_word, int frames) {
  return StartMovie(parent, kMovieGroupLogo, static_cast<NameKey>(name), skip_word, frames);
}
