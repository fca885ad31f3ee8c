/*
 * Loops over short writes until the bytes are in or a write fails, then takes back what this call
 * added.
 */
#include "platform/linux/AppendWhole.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

bool AppendWhole(int file, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(file, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += std::size_t(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    if (done == bytes.size()) {
        return true;
    }
    struct stat status {};
    if (done > 0 && ::fstat(file, &status) == 0) {
        // The size already includes the partial record: at 1030 with 30 bytes done, the file
        // returns to 1000.
        [[maybe_unused]] const int cut = ::ftruncate(file, status.st_size - off_t(done));
    }
    return false;
}
