// kelmo: fits the figures of "input.txt" in the current directory and writes "output.txt"
// and the iteration log "output_details.txt". Arguments are ignored; nothing goes to the
// console unless the job file can't be read, a result file can't be written or the job does
// not fit in memory. Exit status 0; 2 when "input.txt" can't be read (both result files are
// then left as they were) or "output.txt" or "output_details.txt" can't be written (standard
// error says which and why); 3 when the job does not fit in memory (standard error says so)
// or another exception escapes the main routine.
#include <cfenv>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <new>
#include <ostream>
#include <string>
#include <utility>

#include "finite_output.h"
#include "job_file.h"
#include "job_input.h"
#include "kelmo_base.h"
#include "output_file.h"
#include "output_target.h"

namespace {

const char* const details_name = "output_details.txt";

void say_out_of_memory(const job_out_of_memory& e) {
    std::cerr << "kelmo: the job does not fit in memory";
    if (e.keyword[0] != '\0')
        std::cerr << ": the block " << e.keyword << " has " << e.points << " points";
    else if (e.job_bytes != 0)
        std::cerr << ": input.txt has " << e.job_bytes << " bytes";
    std::cerr << "\n";
}

}  // namespace

int main() {
    // Whatever ends the program abnormally ends it with status 3, never with an abort.
    std::set_terminate([] { std::_Exit(3); });
#ifdef SIGXFSZ
    // A write beyond the file-size limit fails with its reason instead of killing kelmo,
    // which would leave its temporary file behind.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    try {
        // Floating-point exceptions stay masked: NaN results are handled, never trapped.
        std::fesetenv(FE_DFL_ENV);
        kelmo_mark_program_start();
        // Both files are judged before either is touched.
        for (const char* name : {details_name, "output.txt"}) {
            const std::string refusal = output_target_refusal(name);
            if (!refusal.empty()) {
                std::cerr << "kelmo: the results can't be written: " << refusal << "\n";
                return output_failed_status;
            }
        }
        std::string job;
        const std::string unreadable = read_job_input("input.txt", job);
        if (!unreadable.empty()) {
            std::cerr << "kelmo: input.txt can't be read: " << unreadable << "\n";
            return input_failed_status;
        }
        // The log, like the report, is replaced whole or not at all, and only once the report
        // is: a run whose results went nowhere leaves the log of the run before it.
        output_file details(details_name);
        if (!details.open()) {
            std::cerr << "kelmo: the results can't be written: " << details.error() << "\n";
            return output_failed_status;
        }
        guard_finite_output(details.stream());
        set_kelmo_log(&details.stream());
        int status = kelmo_main(std::move(job));
        set_kelmo_log(nullptr);
        if (status == 0 && !details.commit()) {
            std::cerr << "kelmo: the iteration log couldn't be written: " << details.error() << "\n";
            status = output_failed_status;
        }
        return status;
    } catch (const job_out_of_memory& e) {
        set_kelmo_log(nullptr);
        say_out_of_memory(e);
        return out_of_memory_status;
    } catch (const std::bad_alloc&) {
        set_kelmo_log(nullptr);
        std::cerr << "kelmo: the job does not fit in memory\n";
        return out_of_memory_status;
    } catch (...) {
        set_kelmo_log(nullptr);
        return 3;
    }
}
