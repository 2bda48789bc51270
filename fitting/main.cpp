// kelmo: fits the figures of "input.txt" in the current directory and writes "output.txt"
// and the iteration log "output_details.txt". Arguments are ignored; nothing goes to the
// console unless a result file can't be written. Exit status 0; 2 when "output.txt" or
// "output_details.txt" couldn't be written (standard error says which); 3 when an exception
// escapes the main routine.
#include <cfenv>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>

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
        int status = kelmo_main();
        set_kelmo_log(nullptr);
        // The log is written as it goes; a failed write leaves the stream failed, so one
        // test after the close covers every write.
        details.flush();
        const bool written = static_cast<bool>(details);
        details.close();
        if (!written || details.fail()) {
            std::cerr << "kelmo: the iteration log output_details.txt couldn't be written\n";
            status = output_failed_status;
        }
        return status;
    } catch (...) {
        set_kelmo_log(nullptr);
        return 3;
    }
}
