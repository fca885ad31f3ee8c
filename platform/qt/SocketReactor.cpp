#include "platform/qt/SocketReactor.h"

#include <sys/epoll.h>
#include <cerrno>
#include <cstring>

#include <QSocketNotifier>
#include <QtGlobal>

namespace {

// Events taken per pass of the event loop, so that painting and timers come
// between batches however busy the clients are.
constexpr int kBatch = 64;

}  // namespace

SocketReactor& SocketReactor::Instance() {
    static SocketReactor reactor;
    return reactor;
}

SocketReactor::SocketReactor()
    : m_epoll(epoll_create1(EPOLL_CLOEXEC)),
      m_notifier(new QSocketNotifier(qintptr(m_epoll), QSocketNotifier::Read)) {
    if (m_epoll < 0) {
        qFatal("no epoll instance for the sockets");
    }
    QObject::connect(m_notifier, &QSocketNotifier::activated, [this] { Dispatch(); });
}

std::uint64_t SocketReactor::Add(int handle, SocketEventHandler* handler) {
    const std::uint64_t id = m_nextId++;
    m_entries.emplace(id, Entry{handle, handler});
    return id;
}

void SocketReactor::Watch(std::uint64_t id, bool readable, bool writable) {
    const auto it = m_entries.find(id);
    if (it == m_entries.end()) {
        return;
    }
    Entry& entry = it->second;
    // EPOLLRDHUP tells a peer's end of stream from data still to be read.
    entry.wanted = (readable ? std::uint32_t(EPOLLIN | EPOLLRDHUP) : 0u) |
                   (writable ? std::uint32_t(EPOLLOUT) : 0u);
    if (entry.wanted & ~entry.events) {
        Apply(id, entry);
    }
}

void SocketReactor::Remove(std::uint64_t id) {
    const auto it = m_entries.find(id);
    if (it != m_entries.end()) {
        it->second.wanted = 0;
        Apply(id, it->second);
        m_entries.erase(it);
    }
}

// A socket with no event wanted leaves the set: epoll reports a hang-up
// whatever it is asked for, and would wake the loop over and over.
void SocketReactor::Apply(std::uint64_t id, Entry& entry) {
    if (entry.events == entry.wanted) {
        return;
    }
    epoll_event event{};
    event.events = entry.wanted;
    event.data.u64 = id;
    const int operation = entry.wanted == 0   ? EPOLL_CTL_DEL
                          : entry.events == 0 ? EPOLL_CTL_ADD
                                              : EPOLL_CTL_MOD;
    if (epoll_ctl(m_epoll, operation, entry.handle, &event) == 0 || entry.wanted == 0) {
        entry.events = entry.wanted;
    } else {
        qWarning("cannot watch socket %d: %s", entry.handle, std::strerror(errno));
    }
}

void SocketReactor::Dispatch() {
    epoll_event ready[kBatch];
    const int count = epoll_wait(m_epoll, ready, kBatch, 0);
    const std::uint64_t dispatch = ++m_dispatches;
    for (int i = 0; i < count; ++i) {
        const std::uint64_t id = ready[i].data.u64;
        const std::uint32_t what = ready[i].events;
        // A handler may close or re-arm any socket, so each step looks the
        // socket up again. If a handler ran a nested event loop (a modal
        // box), a nested dispatch has handled what it could and the rest of
        // this batch is out of date: it will be reported afresh.
        const auto current = [&]() -> Entry* {
            const auto it = m_entries.find(id);
            return dispatch == m_dispatches && it != m_entries.end() ? &it->second : nullptr;
        };
        Entry* entry = current();
        if (entry && (entry->wanted & EPOLLIN) &&
            (what & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR))) {
            entry->handler->OnReadable(what);
            entry = current();
        }
        if (entry && (entry->wanted & EPOLLOUT) && (what & (EPOLLOUT | EPOLLHUP | EPOLLERR))) {
            entry->handler->OnWritable();
            entry = current();
        }
        if (!entry) {
            if (dispatch != m_dispatches) {
                return;
            }
            continue;
        }
        Apply(id, *entry);  // stop watching what is no longer wanted
    }
}
