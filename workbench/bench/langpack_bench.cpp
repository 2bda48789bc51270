// Loading language packs: a pack of the whole table, and a generated 150 MB
// file of 50 million short lines, far more than the table has (such a file
// was once read and kept whole: 2.1 GB for a table of under 200 texts).
//
// peak_extra_MB is how far the resident memory rose over a load; it stays
// under 100 MB whatever the file. accepted is 1 when the pack was taken.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "LangPack.h"
#include "PeakMemory.h"
#include "Platform.h"

namespace fs = std::filesystem;

namespace {

std::string ScratchPath(const char* name) {
  return (fs::temp_directory_path() / ("orvana_bench_" + std::to_string(::getpid()) + name))
      .string();
}

struct RemovedAtExit {
  std::string path;
  ~RemovedAtExit() { RemoveFile(path); }
};

// The magic line, then `lines` lines made by text(i), each ended by CR LF.
template <class Text>
std::string MakePack(const char* name, long lines, Text text) {
  const std::string path = ScratchPath(name);
  std::ofstream out(path, std::ios::binary);
  std::string block = std::string(TLangPack::MagicLine) + "\r\n";
  for (long i = 1; i <= lines; ++i) {
    block += text(i);
    block += "\r\n";
    if (block.size() >= (1u << 20)) {
      out << block;
      block.clear();
    }
  }
  out << block;
  return path;
}

const std::string& WholeTable() {
  static const std::string path = MakePack(
      "_table.pck", static_cast<long>(TLangPack::TextCount) - 1,
      [](long i) { return "Text " + std::to_string(i); });
  static const RemovedAtExit cleanup{path};
  return path;
}

const std::string& ManyShortLines() {
  static const std::string path = MakePack("_lines.pck", 50'000'000, [](long) { return "x"; });
  static const RemovedAtExit cleanup{path};
  return path;
}

void Load(benchmark::State& state, const std::string& path) {
  TPeakMemory peak;
  bool accepted = false;
  for (auto _ : state)
    peak.Run(state, [&] {
      TLangPack pack;
      accepted = pack.LoadFromFile(path);
      benchmark::DoNotOptimize(pack.lang.data());
    });
  state.counters["bytes"] = static_cast<double>(fs::file_size(path));
  state.counters["accepted"] = accepted ? 1 : 0;
  state.counters["peak_extra_MB"] = peak.ExtraMb();
}

void BM_LoadWholeTable(benchmark::State& state) { Load(state, WholeTable()); }
void BM_LoadManyShortLines(benchmark::State& state) { Load(state, ManyShortLines()); }

}  // namespace

BENCHMARK(BM_LoadWholeTable)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadManyShortLines)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
