// The message log takes one line per inserted point from the triangulation:
// a message must cost the same however many rows the log keeps.
#include <benchmark/benchmark.h>

#include <string>

#include "msg.h"

static void BM_MsgAdd(benchmark::State& state) {
  TMsg log(static_cast<int32_t>(state.range(0)));
  int changes = 0;
  log.OnGridChanged = [&] { ++changes; };
  const std::string line = "Inserting points.";
  for (auto _ : state) {
    log.Add(line);
    benchmark::DoNotOptimize(log.Cell(0));
  }
  benchmark::DoNotOptimize(changes);
}
BENCHMARK(BM_MsgAdd)->Arg(100)->Arg(10000)->Arg(1000000);

BENCHMARK_MAIN();
