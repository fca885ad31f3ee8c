#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/qt/SocketReactor.h"

// Events a socket asks to be told about.
enum SocketEvents : unsigned {
    FD_READ = 1u << 0,
    FD_WRITE = 1u << 1,
    FD_OOB = 1u << 2,
    FD_ACCEPT = 1u << 3,
    FD_CONNECT = 1u << 4,
    FD_CLOSE = 1u << 5,
};

// A non-blocking IPv4 stream socket whose events arrive as calls of its
// handlers on the thread that runs the event loop (the user-interface
// thread). A peer's orderly close or reset is reported once, through OnClose,
// after every byte that arrived before it has been offered to OnReceive.
// A handler is never re-entered for the same socket, not even from a modal
// box it opens. Send and Close may be called from another thread; they are
// serialised, so a socket is never closed under a send in flight.
class AsyncSocket : private SocketEventHandler {
public:
    AsyncSocket();
    virtual ~AsyncSocket();
    AsyncSocket(const AsyncSocket&) = delete;
    AsyncSocket& operator=(const AsyncSocket&) = delete;

    // Makes the socket and binds it to address (dotted decimal) and port.
    bool Create(std::uint16_t port, const std::string& address, unsigned events);
    bool Listen(int backlog);
    // Takes a pending connection into connection, which must not be open.
    // When there is no descriptor to spare for it, the connection stays
    // pending and accept events pause for a moment before they try again.
    bool Accept(AsyncSocket& connection);
    // True from an accept that found no descriptor to spare until one succeeds.
    bool AcceptStarved() const { return m_acceptStarved; }
    void AsyncSelect(unsigned events);
    // Bytes read, 0 when the peer has closed, -1 on an error (none pending included).
    long Receive(void* buffer, std::size_t length);
    // Bytes taken by the system, or -1 on an error (a full send buffer included).
    long Send(const void* buffer, std::size_t length);

    enum class SendResult { Sent, Pending, Failed };
    // Sends a whole message, from any thread. What the system cannot take at
    // once is kept, after any message still waiting, and Pending is returned:
    // the owner thread must then call SendPendingWhenWritable. The kept bytes
    // are dropped when the socket closes or a send fails.
    SendResult SendWhole(std::string_view message);
    // Owner thread only: sends the kept bytes as the socket becomes writable.
    void SendPendingWhenWritable();
    // Closing a socket that is not open does nothing.
    void Close();
    // While paused, receive events (and a peer's close, which comes after the
    // bytes) are held back; what arrives waits in the system, whose flow
    // control then slows the peer. Resuming reports what has waited.
    void PauseReceiving(bool paused);

    bool GetPeerName(std::string& address, std::uint16_t& port) const;
    bool GetSockName(std::string& address, std::uint16_t& port) const;
    int Handle() const { return m_handle; }

protected:
    virtual void OnReceive(int errorCode);
    virtual void OnSend(int errorCode);
    virtual void OnOutOfBandData(int errorCode);
    virtual void OnAccept(int errorCode);
    virtual void OnConnect(int errorCode);
    virtual void OnClose(int errorCode);

private:
    void Attach(int handle);
    void WatchEvents();
    void ResumeAcceptingLater();
    void OnReadable(std::uint32_t ready) override;
    void OnWritable() override;
    void WatchWriting(bool on);

    int m_handle = -1;
    unsigned m_events = 0;
    bool m_closeReported = false;
    bool m_acceptStarved = false;
    bool m_acceptPaused = false;
    bool m_receivePaused = false;
    bool m_inReadHandler = false;
    std::string m_pending;      // bytes of whole messages not yet taken by the system
    std::uint64_t m_watch = 0;  // the socket's registration with the reactor; 0: none
    bool m_reading = false;
    bool m_writing = false;
    // Lets a handler destroy its own socket: the dispatcher checks it afterwards.
    std::shared_ptr<bool> m_alive;
    mutable std::mutex m_ioMutex;
};
