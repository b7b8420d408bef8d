/*
 * Times a 4 by 4 matrix multiply and an inverse on fixed inputs built once before the loop.
 * Passing the inputs through DoNotOptimize on each pass makes the compiler assume they changed, so
 * it can't hoist or fold the work.
 */
#include <benchmark/benchmark.h>

#include "core/math.h"

namespace {

void BM_Mat44Multiply(benchmark::State& state) {
  Mat44 a, b, out;
  Mat44SetRotationXYZf(a, 0.3f, 0.5f, 0.7f);
  Mat44Translate(a, a, Vec4(1, 2, 3, 1));
  Mat44SetRotationY(b, 1.1f);
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    Mat44Multiply(out, a, b);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_Mat44Multiply);

void BM_Mat44Inverse(benchmark::State& state) {
  Mat44 a, out;
  Mat44SetRotationXYZf(a, 0.3f, 0.5f, 0.7f);
  Mat44Translate(a, a, Vec4(1, 2, 3, 1));
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    Mat44Inverse(out, a);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_Mat44Inverse);

}  // namespace
