#pragma once

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

class CSendDlg;

// The send page's worker threads, one per press of Send: each sends the
// page's text to the client chosen in its combo box, as bytes of the ANSI code
// page followed by one zero byte. The page owns them and they end with it: a
// worker still waiting for the page to take its text is stopped (the page's
// thread, busy joining it, would never answer), and every worker is joined.
class SendWorkers {
public:
    explicit SendWorkers(CSendDlg& page) : m_page(page) {}
    ~SendWorkers();
    SendWorkers(const SendWorkers&) = delete;
    SendWorkers& operator=(const SendWorkers&) = delete;

    void Start();

private:
    struct Worker {
        std::jthread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };

    CSendDlg& m_page;
    std::vector<Worker> m_workers;
};

// Starts a worker of page, as a press of Send does.
void StartSendWorker(CSendDlg* page);
