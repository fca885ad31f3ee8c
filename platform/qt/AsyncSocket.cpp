#include "platform/qt/AsyncSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>

#include <QTimer>

namespace {

// How long accept events rest after an accept found no descriptor to spare.
constexpr int kAcceptRetryMs = 250;

bool AddressOf(int handle, bool peer, std::string& address, std::uint16_t& port) {
    sockaddr_in name{};
    socklen_t length = sizeof name;
    const int result = peer ? ::getpeername(handle, reinterpret_cast<sockaddr*>(&name), &length)
                            : ::getsockname(handle, reinterpret_cast<sockaddr*>(&name), &length);
    if (result != 0 || name.sin_family != AF_INET) {
        return false;
    }
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &name.sin_addr, text, sizeof text);
    address = text;
    port = ntohs(name.sin_port);
    return true;
}

}  // namespace

AsyncSocket::AsyncSocket() : m_alive(std::make_shared<bool>(true)) {}

AsyncSocket::~AsyncSocket() {
    Close();
}

bool AsyncSocket::Create(std::uint16_t port, const std::string& address, unsigned events) {
    sockaddr_in name{};
    name.sin_family = AF_INET;
    name.sin_port = htons(port);
    if (m_handle >= 0 || ::inet_pton(AF_INET, address.c_str(), &name.sin_addr) != 1) {
        return false;
    }
    const int handle = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (handle < 0) {
        return false;
    }
    // A port whose last connections are still in TIME_WAIT can be listened on
    // again at once; a port another socket listens on still cannot.
    const int reuse = 1;
    ::setsockopt(handle, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    if (::bind(handle, reinterpret_cast<sockaddr*>(&name), sizeof name) != 0) {
        ::close(handle);
        return false;
    }
    Attach(handle);
    AsyncSelect(events);
    return true;
}

bool AsyncSocket::Listen(int backlog) {
    return m_handle >= 0 && ::listen(m_handle, backlog) == 0;
}

bool AsyncSocket::Accept(AsyncSocket& connection) {
    if (m_handle < 0 || connection.m_handle >= 0) {
        return false;
    }
    const int handle = ::accept4(m_handle, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (handle < 0) {
        // The connection stays pending, so the level-triggered notifier would
        // fire again at once and keep failing until a descriptor is freed:
        // accept events rest instead, and the owner can tell a new failure
        // from the same one again.
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
            m_acceptStarved = true;
            m_acceptPaused = true;
        }
        return false;
    }
    m_acceptStarved = false;
    connection.Attach(handle);
    // Until it chooses its own events, the connection keeps the listener's.
    connection.AsyncSelect(m_events);
    return true;
}

void AsyncSocket::Attach(int handle) {
    m_handle = handle;
    m_closeReported = false;
    m_reading = false;
    m_writing = false;
    m_watch = SocketReactor::Instance().Add(handle, this);
}

void AsyncSocket::AsyncSelect(unsigned events) {
    m_events = events;
    WatchEvents();
}

void AsyncSocket::WatchEvents() {
    m_reading = !m_closeReported && !m_acceptPaused && !m_receivePaused &&
                (m_events & (FD_READ | FD_ACCEPT | FD_CLOSE | FD_OOB));
    SocketReactor::Instance().Watch(m_watch, m_reading, m_writing);
}

void AsyncSocket::PauseReceiving(bool paused) {
    m_receivePaused = paused;
    // A handler of this socket that runs (a modal box's loop) re-arms the
    // socket when it returns; re-arming it now would let it be re-entered.
    if (m_watch != 0 && !m_inReadHandler) {
        WatchEvents();
    }
}

void AsyncSocket::WatchWriting(bool on) {
    m_writing = on;
    SocketReactor::Instance().Watch(m_watch, m_reading, m_writing);
}

// Started only once the accept handler has returned, so that a box it shows
// cannot be interrupted by another accept event of the same socket.
void AsyncSocket::ResumeAcceptingLater() {
    QTimer::singleShot(kAcceptRetryMs,
                       [this, alive = std::weak_ptr<bool>(m_alive), watch = m_watch] {
                           if (!alive.expired() && m_watch == watch) {
                               m_acceptPaused = false;
                               WatchEvents();
                           }
                       });
}

long AsyncSocket::Receive(void* buffer, std::size_t length) {
    const long received = m_handle < 0 ? -1 : ::recv(m_handle, buffer, length, 0);
    return received < 0 ? -1 : received;
}

long AsyncSocket::Send(const void* buffer, std::size_t length) {
    std::lock_guard lock(m_ioMutex);
    if (m_handle < 0) {
        return -1;
    }
    // MSG_NOSIGNAL: a peer that has gone away is an error, not a signal that
    // ends the program.
    const long sent = ::send(m_handle, buffer, length, MSG_NOSIGNAL);
    return sent < 0 ? -1 : sent;
}

AsyncSocket::SendResult AsyncSocket::SendWhole(std::string_view message) {
    std::lock_guard lock(m_ioMutex);
    if (m_handle < 0) {
        return SendResult::Failed;
    }
    if (!m_pending.empty()) {
        m_pending.append(message);  // after the message still waiting, never inside it
        return SendResult::Pending;
    }
    const long sent = ::send(m_handle, message.data(), message.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        return SendResult::Failed;
    }
    const std::size_t taken = sent < 0 ? 0 : std::size_t(sent);
    if (taken == message.size()) {
        return SendResult::Sent;
    }
    m_pending.assign(message.substr(taken));
    return SendResult::Pending;
}

void AsyncSocket::SendPendingWhenWritable() {
    std::lock_guard lock(m_ioMutex);
    if (!m_pending.empty()) {
        WatchWriting(true);
    }
}

void AsyncSocket::Close() {
    std::lock_guard lock(m_ioMutex);
    if (m_handle < 0) {
        return;
    }
    m_pending.clear();
    m_acceptStarved = false;
    m_acceptPaused = false;
    // Out of the reactor before the number can be given to another socket.
    SocketReactor::Instance().Remove(m_watch);
    m_watch = 0;
    m_reading = false;
    m_writing = false;
    ::close(m_handle);
    m_handle = -1;
}

bool AsyncSocket::GetPeerName(std::string& address, std::uint16_t& port) const {
    return m_handle >= 0 && AddressOf(m_handle, true, address, port);
}

bool AsyncSocket::GetSockName(std::string& address, std::uint16_t& port) const {
    return m_handle >= 0 && AddressOf(m_handle, false, address, port);
}

void AsyncSocket::OnReadable(std::uint32_t ready) {
    const std::weak_ptr<bool> alive = m_alive;
    m_reading = false;  // no re-entry while the handler runs
    SocketReactor::Instance().Watch(m_watch, false, m_writing);
    m_inReadHandler = true;

    if (m_events & FD_ACCEPT) {
        OnAccept(0);
    } else {
        // Readable with no end of stream and no error means bytes to read;
        // otherwise a peek tells whether any come before the end.
        char next = 0;
        const long peeked = (ready & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)) == 0
                                ? 1
                                : ::recv(m_handle, &next, 1, MSG_PEEK);
        if (peeked > 0) {
            if (m_events & FD_READ) {
                OnReceive(0);
            }
        } else if (peeked == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            m_closeReported = true;
            if (m_events & FD_CLOSE) {
                OnClose(peeked == 0 ? 0 : errno);
            }
        }
    }

    if (!alive.expired()) {
        m_inReadHandler = false;
        if (m_acceptPaused && m_watch != 0) {
            ResumeAcceptingLater();
        }
        WatchEvents();
    }
}

void AsyncSocket::OnWritable() {
    {
        std::lock_guard lock(m_ioMutex);
        if (!m_pending.empty()) {
            const long sent = ::send(m_handle, m_pending.data(), m_pending.size(), MSG_NOSIGNAL);
            if (sent > 0) {
                m_pending.erase(0, std::size_t(sent));
            } else if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                m_pending.clear();  // the connection failed; its close is reported separately
            }
            if (!m_pending.empty()) {
                return;  // still full: stay watching
            }
        }
    }
    WatchWriting(false);
    if (m_events & FD_WRITE) {
        OnSend(0);
    }
}

void AsyncSocket::OnReceive(int) {}
void AsyncSocket::OnSend(int) {}
void AsyncSocket::OnOutOfBandData(int) {}
void AsyncSocket::OnAccept(int) {}
void AsyncSocket::OnConnect(int) {}
void AsyncSocket::OnClose(int) {}
