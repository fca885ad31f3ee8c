#pragma once

#include <sys/resource.h>

#include <functional>

#include <QString>
#include <QTemporaryDir>

// Runs the event loop until done() holds or timeoutMs pass. Unlike
// QTest::qWaitFor it does not sleep between passes, so a busy socket is read
// as fast as the window reads it.
bool RunUntil(const std::function<bool()>& done, int timeoutMs = 5000);

// For a driver, before its QApplication: offscreen, with config and runtime
// folders of its own inside folder, so no real user's settings are touched.
void UsePrivateOffscreenSession(const QTemporaryDir& folder);

// How many descriptors this process has open.
int OpenDescriptorCount();

// Lowers this process's soft limit on open descriptors to its lowest free
// descriptor, so that the next descriptor anyone opens fails with EMFILE.
// The old limit comes back on destruction.
class DescriptorLimit {
public:
    DescriptorLimit();
    ~DescriptorLimit();
    DescriptorLimit(const DescriptorLimit&) = delete;
    DescriptorLimit& operator=(const DescriptorLimit&) = delete;

    bool Lowered() const { return m_lowered; }

private:
    rlimit m_saved{};
    bool m_lowered = false;
};

// A private mount namespace for the calling thread, in which a test may mount
// a small file system or make a path read-only without the rest of the
// machine seeing it. Mount namespaces belong to threads, so the main thread
// (which runs the window and writes its files) can enter one in the middle of
// a test; it goes back to the old one on destruction, and the private mounts
// vanish with the namespace.
class PrivateMounts {
public:
    PrivateMounts();
    ~PrivateMounts();
    PrivateMounts(const PrivateMounts&) = delete;
    PrivateMounts& operator=(const PrivateMounts&) = delete;

    // Why there is no private namespace (no privilege, for one), or empty.
    QString Error() const { return m_error; }

    bool MountTmpfs(const QString& folder, int sizeBytes);
    // Read-only even for root: the mount refuses writes, not the file mode.
    bool BindReadOnly(const QString& path);

private:
    int m_original = -1;
    QString m_error;
};
