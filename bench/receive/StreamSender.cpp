/*
 * Sends a repeating byte pattern over already connected sockets, either from a background thread
 * that epoll drives or directly on the calling thread. Start splits a byte total into quotas and
 * launches Run, which sends whenever a socket can take more; Finish joins that thread and gives
 * the result. Both ways of sending advance the same per-socket offsets without a lock, so Finish
 * must come before SendNow or another Start.
 */
#include "bench/receive/StreamSender.h"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "bench/load/support/ProcessStats.h"

namespace {

// 64 KiB repeats seamlessly: it holds a whole number of 32-byte lines.
constexpr std::size_t kPatternBytes = std::size_t{1} << 16;
constexpr std::int64_t kBoundMicros = 120'000'000;

std::string PatternOf(StreamShape shape) {
    std::string pattern(kPatternBytes, '\0');
    for (std::size_t i = 0; i < kPatternBytes; ++i) {
        const std::size_t column = i % 32;
        if (shape == StreamShape::kNoBreaks) {
            pattern[i] = char('A' + i % 26);
        } else {
            pattern[i] = column == 30   ? '\r'
                         : column == 31 ? '\n'
                                        : char('0' + (i / 32 + column) % 10);
        }
    }
    return pattern;
}

}  // namespace

// The offsets take their size from m_sockets, which must therefore stay declared before them. The
// descriptors are only borrowed: the destructor joins the thread but closes none.
StreamSender::StreamSender(std::vector<int> sockets, StreamShape shape)
    : m_sockets(std::move(sockets)), m_offsets(m_sockets.size(), 0), m_pattern(PatternOf(shape)) {}

StreamSender::~StreamSender() {
    Finish();
}

void StreamSender::Start(std::uint64_t bytes) {
    std::vector<std::uint64_t> quotas(m_sockets.size(), bytes / m_sockets.size());
    // The first socket takes the remainder: 10 bytes over 3 sockets become 4, 3 and 3. There must
    // be at least one socket.
    quotas[0] += bytes % m_sockets.size();
    m_ok = true;
    m_thread = std::thread([this, quotas] { Run(quotas); });
}

bool StreamSender::Finish() {
    if (m_thread.joinable()) {
        m_thread.join();
    }
    return m_ok;
}

void StreamSender::Run(std::vector<std::uint64_t> quotas) {
    const int epoll = epoll_create1(EPOLL_CLOEXEC);
    std::size_t busy = 0;
    for (std::size_t i = 0; i < m_sockets.size(); ++i) {
        // A socket without a quota stays out of epoll, where it would keep reporting that it is
        // writable.
        if (quotas[i] > 0) {
            epoll_event event{};
            event.events = EPOLLOUT;
            event.data.u64 = i;
            epoll_ctl(epoll, EPOLL_CTL_ADD, m_sockets[i], &event);
            ++busy;
        }
    }
    const std::int64_t deadline = NowMicros() + kBoundMicros;
    while (busy > 0 && NowMicros() < deadline) {
        epoll_event events[128];
        // The 100 ms limit lets the loop check its deadline even when no socket drains.
        const int n = epoll_wait(epoll, events, 128, 100);
        for (int e = 0; e < n; ++e) {
            const std::size_t i = events[e].data.u64;
            const std::size_t at = m_offsets[i] % kPatternBytes;
            // One send stops at the pattern's end: at offset 65000 it is at most 536 bytes, and
            // the next starts again at 0.
            const std::size_t count =
                std::size_t(std::min<std::uint64_t>(quotas[i], kPatternBytes - at));
            const long sent =
                send(m_sockets[i], m_pattern.data() + at, count, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent > 0) {
                m_offsets[i] += std::uint64_t(sent);
                quotas[i] -= std::uint64_t(sent);
            } else if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                m_ok = false;
                // Dropping the failed socket's quota retires it below, while the others carry on.
                quotas[i] = 0;
            }
            if (quotas[i] == 0) {
                epoll_ctl(epoll, EPOLL_CTL_DEL, m_sockets[i], nullptr);
                --busy;
            }
        }
    }
    // Sockets still busy at the deadline also count as failure.
    m_ok = m_ok && busy == 0;
    close(epoll);
}

bool StreamSender::SendNow(std::size_t count) {
    const std::int64_t deadline = NowMicros() + 5'000'000;
    while (count > 0 && NowMicros() < deadline) {
        const std::size_t at = m_offsets[0] % kPatternBytes;
        const long sent = send(m_sockets[0], m_pattern.data() + at,
                               std::min(count, kPatternBytes - at), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            m_offsets[0] += std::uint64_t(sent);
            count -= std::size_t(sent);
        } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd wait{m_sockets[0], POLLOUT, 0};
            poll(&wait, 1, 100);
        } else if (errno != EINTR) {
            // Bytes already sent stay counted in the offset, so a later call continues the stream
            // from there.
            return false;
        }
    }
    return count == 0;
}
