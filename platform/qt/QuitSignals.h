#pragma once

#include <functional>
#include <thread>

#include <QObject>

// Turns SIGTERM (a logout, a service manager), SIGINT (Ctrl+C) and SIGHUP
// (the terminal went away) into the program's own Exit. A thread of its own
// waits for them, so that typing can be stopped the moment one comes,
// whatever the event loop is busy with (onSignal, on that thread); the rest
// of Exit follows on the event loop's thread (onQuit).
class QuitSignals : public QObject {
public:
    QuitSignals(std::function<void()> onSignal, std::function<void()> onQuit);
    ~QuitSignals() override;

private:
    void Wait();

    std::function<void()> m_onSignal;
    std::function<void()> m_onQuit;
    std::thread m_thread;
};
