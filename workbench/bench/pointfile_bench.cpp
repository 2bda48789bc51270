// Load speed of the point files on a generated 5,000,000-point cloud.
//
// BM_LoadTxt is the text loader; BM_FromCharsBaseline reads the same file and
// parses every number with std::from_chars into doubles, the plain baseline
// the loader is compared with; BM_NumberTokensOnly is the same with the
// loaders' own token reader into extended reals, without building points.
// BM_LoadDat loads the same cloud as binary
// records; BM_ReadDatFileOnly is the bare read of that file and
// BM_FillPointArrayOnly the bare writing of a fresh point array: the bounds
// set by the memory and the file system. BM_SaveDat writes the cloud as
// binary records; BM_WriteDatBytesOnly writes the same bytes, already in
// memory, through the same replacing writer: the bound set by the file system.
//
// peak_extra_MB is how far the resident memory rose above what the process
// held before the timed work (the kernel's high-water mark, reset first).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "LangPack.h"
#include "NumTextToken.h"
#include "PeakMemory.h"
#include "Platform.h"
#include "PointHolder.h"

namespace fs = std::filesystem;

namespace {

constexpr int PointTotal = 5'000'000;

std::string ScratchPath(const char* suffix) {
  return (fs::temp_directory_path() / ("orvana_bench_points_" + std::to_string(::getpid()) + suffix))
      .string();
}

// The generated files are large: removed when the benchmark exits.
struct RemovedAtExit {
  std::string path;
  ~RemovedAtExit() { RemoveFile(path); }
};

// Terrestrial-scan-like coordinates in metres with millimetre decimals.
const std::string& TextFile() {
  static const std::string path = [] {
    std::string p = ScratchPath(".txt");
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> xy(-500.0, 500.0), z(-20.0, 80.0);
    std::string text;
    text.reserve(static_cast<std::size_t>(PointTotal) * 28);
    char line[96];
    for (int i = 0; i < PointTotal; ++i) {
      int n = std::snprintf(line, sizeof line, "%.3f %.3f %.3f\r\n", xy(rng), xy(rng), z(rng));
      text.append(line, static_cast<std::size_t>(n));
    }
    WriteFileReplacing(p, text);
    static const RemovedAtExit cleanup{p};
    return p;
  }();
  return path;
}

const std::string& DatFile() {
  static const std::string path = [] {
    std::string p = ScratchPath(".dat");
    TPHolder cloud("bench");
    cloud.LoadTxt(TextFile());
    cloud.SaveDat(p);
    static const RemovedAtExit cleanup{p};
    return p;
  }();
  return path;
}

void SetLanguage() {
  static TLangPack pack;
  pack.lang.resize(182);
  lpack = &pack;
}

void BM_LoadTxt(benchmark::State& state) {
  SetLanguage();
  const std::string& path = TextFile();
  int64_t points = 0;
  TPeakMemory peak;
  for (auto _ : state) {
    // A new cloud each time: the first load of a file is what users wait for,
    // page faults of the fresh point array included.
    std::unique_ptr<TPHolder> cloud;
    peak.Run(
        state,
        [&] {
          cloud = std::make_unique<TPHolder>("bench");
          if (!cloud->LoadTxt(path)) state.SkipWithError("load failed");
          points = cloud->PointCount();
        },
        [&] { cloud.reset(); });
  }
  state.SetItemsProcessed(state.iterations() * points);
  state.counters["bytes_per_point"] = static_cast<double>(sizeof(TPointRec));
  state.counters["peak_extra_MB"] = peak.ExtraMb();
}

void BM_FromCharsBaseline(benchmark::State& state) {
  const std::string& path = TextFile();
  std::vector<double> values;
  for (auto _ : state) {
    const std::string data = ReadWholeFile(path);
    values.clear();
    values.reserve(static_cast<std::size_t>(PointTotal) * 3);
    const char* p = data.data();
    const char* end = p + data.size();
    while (p < end) {
      while (p < end && static_cast<unsigned char>(*p) <= 32) ++p;
      if (p == end) break;
      double v;
      auto res = std::from_chars(p, end, v);
      if (res.ec != std::errc()) {
        state.SkipWithError("bad number");
        break;
      }
      values.push_back(v);
      p = res.ptr;
    }
    benchmark::DoNotOptimize(values.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size() / 3));
}

void BM_NumberTokensOnly(benchmark::State& state) {
  const std::string& path = TextFile();
  std::vector<long double> values;
  for (auto _ : state) {
    std::string data = ReadWholeFile(path);
    const std::size_t length = data.size();
    data.append(NumberTokenPadding, '\0');  // as the loaders pad their buffer
    values.clear();
    values.reserve(static_cast<std::size_t>(PointTotal) * 3);
    const char* p = data.data();
    const char* end = p + length;
    while (p < end) {
      while (p < end && static_cast<unsigned char>(*p) <= 32) ++p;
      if (p == end) break;
      long double v;
      bool ok;
      p = ReadNumberTokenPadded(p, end, v, ok);
      if (!ok) {
        state.SkipWithError("bad number");
        break;
      }
      values.push_back(v);
    }
    benchmark::DoNotOptimize(values.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size() / 3));
}

void BM_LoadDat(benchmark::State& state) {
  const std::string& path = DatFile();
  int64_t points = 0;
  TPeakMemory peak;
  for (auto _ : state) {
    std::unique_ptr<TPHolder> cloud;
    peak.Run(
        state,
        [&] {
          cloud = std::make_unique<TPHolder>("bench");
          if (!cloud->LoadDat(path)) state.SkipWithError("load failed");
          points = cloud->PointCount();
        },
        [&] { cloud.reset(); });
  }
  state.SetItemsProcessed(state.iterations() * points);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(path)));
  state.counters["peak_extra_MB"] = peak.ExtraMb();
}

