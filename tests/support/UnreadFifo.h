#pragma once

#include <atomic>
#include <future>
#include <thread>

#include <QByteArray>

// A FIFO that nobody reads, made by mkfifo at path. Should the code under
// test wait on it, a reader comes after five seconds to free it; Waited
// then tells, once the test has stopped, that it did.
class UnreadFifo {
public:
    explicit UnreadFifo(const QByteArray& path);
    ~UnreadFifo();

    bool Made() const { return m_made; }
    // Stops the rescuer; true when it had to open the FIFO.
    bool Waited();

private:
    QByteArray m_path;
    bool m_made = false;
    std::promise<void> m_finished;
    std::atomic<int> m_rescuer{-1};
    std::thread m_rescue;
    bool m_waited = false;
};
