#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

// What the streaming devices send: scanner lines (30 characters and CR LF)
// or one line without any break.
enum class StreamShape { kScannerLines, kNoBreaks };

// Devices that send as fast as the server takes their bytes, from one thread
// of their own with non-blocking sockets and epoll, so that the window's
// thread does nothing for them. Each socket's bytes continue its own stream.
class StreamSender {
public:
    StreamSender(std::vector<int> sockets, StreamShape shape);
    ~StreamSender();
    StreamSender(const StreamSender&) = delete;
    StreamSender& operator=(const StreamSender&) = delete;

    // Starts sending bytes in all, shared evenly among the sockets; returns
    // at once. Finish waits until they are sent (or a socket fails).
    void Start(std::uint64_t bytes);
    // Returns whether every byte was sent.
    bool Finish();
    // Sends the next count bytes of the first socket's stream from the
    // calling thread, while no Start is under way.
    bool SendNow(std::size_t count);

private:
    void Run(std::vector<std::uint64_t> quotas);

    std::vector<int> m_sockets;
    std::vector<std::uint64_t> m_offsets;  // bytes each socket has sent so far
    std::string m_pattern;
    std::thread m_thread;
    bool m_ok = true;
};
