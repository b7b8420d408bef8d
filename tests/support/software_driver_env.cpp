// The software GL driver starts one rasterizer thread per core in every
// process that draws. ctest runs up to a job per core, each drawing every
// frame, so with the default a run on eight cores keeps dozens of rasterizer
// threads fighting over those cores, and each process pays to wake and join
// all of its own every frame. Two threads each keep a single test about as
// fast as with all of them and leave the cores to the other jobs. Set before
// any test program (and the programs it starts) opens a GL context; a value
// given by the caller stays.
#include <cstdlib>

namespace {
[[maybe_unused]] const bool g_rasterizer_threads_set = [] {
  setenv("LP_NUM_THREADS", "2", 0);
  return true;
}();
}  // namespace
