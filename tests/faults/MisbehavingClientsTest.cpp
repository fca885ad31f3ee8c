#include <atomic>
#include <thread>

#include <QTest>

#include "exchange/pages/CReceDlg.h"
#include "tests/faults/FaultSupport.h"
#include "tests/support/ListeningFixture.h"

namespace {

const ReceivedText& Received(ListeningFixture& fixture) {
    return fixture.dialog.RecePage()->m_receivedText;
}

QString Shown(ListeningFixture& fixture) {
    return QString::fromStdU16String(Received(fixture).ToString());
}

// Waits until the view holds text after position from; moves from past it.
// Each look reads only what arrived since the last one.
bool WaitUntilShownAfter(ListeningFixture& fixture, std::size_t& from, const QString& text) {
    return RunUntil([&] {
        const std::size_t size = Received(fixture).Size();
        const QString added = QString::fromStdU16String(Received(fixture).Substring(from, size));
        const qsizetype at = added.indexOf(text);
        if (at < 0) {
            // A later look can find it only where it was not yet whole.
            from = std::max(from, size - std::min(size, std::size_t(text.size() - 1)));
            return false;
        }
        from += std::size_t(at + text.size());
        return true;
    });
}

enum class Leaving { Close, Reset, ResetBeforeAccepted, HalfClose };

}  // namespace

Q_DECLARE_METATYPE(Leaving)

// Devices that go away in every way a device can, that never say anything,
// or that say far too much: the server keeps serving the others and shows
// everything each of them sent.
class MisbehavingClientsTest : public QObject {
    Q_OBJECT

private slots:
    void leavingLosesNothing_data() {
        QTest::addColumn<Leaving>("leaving");
        QTest::newRow("orderly close") << Leaving::Close;
        QTest::newRow("reset") << Leaving::Reset;
        QTest::newRow("reset before the server accepts") << Leaving::ResetBeforeAccepted;
        QTest::newRow("half-close, still reading") << Leaving::HalfClose;
    }

    void leavingLosesNothing() {
        QFETCH(Leaving, leaving);
        ListeningFixture fixture;
        auto steady = fixture.Connect();
        QVERIFY(steady);

        // Sent, and gone, before the window runs again: the server learns of
        // the scan and the leaving at the same time.
        std::unique_ptr<LoopbackClient> device =
            leaving == Leaving::ResetBeforeAccepted
                ? std::make_unique<LoopbackClient>(fixture.Port())
                : fixture.Connect();
        QVERIFY(device && device->Connected());
        QVERIFY(device->Send("last words\r\n"));
        switch (leaving) {
            case Leaving::Close:
                device->Close();
                break;
            case Leaving::Reset:
            case Leaving::ResetBeforeAccepted:
                device->Reset();
                break;
            case Leaving::HalfClose:
                device->ShutdownWrite();
                break;
        }

        QTRY_COMPARE(Shown(fixture), QStringLiteral("last words\r\n"));
        QTRY_COMPARE(fixture.List()->GetCount(), 1);
        fixture.VerifyClients({steady.get()});
        if (leaving == Leaving::HalfClose) {
            QVERIFY(device->ServerClosed(2000));  // its close is answered with one
        }
        QVERIFY(steady->Send("still served\r\n"));
        QTRY_COMPARE(Shown(fixture), QStringLiteral("last words\r\nstill served\r\n"));
        QVERIFY(fixture.messages.messages.empty());
    }

    // Connections that never send take nothing from those that do.
    void silentClientsHoldNothingUp() {
        ListeningFixture fixture;
        std::vector<std::unique_ptr<LoopbackClient>> silent;
        for (int i = 0; i < 40; ++i) {
            silent.push_back(fixture.Connect());
            QVERIFY(silent.back());
        }
        auto talker = fixture.Connect();
        QVERIFY(talker);
        for (int i = 0; i < 5; ++i) {
            QVERIFY(talker->Send("scan " + std::to_string(i) + "\r\n"));
        }
        QTRY_COMPARE(Shown(fixture),
                     QStringLiteral("scan 0\r\nscan 1\r\nscan 2\r\nscan 3\r\nscan 4\r\n"));
        QCOMPARE(fixture.List()->GetCount(), 41);

        // They leave as silently as they came, by close or by reset.
        for (std::size_t i = 0; i < silent.size(); ++i) {
            i % 2 ? silent[i]->Reset() : silent[i]->Close();
        }
        QTRY_COMPARE(fixture.List()->GetCount(), 1);
        fixture.VerifyClients({talker.get()});
        QVERIFY(fixture.messages.messages.empty());
    }

    // One device sends as fast as it can, without end; the scans of the
    // others are still shown while it does, and every byte of all of them is
    // shown exactly once.
    void floodHoldsNoOneElseUp() {
        ListeningFixture fixture;
        auto flooder = fixture.Connect();
        auto a = fixture.Connect();
        auto b = fixture.Connect();
        QVERIFY(flooder && a && b);

        constexpr std::size_t kChunk = 64 * 1024;
        constexpr std::size_t kCap = std::size_t(1) << 30;  // a bound, never meant to be reached
        std::atomic<bool> stop = false;
        std::atomic<bool> stopped = false;
        std::atomic<std::size_t> flooded = 0;
        std::thread flood([&] {
            const std::string chunk(kChunk, 'f');
            while (!stop && flooded < kCap && flooder->Send(chunk)) {
                flooded += kChunk;
            }
            stopped = true;
        });

        std::size_t seen = 0;
        const bool floodArrives = RunUntil([&] { return Received(fixture).Size() >= kChunk; });
        QStringList scans;
        bool shownDuringFlood = floodArrives;
        for (int i = 0; i < 6 && shownDuringFlood; ++i) {
            const QString scan = QStringLiteral("scan %1\r\n").arg(i);
            (i % 2 ? b : a)->Send(scan.toStdString());
            shownDuringFlood = WaitUntilShownAfter(fixture, seen, scan) && !stopped;
            scans << scan;
        }
        // The window keeps reading while the flooder finishes its last send.
        stop = true;
        if (!RunUntil([&] { return stopped.load(); }, 10000)) {
            flooder->ShutdownWrite();  // ends a send that would block the join
        }
        flood.join();
        QVERIFY(floodArrives);
        QVERIFY2(shownDuringFlood, "a scan waited for the flood to end");

        const std::size_t expected = flooded + std::size_t(scans.join(QString()).size());
        QVERIFY(RunUntil([&] { return Received(fixture).Size() >= expected; }, 20000));
        QCOMPARE(Received(fixture).Size(), expected);
        const QString shown = Shown(fixture);
        QCOMPARE(std::size_t(shown.count(u'f')), std::size_t(flooded));
        for (const QString& scan : scans) {
            QCOMPARE(shown.count(scan), 1);
        }
        QVERIFY(fixture.messages.messages.empty());
        fixture.VerifyClients({flooder.get(), a.get(), b.get()});
    }
};

QTEST_MAIN(MisbehavingClientsTest)
#include "MisbehavingClientsTest.moc"
