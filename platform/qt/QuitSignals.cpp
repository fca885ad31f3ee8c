#include "platform/qt/QuitSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr char kSignalled = 1;
constexpr char kStop = 0;

// The handler may only write: the byte wakes the waiting thread, which does
// the rest. The handler and the pipe stay for the rest of the process's
// life: a signal while the program ends then finds nobody reading and cannot
// cut the end short, nor write into a file that took the pipe's number.
int g_pipe[2] = {-1, -1};

void OnSignal(int) {
    const int saved = errno;
    [[maybe_unused]] const ssize_t written = write(g_pipe[1], &kSignalled, 1);
    errno = saved;
}

}  // namespace

QuitSignals::QuitSignals(std::function<void()> onSignal, std::function<void()> onQuit)
    : m_onSignal(std::move(onSignal)), m_onQuit(std::move(onQuit)) {
    if (g_pipe[0] < 0 && pipe2(g_pipe, O_CLOEXEC) != 0) {
        return;
    }
    // A full pipe must not block the handler; one byte waiting is enough.
    fcntl(g_pipe[1], F_SETFL, O_NONBLOCK);
    m_thread = std::thread([this] { Wait(); });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : kSignals) {
        sigaction(signal, &action, nullptr);
    }
}

QuitSignals::~QuitSignals() {
    if (m_thread.joinable()) {
        [[maybe_unused]] const ssize_t written = write(g_pipe[1], &kStop, 1);
        m_thread.join();
    }
}

void QuitSignals::Wait() {
    for (;;) {
        char byte = kStop;
        const ssize_t n = read(g_pipe[0], &byte, 1);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0 || byte == kStop) {
            return;
        }
        m_onSignal();
        QMetaObject::invokeMethod(this, m_onQuit, Qt::QueuedConnection);
    }
}
