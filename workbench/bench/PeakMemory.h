// The rise of the resident memory over a piece of timed work, for the
// benchmarks' peak_extra_MB counters: the kernel's high-water mark, reset
// just before the work, less what the process held then.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

// Resident memory from /proc/self/status, in kB.
inline long StatusKb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + std::strlen(key), nullptr, 10);
  return 0;
}

// The rise of the resident memory over a piece of work.
class TPeakMemory {
 public:
  void Start() {
    std::ofstream("/proc/self/clear_refs") << "5";  // the high-water mark := now
    before_ = StatusKb("VmRSS:");
  }
  void Stop() {
    extraMb_ = std::max(extraMb_, static_cast<double>(StatusKb("VmHWM:") - before_) / 1024.0);
  }
  double ExtraMb() const { return extraMb_; }

  // One timed run of `work` with the memory measured round it; `untimed` (the
  // clean-up) runs afterwards, outside both the clock and the measurement.
  template <class Work, class Untimed>
  void Run(benchmark::State& state, Work work, Untimed untimed) {
    state.PauseTiming();
    Start();
    state.ResumeTiming();
    work();
    state.PauseTiming();
    Stop();
    untimed();
    state.ResumeTiming();
  }
  template <class Work>
  void Run(benchmark::State& state, Work work) {
    Run(state, work, [] {});
  }

 private:
  long before_ = 0;
  double extraMb_ = 0;
};
