// A thousand devices connecting and leaving in a tight loop for a minute,
// in every way devices leave (close, reset, half-close; with a scan or
// without), beside a few devices that stay and scan on. Every 10 ms the
// driver checks that the client table, both lists, both counts and the
// controls agree; at the end, that no scan the server took in is lost or
// shown twice, that the devices that stayed were served throughout, and that
// the process has the descriptors it had before. Reports connections per
// second, what the system dropped at the listen backlog, the longest pass of
// the event loop, CPU and memory. Exits non-zero when a check fails.
//
// The devices run in this process, on a thread of their own, so the CPU time
// and the descriptor peak include theirs. A scan is required only where the
// server's close proved it read the connection to its end (see
// ChurnClients): with far more devices than the listen backlog of 5 holds,
// the system drops most connections before the server could accept them.
//
//   faults_churn_driver [--seconds S] [--devices N]
//
// Defaults: 60 s, 1000 devices.

#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <string>

#include "bench/faults/LoopPassWatch.h"
#include "exchange/pages/CReceDlg.h"
#include "tests/faults/ChurnClients.h"
#include "tests/faults/ClientsCheck.h"
#include "tests/faults/FaultSupport.h"
#include "tests/support/ListeningFixture.h"

namespace {

// A counter of the system's TCP statistics: the whole machine's, so other
// programs' connections count too.
long long NetstatCounter(const QByteArray& name) {
    QFile file(QStringLiteral("/proc/net/netstat"));
    if (!file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (qsizetype i = 0; i + 1 < lines.size(); i += 2) {
        const QList<QByteArray> names = lines[i].split(' ');
        const QList<QByteArray> values = lines[i + 1].split(' ');
        for (qsizetype j = 0; j < names.size() && j < values.size(); ++j) {
            if (names[j] == name) {
                return values[j].toLongLong();
            }
        }
    }
    return -1;
}

double CpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    int seconds = 60;
    int devices = 1000;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--seconds") {
            seconds = std::atoi(argv[i + 1]);
        } else if (name == "--devices") {
            devices = std::atoi(argv[i + 1]);
        } else {
            seconds = 0;
        }
    }
    if (argc % 2 == 0 || seconds < 1 || seconds > 600 || devices < 1 || devices > 5000) {
        std::fprintf(stderr, "usage: %s [--seconds S] [--devices N]\n", argv[0]);
        return 2;
    }
    QTemporaryDir session;
    UsePrivateOffscreenSession(session);
    QApplication app(argc, argv);
    ListeningFixture fixture(0);

    constexpr int kStaying = 5;
    std::vector<std::unique_ptr<LoopbackClient>> staying;
    for (int i = 0; i < kStaying; ++i) {
        staying.push_back(fixture.Connect());
        if (!staying.back()) {
            return 1;
        }
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const int baseline = OpenDescriptorCount();
    const long long overflowsBefore = NetstatCounter("ListenOverflows");
    const long long cookiesFailedBefore = NetstatCounter("SyncookiesFailed");

    QString inconsistency;
    std::uint64_t checks = 0;
    int mostDescriptors = baseline;
    QTimer checker;
    QObject::connect(&checker, &QTimer::timeout, [&] {
        ++checks;
        if (inconsistency.isEmpty()) {
            inconsistency = ClientsInconsistency(fixture.dialog);
        }
        mostDescriptors = std::max(mostDescriptors, OpenDescriptorCount());
    });
    checker.start(10);

    // The devices that stay scan twice a second each, from the driver's loop.
    int stayingScans = 0;
    QTimer scanner;
    QObject::connect(&scanner, &QTimer::timeout, [&] {
        staying[std::size_t(stayingScans % kStaying)]->Send("staying " +
                                                            std::to_string(stayingScans) + "\r\n");
        ++stayingScans;
    });
    scanner.start(1000 / (2 * kStaying));

    LoopPassWatch passes;
    passes.Start();

    const double cpuBefore = CpuSeconds();
    ChurnClients churn(fixture.Port(), devices);
    churn.Start();
    QElapsedTimer elapsed;
    elapsed.start();
    RunUntil([&] { return elapsed.elapsed() >= seconds * 1000; }, seconds * 1000 + 1000);
    churn.Stop();
    scanner.stop();
    const double churnSeconds = elapsed.elapsed() / 1000.0;
    const double cpu = CpuSeconds() - cpuBefore;

    // The server sees the last devices leave.
    const bool settled = RunUntil(
        [&] { return fixture.dialog.LogPage()->m_clientTable.Count() == std::size_t(kStaying); },
        30000);
    passes.Stop();
    checker.stop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const int descriptorsAfter = OpenDescriptorCount();
    if (inconsistency.isEmpty()) {
        inconsistency = ClientsInconsistency(fixture.dialog);
    }

    const std::string last = "staying " + std::to_string(stayingScans - 1);
    const auto shownLines = [&] {
        QStringList lines =
            QString::fromStdU16String(fixture.dialog.RecePage()->m_receivedText.ToString())
                .split(QStringLiteral("\r\n"));
        lines.removeLast();
        return lines;
    };
    RunUntil([&] { return shownLines().contains(QString::fromStdString(last)); });
    const QStringList shown = shownLines();
    const QSet<QString> shownSet(shown.begin(), shown.end());

    QSet<QString> allowed;
    std::size_t requiredMissing = 0;
    for (const std::string& scan : churn.ConfirmedScans()) {
        const QString line = QString::fromStdString(scan).chopped(2);
        requiredMissing += !shownSet.contains(line);
        allowed.insert(line);
    }
    for (int i = 0; i < stayingScans; ++i) {
        const QString line = QStringLiteral("staying %1").arg(i);
        requiredMissing += !shownSet.contains(line);
        allowed.insert(line);
    }
    std::size_t unconfirmedShown = 0;
    for (const std::string& scan : churn.UnconfirmedScans()) {
        const QString line = QString::fromStdString(scan).chopped(2);
        unconfirmedShown += shownSet.contains(line);
        allowed.insert(line);
    }
    std::size_t strangers = 0;
    for (const QString& line : shown) {
        strangers += !allowed.contains(line);
    }
    const std::size_t duplicates = std::size_t(shown.size()) - std::size_t(shownSet.size());

    const ChurnClients::Tally& tally = churn.Counts();
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("churn: %d devices for %.1f s, %d staying\n", devices, churnSeconds, kStaying);
    std::printf("connections: %llu (%.0f/s), %llu connects failed\n",
                (unsigned long long)tally.connections, tally.connections / churnSeconds,
                (unsigned long long)tally.failedConnects);
    std::printf(
        "half-closes: %llu answered by the server, %llu refused by the system, "
        "%llu waiting at the end; longest wait %.3f s\n",
        (unsigned long long)tally.halfCloses, (unsigned long long)tally.halfClosesRefused,
        (unsigned long long)tally.halfClosesWaiting, tally.longestHalfCloseWait);
    std::printf("listen backlog (whole machine): %lld overflows, %lld failed syncookies\n",
                NetstatCounter("ListenOverflows") - overflowsBefore,
                NetstatCounter("SyncookiesFailed") - cookiesFailedBefore);
    std::printf(
        "scans: %llu sent; %zu confirmed, %zu staying, missing %zu; "
        "unconfirmed %zu, of which shown %zu; shown twice %zu, unknown %zu\n",
        (unsigned long long)tally.scans, churn.ConfirmedScans().size(), std::size_t(stayingScans),
        requiredMissing, churn.UnconfirmedScans().size(), unconfirmedShown, duplicates, strangers);
    std::printf("consistency checks: %llu, %s\n", (unsigned long long)checks,
                inconsistency.isEmpty() ? "all agree" : qPrintable(inconsistency));
    std::printf("descriptors (devices' own included): %d before, at most %d, %d after\n", baseline,
                mostDescriptors, descriptorsAfter);
    std::printf("longest event-loop pass: %.2f ms\n", passes.LongestMicros() / 1000.0);
    std::printf("CPU: %.1f s over %.1f s; max resident %ld MB; messages %zu\n", cpu, churnSeconds,
                usage.ru_maxrss / 1024, fixture.messages.messages.size());

    const bool ok = settled && inconsistency.isEmpty() && descriptorsAfter == baseline &&
                    requiredMissing == 0 && duplicates == 0 && strangers == 0 &&
                    fixture.messages.messages.empty();
    std::printf("%s\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
