// kelmo: fits the figures of "input.txt" in the current directory and writes "output.txt"
// and the iteration log "output_details.txt". Arguments are ignored; nothing goes to the
// console. Exit status 0, or 3 when an exception escapes the main routine.
#include <cfenv>
#include <cstdlib>
#include <exception>
#include <fstream>

#include "finite_output.h"
#include "job_file.h"
#include "kelmo_base.h"

int main() {
    // Whatever ends the program abnormally ends it with status 3, never with an abort.
    std::set_terminate([] { std::_Exit(3); });
    try {
        // Floating-point exceptions stay masked: NaN results are handled, never trapped.
        std::fesetenv(FE_DFL_ENV);
        kelmo_mark_program_start();
        std::ofstream details("output_details.txt", std::ios::binary | std::ios::trunc);
        guard_finite_output(details);
        set_kelmo_log(&details);
        const int status = kelmo_main();
        set_kelmo_log(nullptr);
        details.flush();
        details.close();
        return status;
    } catch (...) {
        set_kelmo_log(nullptr);
        return 3;
    }
}
