// What the fitting benchmarks share: peak memory, the end-to-end runs of kelmo and of the SciPy
// comparison as child processes on a generated job file, and the parsing of their results.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <istream>
#include <string>
#include <vector>

namespace bench_support {

namespace fs = std::filesystem;

// ru_maxrss is in kB on Linux.
inline double rss_mb(long maxrss_kb) { return static_cast<double>(maxrss_kb) / 1024.0; }

// Peak memory of this process so far.
inline double peak_rss_mb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return rss_mb(usage.ru_maxrss);
}

struct child_result {
    int status = -1;
    double peak_rss_mb = 0;
    std::string output;
};

// Runs argv in `dir`; collects its standard output, exit status and peak memory.
inline child_result run(const fs::path& dir, const std::vector<std::string>& args) {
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
    result.peak_rss_mb = rss_mb(usage.ru_maxrss);
    return result;
}

inline std::string kelmo_path() { return (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin" / "kelmo").string(); }

// A comparison script in the fitting tests folder.
inline std::string scipy_script(const char* name) { return (fs::path(__FILE__).parent_path().parent_path() / "tests" / name).string(); }

// A one-block job file of n points in its own temporary folder, removed again when done.
class point_job {
public:
    // next() gives the coordinates of the next point.
    template <class NextPoint>
    point_job(const std::string& keyword, int n, NextPoint next)
        : dir_(fs::temp_directory_path() / ("kelmo_" + keyword + "_bench_" + std::to_string(::getpid()) + "_" + std::to_string(n))) {
        fs::create_directories(dir_);
        std::string text = keyword + "\n";
        text.reserve(static_cast<std::size_t>(n) * 40 + 16);
        char buffer[64];
        for (int i = 0; i < n; ++i) {
            const std::array<double, 3> p = next();
            for (int k = 0; k < 3; ++k) {
                const auto end = std::to_chars(buffer, buffer + sizeof buffer, p[k], std::chars_format::fixed, 6).ptr;
                text.append(buffer, end);
                text.push_back(k == 2 ? '\n' : ' ');
            }
        }
        std::ofstream(dir_ / "input.txt", std::ios::binary) << text;
    }
    ~point_job() { fs::remove_all(dir_); }
    point_job(const point_job&) = delete;
    point_job& operator=(const point_job&) = delete;

    const fs::path& dir() const { return dir_; }

private:
    fs::path dir_;
};

// Times the child process once per iteration; the last run's result, the failure noted.
inline child_result time_child(benchmark::State& state, const point_job& job, const std::vector<std::string>& args,
                               const char* failure) {
    child_result last;
    for (auto _ : state) last = run(job.dir(), args);
    if (last.status != 0) state.SkipWithError(failure);
    state.counters["peak_rss_MB"] = last.peak_rss_mb;
    return last;
}

// Writes the job of state.range(0) points.
using job_maker = point_job (*)(int n);

// The whole kelmo process on the job; `radius` reads R from the report file.
inline void kelmo_end_to_end(benchmark::State& state, job_maker make_job, double (*radius)(std::istream& report)) {
    const int n = static_cast<int>(state.range(0));
    const point_job job = make_job(n);
    time_child(state, job, {kelmo_path()}, "kelmo failed");
    std::ifstream report(job.dir() / "output.txt");
    state.counters["R"] = radius(report);
    state.counters["points"] = n;
}

// The SciPy comparison on the job. It prints a line of numbers, R first; fit_s (the time of the
// least_squares call alone) is at `fit_s_column`.
inline void scipy_end_to_end(benchmark::State& state, job_maker make_job, const char* script, const std::string& keyword,
                             std::size_t fit_s_column) {
    const int n = static_cast<int>(state.range(0));
    const point_job job = make_job(n);
    const child_result last =
        time_child(state, job, {"/usr/bin/python3", scipy_script(script), keyword, "input.txt"}, "the SciPy fit failed");
    std::vector<double> values;
    const char* p = last.output.c_str();
    for (char* end = nullptr;; p = end) {
        const double v = std::strtod(p, &end);
        if (end == p) break;
        values.push_back(v);
    }
    values.resize(std::max(values.size(), fit_s_column + 1), 0.0);
    state.counters["R"] = values[0];
    state.counters["fit_s"] = values[fit_s_column];
    state.counters["points"] = n;
}

}  // namespace bench_support
