/*
 * Registers the opening and ending movie scenes, whose starters make the movie a child task of the
 * manager they receive.
 */
#include "movie/movie_module.h"

#include "core/scene.h"
#include "movie/movie_player.h"

namespace {
void StartOpeningMovie(CTask* manager, void*) { StartOpeningMovieProc(manager); }
void StartEndingMovie(CTask* manager, void*) { StartEndingMovieProc(manager); }
}  // namespace

void RegisterMovieModule() {
  RegisterScene(kSceneOpeningMovie, StartOpeningMovie);
  RegisterScene(kSceneEndingMovie, StartEndingMovie);
}
