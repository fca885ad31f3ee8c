/*
 * Makes a FIFO and starts a thread that opens its read end after five seconds unless Waited ends
 * the wait first.
 */
#include "tests/support/UnreadFifo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

UnreadFifo::UnreadFifo(const QByteArray& path) : m_path(path) {
    m_made = ::mkfifo(m_path.constData(), 0600) == 0;
    m_rescue = std::thread([this, done = m_finished.get_future()] {
        if (done.wait_for(std::chrono::seconds(5)) == std::future_status::timeout) {
            m_rescuer = ::open(m_path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        }
    });
}

UnreadFifo::~UnreadFifo() {
    Waited();
}

bool UnreadFifo::Waited() {
    // Joinable on the first call only; a second set_value on the same promise would throw.
    if (m_rescue.joinable()) {
        m_finished.set_value();
        m_rescue.join();
    }
    if (m_rescuer >= 0) {
        ::close(m_rescuer);
        m_rescuer = -1;
        m_waited = true;
    }
    return m_waited;
}
