/*
 * Passes a string between threads under a mutex, with a flag that stays set after the first
 * Publish.
 */
#include "platform/parent_window/PublishedParentWindow.h"

PublishedParentWindow::PublishedParentWindow(std::chrono::milliseconds firstShowWait)
    : m_firstShowWait(firstShowWait) {}

void PublishedParentWindow::Publish(std::string handle) {
    std::lock_guard lock(m_mutex);
    m_known = true;
    m_handle = std::move(handle);
    m_changed.notify_all();
}

void PublishedParentWindow::Withdraw() {
    Publish({});
}

std::string PublishedParentWindow::Handle() {
    std::unique_lock lock(m_mutex);
    // After a timeout the flag is still unset, so the next call waits again.
    m_changed.wait_for(lock, m_firstShowWait, [this] { return m_known; });
    return m_handle;
}
