#include "output_file.h"

#include <cstring>

#include "output_target.h"

output_file::output_file(std::string target_) : target(std::move(target_)) {}

output_file::~output_file() { discard(); }

void output_file::discard() {
    if (buffer.is_open()) buffer.close();
    file.discard();
}

bool output_file::open() {
    why = output_target_refusal(target);
    if (!why.empty()) return false;
    // Renamed over a link, the text would replace the link; it replaces the linked file,
    // or creates it.
    const files::failure resolved = file.resolve(target, files::link_use::follow);
    if (resolved) {
        why = target + ": " + std::strerror(resolved.error);
        return false;
    }
    // A replaced file keeps its mode; the report is an ordinary file of the user's.
    const files::failure created = file.create_temporary();
    if (created) {
        why = "no file can be created beside " + target + ": " + std::strerror(created.error);
        return false;
    }
    if (buffer.open(file.temporary(), std::ios::out | std::ios::binary | std::ios::trunc) == nullptr) {
        why = "the temporary file " + file.temporary() + " can't be opened";
        discard();
        return false;
    }
    return true;
}

bool output_file::commit() {
    if (file.temporary().empty()) return false;
    out.flush();
    const bool written = static_cast<bool>(out);
    const bool closed = buffer.close() != nullptr;
    if (!written || !closed) {
        why = "writing " + target + " failed";
        const int reason = buffer.failure();
        // Without a reason from the system, a full disk is by far the common cause.
        why += reason != 0 ? std::string(": ") + std::strerror(reason)
                           : std::string(" (is the disk full?)");
        discard();
        return false;
    }
    // On the disk before it takes the old file's place: after a power loss the report is
    // the old one or the new one whole, never an empty or torn file under the old name.
    const files::failure committed = file.commit();
    if (committed.at == files::failure::rename) {
        why = target + " can't be replaced: " + std::strerror(committed.error);
        return false;
    }
    if (committed) {
        why = "writing " + target + " failed: " + std::strerror(committed.error);
        return false;
    }
    return true;
}
