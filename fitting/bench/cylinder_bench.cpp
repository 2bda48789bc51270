// A cylinder fitted to n noisy points end to end: the whole kelmo process (reading the job,
// the nested start on 100 random points, solving, writing the report) against SciPy's
// least_squares on the same points, with each process's peak memory. The job file is
// written once per point count into a temporary folder. Counters: peak_rss_MB of the child
// process; for SciPy also fit_s, the time of the least_squares call alone (without the
// interpreter's start and the reading of the points).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace fs = std::filesystem;

namespace {

fs::path bench_dir(int n) {
    return fs::temp_directory_path() / ("kelmo_cylinder_bench_" + std::to_string(::getpid()) + "_" + std::to_string(n));
}

// The noisy cylinder R = 2 about the axis through (1000, 2000, 300) along (0.3, 0.4, 0.866),
// 8 long, noise 2 mm, as a one-block job file.
void write_job(const fs::path& dir, int n) {
    fs::create_directories(dir);
    std::mt19937_64 gen(42);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    std::string text = "cylinder\n";
    text.reserve(static_cast<std::size_t>(n) * 40 + 16);
    char buffer[64];
    const double point[3] = {1000.0, 2000.0, 300.0};
    double d[3] = {0.3, 0.4, 0.866};
    const double dl = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (double& e : d) e /= dl;
    // e1 = d x (1, 0, 0) normalised, e2 = d x e1.
    double e1[3] = {0.0, d[2], -d[1]};
    const double el = std::sqrt(e1[1] * e1[1] + e1[2] * e1[2]);
    for (double& e : e1) e /= el;
    const double e2[3] = {d[1] * e1[2] - d[2] * e1[1], d[2] * e1[0] - d[0] * e1[2], d[0] * e1[1] - d[1] * e1[0]};
    for (int i = 0; i < n; ++i) {
        const double t = 2 * M_PI * uniform(gen), s = 8 * uniform(gen) - 4;
        for (int k = 0; k < 3; ++k) {
            const double v = point[k] + s * d[k] + 2 * (std::cos(t) * e1[k] + std::sin(t) * e2[k]) + 0.002 * normal(gen);
            const auto end = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 6).ptr;
            text.append(buffer, end);
            text.push_back(k == 2 ? '\n' : ' ');
        }
    }
    std::ofstream(dir / "input.txt", std::ios::binary) << text;
}

struct child_result {
    int status = -1;
    double peak_rss_mb = 0;
    std::string output;
};

// Runs argv in `dir`; collects its standard output, exit status and peak memory.
child_result run(const fs::path& dir, const std::vector<std::string>& args) {
    child_result result;
    int pipe_fd[2];
    if (pipe(pipe_fd) != 0) return result;
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        dup2(pipe_fd[1], 1);
        close(pipe_fd[0]);
        close(pipe_fd[1]);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(pipe_fd[1]);
    char buffer[4096];
    ssize_t got;
    while ((got = read(pipe_fd[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, static_cast<std::size_t>(got));
    close(pipe_fd[0]);
    rusage usage{};
    wait4(pid, &result.status, 0, &usage);
    result.peak_rss_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return result;
}

std::string kelmo_path() { return (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin" / "kelmo").string(); }

std::string scipy_script() { return (fs::path(__FILE__).parent_path().parent_path() / "tests" / "scipy_surfaces.py").string(); }

void BM_KelmoCylinder(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const fs::path dir = bench_dir(n);
    write_job(dir, n);
    child_result last;
    for (auto _ : state) last = run(dir, {kelmo_path()});
    if (last.status != 0) state.SkipWithError("kelmo failed");
    // The first value after the report's note on small numbers is R.
    std::ifstream report(dir / "output.txt");
    std::string line;
    while (std::getline(report, line) && line.find("(Numbers smaller") == std::string::npos) {
    }
    while (std::getline(report, line) && line.empty()) {
    }
    state.counters["R"] = std::atof(line.c_str());
    state.counters["peak_rss_MB"] = last.peak_rss_mb;
    state.counters["points"] = n;
    fs::remove_all(dir);
}

void BM_ScipyCylinder(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const fs::path dir = bench_dir(n);
    write_job(dir, n);
    child_result last;
    for (auto _ : state) last = run(dir, {"/usr/bin/python3", scipy_script(), "cylinder", "input.txt"});
    if (last.status != 0) state.SkipWithError("the SciPy fit failed");
    // "R X0 Y0 Z0 dx dy dz fit_seconds rms"
    double values[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::sscanf(last.output.c_str(), "%lf %lf %lf %lf %lf %lf %lf %lf %lf", &values[0], &values[1], &values[2],
                &values[3], &values[4], &values[5], &values[6], &values[7], &values[8]);
    state.counters["R"] = values[0];
    state.counters["fit_s"] = values[7];
    state.counters["peak_rss_MB"] = last.peak_rss_mb;
    state.counters["points"] = n;
    fs::remove_all(dir);
}

}  // namespace

BENCHMARK(BM_KelmoCylinder)->Arg(100000)->Arg(1000000)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScipyCylinder)->Arg(100000)->Arg(1000000)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
