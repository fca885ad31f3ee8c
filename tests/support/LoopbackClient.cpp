/*
 * Opens a blocking connection in the constructor and owns its socket until Close(), Reset() or the
 * destructor. A handle of -1 means not connected or already closed, and the methods test for it
 * before using the socket.
 */
#include "tests/support/LoopbackClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

LoopbackClient::LoopbackClient(std::uint16_t serverPort) {
    const int handle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(serverPort);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (handle < 0 || ::connect(handle, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) {
        if (handle >= 0) {
            ::close(handle);
        }
        return;
    }
    m_handle = handle;
    // The system picks this end's port during connect, so it can only be asked for afterwards.
    sockaddr_in local{};
    socklen_t length = sizeof local;
    ::getsockname(handle, reinterpret_cast<sockaddr*>(&local), &length);
    m_localPort = ntohs(local.sin_port);
}

LoopbackClient::~LoopbackClient() {
    Close();
}

bool LoopbackClient::Send(const std::string& bytes) {
    std::size_t sent = 0;
    while (m_handle >= 0 && sent < bytes.size()) {
        // One send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed
        // peer into an error return instead of a SIGPIPE that would end the test process.
        const long n = ::send(m_handle, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        sent += std::size_t(n);
    }
    return m_handle >= 0;
}

std::string LoopbackClient::Receive(int timeoutMs) {
    std::string received;
    pollfd wait{m_handle, POLLIN, 0};
    // The timeout starts anew after each chunk.
    while (m_handle >= 0 && ::poll(&wait, 1, timeoutMs) > 0) {
        char buffer[4096];
        const long n = ::recv(m_handle, buffer, sizeof buffer, 0);
        if (n <= 0) {
            break;
        }
        received.append(buffer, std::size_t(n));
    }
    return received;
}

bool LoopbackClient::ServerClosed(int timeoutMs) {
    pollfd wait{m_handle, POLLIN, 0};
    if (m_handle < 0 || ::poll(&wait, 1, timeoutMs) <= 0) {
        return false;
    }
    char byte = 0;
    // Peeking leaves the byte for Receive(). Unread data gives 1 and so false; an orderly close
    // gives 0 and a reset -1.
    return ::recv(m_handle, &byte, 1, MSG_PEEK) <= 0;
}

void LoopbackClient::Close() {
    if (m_handle >= 0) {
        ::close(m_handle);
        m_handle = -1;
    }
}

void LoopbackClient::Reset() {
    if (m_handle >= 0) {
        // Lingering for zero seconds makes close send a reset instead of the normal end of stream.
        const linger abort{1, 0};
        ::setsockopt(m_handle, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    Close();
}

void LoopbackClient::ShutdownWrite() {
    if (m_handle >= 0) {
        ::shutdown(m_handle, SHUT_WR);
    }
}
