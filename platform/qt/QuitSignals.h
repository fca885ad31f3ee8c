#pragma once

#include <functional>

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM (a logout, a service manager), SIGINT (Ctrl+C) and SIGHUP
// (the terminal went away) into a call on the event loop's thread, so that
// the program ends the way its own Exit ends it: typing stopped at once and
// the keyboard given back.
class QuitSignals : public QObject {
public:
    explicit QuitSignals(std::function<void()> onQuit);
    ~QuitSignals() override;

private:
    std::function<void()> m_onQuit;
    QSocketNotifier* m_notifier = nullptr;
};