// The loaded cloud saved again; the file is replaced each time.
void BM_SaveDat(benchmark::State& state) {
  const std::string& path = DatFile();
  TPHolder cloud("bench");
  if (!cloud.LoadDat(path)) state.SkipWithError("load failed");
  const std::string out = ScratchPath("_saved.dat");
  const RemovedAtExit cleanup{out};
  TPeakMemory peak;
  for (auto _ : state) {
    peak.Run(state, [&] {
      if (!cloud.SaveDat(out)) state.SkipWithError("save failed");
    });
  }
  state.SetItemsProcessed(state.iterations() * cloud.PointCount());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(path)));
  state.counters["peak_extra_MB"] = peak.ExtraMb();
}

// The bytes of the same file, held in memory, written through the same writer.
void BM_WriteDatBytesOnly(benchmark::State& state) {
  const std::string data = ReadWholeFile(DatFile());
  const std::string out = ScratchPath("_bytes.dat");
  const RemovedAtExit cleanup{out};
  TPeakMemory peak;
  for (auto _ : state) {
    peak.Run(state, [&] { WriteFileReplacing(out, data); });
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
  state.counters["peak_extra_MB"] = peak.ExtraMb();
}

// A fresh point array written once, record by record: the cost of the memory
// a loaded cloud occupies, without reading or parsing anything.
void BM_FillPointArrayOnly(benchmark::State& state) {
  for (auto _ : state) {
    TPoints points;
    points.reserve(PointTotal);
    PrefaultForWriting(points.data(), PointTotal * sizeof(TPointRec));  // as the loaders do
    for (int i = 0; i < PointTotal; ++i) {
      TPointRec& p = points.emplace_back();
      p.Visible = true;
    }
    benchmark::DoNotOptimize(points.data());
    state.PauseTiming();
    TPoints().swap(points);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * PointTotal);
}

void BM_ReadDatFileOnly(benchmark::State& state) {
  const std::string& path = DatFile();
  for (auto _ : state) {
    std::string data = ReadWholeFile(path);
    benchmark::DoNotOptimize(data.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(path)));
}

BENCHMARK(BM_LoadTxt)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FromCharsBaseline)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_NumberTokensOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LoadDat)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FillPointArrayOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadDatFileOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SaveDat)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_WriteDatBytesOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
