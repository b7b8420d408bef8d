#include "movie/movie_player.h"

#include "base/log.h"
#include "core/task.h"

namespace {
// Without a movie player every movie ends at once.
int32_t MovieEndsAtOnce(CTask* task) {
  if (task->GetWork() == 0) {
    task->SignalParent(1);
    task->SetWork(1);
  }
  return 0;
}
}  // namespace

CTask* StartOpeningMovieProc(CTask* parent) {
  CTask* t = StartTask(parent, MovieEndsAtOnce, nullptr);
  if (!t) LOG_ERROR("movie", "no task node for the opening movie");
  return t;
}

CTask* StartLogoMovieProc(CTask* parent, int name, int skip_word, int frames) {
  CTask* t = StartTask(parent, MovieEndsAtOnce, nullptr, name, skip_word, frames);
  if (!t) LOG_ERROR("movie", "no task node for a logo movie");
  return t;
}

CTask* StartEndingMovieProc(CTask* parent) {
  CTask* t = StartTask(parent, MovieEndsAtOnce, nullptr);
  if (!t) LOG_ERROR("movie", "no task node for the ending movie");
  return t;
}
