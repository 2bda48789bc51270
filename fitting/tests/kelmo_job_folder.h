// A fresh temporary folder per test in which the built kelmo runs as it does for the
// workbench: the folder is its current directory, input.txt its job, and the test reads
// output.txt, output_details.txt and console.txt (standard output and error) afterwards.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

class KelmoJobFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kelmo-job-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    void write_input(const std::string& text) {
        std::ofstream(dir / "input.txt", std::ios::binary) << text;
    }
    std::string read(const char* name) const {
        std::ifstream in(dir / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Runs kelmo in the folder, with one optional argument (kelmo ignores arguments) and,
    // when `file_limit` is given, files limited to that many bytes (writes beyond it fail,
    // or kill a program that does not ignore SIGXFSZ), and `preload` loaded. Returns the
    // exit status; a run that does not end within `seconds` is killed and counts as failed
    // (-1).
    int run(const char* argument = nullptr, long file_limit = -1, unsigned seconds = 120) {
        const std::string console = (dir / "console.txt").string();
        // A sanitizer build wants its runtime first among the libraries; a preloaded one
        // comes before it.
        const char* options = getenv("ASAN_OPTIONS");
        const std::string asan_options = std::string(options ? options : "") + ":verify_asan_link_order=0";
        const pid_t pid = fork();
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0) _exit(126);
            const int fd = open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || dup2(fd, 1) < 0 || dup2(fd, 2) < 0) _exit(126);
            if (file_limit >= 0) {
                signal(SIGXFSZ, SIG_DFL);  // as in a shell: kelmo must ignore it itself
                const rlimit limit{static_cast<rlim_t>(file_limit), static_cast<rlim_t>(file_limit)};
                if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
            }
            if (!preload.empty()) {
                setenv("LD_PRELOAD", preload.c_str(), 1);
                setenv("ASAN_OPTIONS", asan_options.c_str(), 1);
            }
            alarm(seconds);
            execl(TEST_BIN_DIR "/kelmo", "kelmo", argument, static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::filesystem::path dir;
    // A library loaded into kelmo before its own (LD_PRELOAD) when not empty.
    std::string preload;
};
