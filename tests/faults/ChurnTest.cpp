#include <QElapsedTimer>
#include <QSet>
#include <QTest>

#include "exchange/pages/CReceDlg.h"
#include "tests/faults/ChurnClients.h"
#include "tests/faults/ClientsCheck.h"
#include "tests/faults/FaultSupport.h"
#include "tests/support/ListeningFixture.h"

namespace {

QStringList ShownLines(ListeningFixture& fixture) {
    QStringList lines =
        QString::fromStdU16String(fixture.dialog.RecePage()->m_receivedText.ToString())
            .split(QStringLiteral("\r\n"));
    lines.removeLast();  // after the last break
    return lines;
}

}  // namespace

// The short form of the churn driver: devices connecting and leaving in a
// tight loop, in every way devices leave, beside one that stays. The lists,
// counts and controls agree with the table after every event, no scan the
// server took in is lost or shown twice, and the process ends up with the
// descriptors it had.
class ChurnTest : public QObject {
    Q_OBJECT

private slots:
    void churnLeavesNothingBehind() {
        ListeningFixture fixture;
        auto steady = fixture.Connect();
        QVERIFY(steady);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const int baseline = OpenDescriptorCount();

        // Few enough that the listen backlog rarely overflows, which would
        // leave devices waiting a second for their connect to be retried.
        constexpr int kDevices = 4;
        ChurnClients churn(fixture.Port(), kDevices);
        churn.Start();
        QString inconsistency;
        QElapsedTimer elapsed;
        elapsed.start();
        int steadyScans = 0;
        RunUntil([&] {
            if (inconsistency.isEmpty()) {
                inconsistency = ClientsInconsistency(fixture.dialog);
            }
            if (elapsed.elapsed() / 100 > steadyScans) {
                steady->Send("steady " + std::to_string(steadyScans++) + "\r\n");
            }
            return elapsed.elapsed() >= 1500;
        });
        churn.Stop();
        QVERIFY2(inconsistency.isEmpty(), qPrintable(inconsistency));
        QVERIFY2(churn.Counts().connections > kDevices,
                 qPrintable(QStringLiteral("%1 connections, %2 failed")
                                .arg(churn.Counts().connections)
                                .arg(churn.Counts().failedConnects)));

        QTRY_COMPARE(fixture.List()->GetCount(), 1);
        fixture.VerifyClients({steady.get()});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(OpenDescriptorCount(), baseline);

        // Every confirmed scan once; any other scan at most once; nothing else.
        QStringList required;
        for (const std::string& scan : churn.ConfirmedScans()) {
            required << QString::fromStdString(scan).chopped(2);
        }
        for (int i = 0; i < steadyScans; ++i) {
            required << QStringLiteral("steady %1").arg(i);
        }
        QSet<QString> allowed(required.begin(), required.end());
        for (const std::string& scan : churn.UnconfirmedScans()) {
            allowed.insert(QString::fromStdString(scan).chopped(2));
        }
        QTRY_VERIFY(ShownLines(fixture).contains(required.last()));
        const QStringList shown = ShownLines(fixture);
        QCOMPARE(QSet<QString>(shown.begin(), shown.end()).size(), shown.size());
        for (const QString& scan : required) {
            QVERIFY2(shown.contains(scan), qPrintable(scan));
        }
        for (const QString& scan : shown) {
            QVERIFY2(allowed.contains(scan), qPrintable(scan));
        }
        QVERIFY(fixture.messages.messages.empty());
    }
};

QTEST_MAIN(ChurnTest)
#include "ChurnTest.moc"
