// The triangulation command on the scanner dialog's default sphere scan
// (38,841 points, all selected): the model alone (no window, no message
// pump) against the whole command through the main window's button with
// the messages window shown, which lets messages run and shows every
// progress line. Goal: the window path within 1.2 times the model's time;
// passes_s is the time spent in the message loop's passes. Every scan draws
// fresh noise, so both runs share one scan. Needs a display (run under Xvfb).
#include <QCoreApplication>
#include <QToolButton>

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "LangPack.h"
#include "OrvanaM.h"
#include "OrvanaStartup.h"
#include "Platform.h"
#include "ScanSetup.h"
#include "TriangulateCommand.h"
#include "UnitMsg.h"
#include "UnitRepository.h"
#include "msg.h"

namespace {

std::vector<std::string> Values(const TValueRows& rows) {
  std::vector<std::string> v;
  for (const TValueRow& r : rows) v.push_back(r.value);
  return v;
}

// The default sphere scan, all selected, made once: every scan reseeds the
// noise from the clock, and both runs must see the same points.
void DefaultSphereScan(TRepository& repo) {
  static const std::vector<TPointRec> points = [] {
    TRepository source;
    TMsg scratch(10);
    ScanButtonPress(Values(ScannerRows()), Values(ScanningRows()), Values(SurfaceRows(skSphere)),
                    skSphere, source, scratch, nullptr);
    source.SelectAll();
    return source.ActiveSlot->Points;
  }();
  repo.ActiveSlot->Points = points;
}

void BM_TriangulateSphereModel(benchmark::State& state) {
  const auto hook = ProcessMessagesHook;
  ProcessMessagesHook = nullptr;
  for (auto _ : state) {
    state.PauseTiming();
    TRepository repo;
    DefaultSphereScan(repo);
    TMsg log(100);
    state.counters["points"] = repo.PointCount();
    state.ResumeTiming();
    const std::size_t edges = TriangulateSelected(repo, repo.CloudId(0), TVec3{1, 1, 1}, log);
    state.counters["edges"] = static_cast<double>(edges);
  }
  ProcessMessagesHook = hook;
}

void BM_TriangulateSphereWindow(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    repository->SetActive(0);
    repository->ActiveSlot->Clear();
    repository->ActiveSlot->Lines->Clear();
    DefaultSphereScan(*repository);
    state.counters["points"] = repository->PointCount();
    fMsg->show();
    QCoreApplication::processEvents();
    // The passes of the message loop: how many, and their share of the time.
    const auto pump = ProcessMessagesHook;
    int passes = 0;
    std::chrono::steady_clock::duration inPasses{};
    ProcessMessagesHook = [&] {
      const auto start = std::chrono::steady_clock::now();
      pump();
      inPasses += std::chrono::steady_clock::now() - start;
      ++passes;
    };
    state.ResumeTiming();
    Orvana_main->ToolButton25->click();
    state.PauseTiming();
    ProcessMessagesHook = pump;
    state.counters["passes"] = passes;
    state.counters["passes_s"] = std::chrono::duration<double>(inPasses).count();
    state.ResumeTiming();
    state.counters["edges"] = repository->ActiveSlot->Lines->Count();
  }
}

}  // namespace

BENCHMARK(BM_TriangulateSphereModel)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(3)->UseRealTime();
BENCHMARK(BM_TriangulateSphereWindow)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(3)->UseRealTime();

int main(int argc, char** argv) {
  SetFpuControlWord();
  TOrvanaApplication app(argc, argv);
  CreateAllWindows();
  lpack->Apply();
  Orvana_main->show();
  QCoreApplication::processEvents();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // No DestroyAllWindows: that would write a settings file beside the bench.
  return 0;
}
