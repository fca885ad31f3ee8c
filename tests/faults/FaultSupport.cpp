/*
 * Brings about faults for tests: descriptors that run out, and file systems that are tiny or
 * read-only. Each fault lasts as long as its object, whose destructor puts back what the
 * constructor saved. A constructor that fails only records it, so a test asks Lowered() or Error()
 * first.
 */
#include "tests/faults/FaultSupport.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include <QDeadlineTimer>
#include <QDir>
#include <QTest>

bool RunUntil(const std::function<bool()>& done, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    // done() is asked before the clock, so a condition that already holds succeeds even with a
    // timeout of 0.
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QTest::qWait(2);
    }
    return true;
}

void UsePrivateOffscreenSession(const QTemporaryDir& folder) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CONFIG_HOME", folder.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", folder.filePath(QStringLiteral("runtime")).toUtf8());
}

int OpenDescriptorCount() {
    // Less the one descriptor QDir holds open on the listing itself.
    return int(QDir(QStringLiteral("/proc/self/fd"))
                   .entryList(QDir::NoDotAndDotDot | QDir::System)
                   .size()) -
           1;
}

DescriptorLimit::DescriptorLimit() {
    if (::getrlimit(RLIMIT_NOFILE, &m_saved) != 0) {
        return;
    }
    // Duplicating descriptor 0 yields the lowest free number, given back at once. With 0 to 6 open
    // that is 7, and a limit of 7 allows only 0 to 6.
    const int lowestFree = ::fcntl(0, F_DUPFD_CLOEXEC, 0);
    if (lowestFree < 0) {
        return;
    }
    ::close(lowestFree);
    rlimit lowered = m_saved;
    lowered.rlim_cur = rlim_t(lowestFree);
    m_lowered = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
}

DescriptorLimit::~DescriptorLimit() {
    if (m_lowered) {
        ::setrlimit(RLIMIT_NOFILE, &m_saved);
    }
}

PrivateMounts::PrivateMounts() {
    m_original = ::open("/proc/thread-self/ns/mnt", O_RDONLY | O_CLOEXEC);
    if (m_original < 0) {
        m_error = QStringLiteral("cannot open the mount namespace: ") + std::strerror(errno);
        return;
    }
    if (::unshare(CLONE_NEWNS) != 0) {
        m_error = QStringLiteral("no private mount namespace (unshare: %1)")
                      .arg(QString::fromLocal8Bit(std::strerror(errno)));
        ::close(m_original);
        m_original = -1;
        return;
    }
    // Without this, mounts made here would propagate to the shared tree.
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        // m_original stays open here, so the destructor still leaves the new namespace, while both
        // mount methods refuse because m_error is set.
        m_error = QStringLiteral("cannot make the mounts private: ") + std::strerror(errno);
    }
}

PrivateMounts::~PrivateMounts() {
    if (m_original >= 0) {
        ::setns(m_original, CLONE_NEWNS);
        ::close(m_original);
    }
}

bool PrivateMounts::MountTmpfs(const QString& folder, int sizeBytes) {
    const QByteArray options = "size=" + QByteArray::number(sizeBytes);
    return m_error.isEmpty() && ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs",
                                        MS_NOSUID | MS_NODEV, options.constData()) == 0;
}

bool PrivateMounts::BindReadOnly(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    // Binding the path onto itself makes it a mount of its own, which the second call can then
    // turn read-only. The kernel ignores MS_RDONLY on the first bind, hence two steps.
    return m_error.isEmpty() &&
           ::mount(name.constData(), name.constData(), nullptr, MS_BIND, nullptr) == 0 &&
           ::mount(nullptr, name.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) ==
               0;
}
