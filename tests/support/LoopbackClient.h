#pragma once

#include <cstdint>
#include <string>

// A device as a test plays it: a blocking TCP client of 127.0.0.1.
class LoopbackClient {
public:
    explicit LoopbackClient(std::uint16_t serverPort);
    ~LoopbackClient();
    LoopbackClient(const LoopbackClient&) = delete;
    LoopbackClient& operator=(const LoopbackClient&) = delete;

    bool Connected() const { return m_handle >= 0; }
    std::uint16_t LocalPort() const { return m_localPort; }

    bool Send(const std::string& bytes);
    // Up to the bytes that arrive within timeoutMs; stops early at the peer's close.
    std::string Receive(int timeoutMs);
    // True when the server has closed the connection (end of stream seen).
    bool ServerClosed(int timeoutMs);
    // An orderly close, or a reset that discards the connection at once.
    void Close();
    void Reset();
    void ShutdownWrite();

private:
    int m_handle = -1;
    std::uint16_t m_localPort = 0;
};
