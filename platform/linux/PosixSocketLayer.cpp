/*
 * Creates an IPv4 stream socket and closes it, reporting whether creation worked.
 */
#include "platform/linux/PosixSocketLayer.h"

#include <sys/socket.h>
#include <unistd.h>

bool PosixSocketLayer::Initialize() {
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    if (probe < 0) {
        return false;
    }
    ::close(probe);
    return true;
}
