// The main window and a keyboard output that fills up: reading from every
// client stops while it is full, including clients that connect meanwhile,
// and goes on when the output calls back from its own thread; nothing is
// lost or reordered, and a close comes after the bytes sent before it. Exit
// and the keyboard-output commands reach the output.
#include <QTest>
#include <thread>

#include "exchange/pages/CReceDlg.h"
#include "tests/support/ListeningFixture.h"

namespace {

QString Shown(ListeningFixture& fixture) {
    return QString::fromStdU16String(fixture.dialog.RecePage()->m_receivedText.ToString());
}

}  // namespace

class KeyboardBackPressureTest : public QObject {
    Q_OBJECT

private slots:
    void readingPausesWhileFullAndResumesOnRoom() {
        ListeningFixture fixture;
        fixture.dialog.OnCommand(ID_KEYBOARD_OUTPUT_ON);
        auto first = fixture.Connect();
        QVERIFY(first);
        fixture.keyboard.full = true;
        QVERIFY(first->Send("one|"));
        QTRY_COMPARE(Shown(fixture), QStringLiteral("one|"));
        QVERIFY(fixture.dialog.ReceivingPaused());

        // While paused: more bytes, a client that connects and sends, and a
        // close after bytes. None of it is read yet.
        auto second = fixture.Connect();
        QVERIFY(second);
        QVERIFY(first->Send("two|"));
        QTest::qWait(50);
        QVERIFY(second->Send("three|"));
        QTest::qWait(50);
        QVERIFY(first->Send("four|"));
        first->Close();
        QTest::qWait(300);
        QCOMPARE(Shown(fixture), QStringLiteral("one|"));
        QCOMPARE(fixture.List()->GetCount(), 2);

        fixture.keyboard.full = false;
        std::thread([room = fixture.keyboard.onRoom] { room(); }).join();
        QTRY_VERIFY(!fixture.dialog.ReceivingPaused());
        QTRY_COMPARE(fixture.List()->GetCount(), 1);
        const QString shown = Shown(fixture);
        // Each client's bytes in order; the first one's all before its close.
        QVERIFY2(shown.startsWith("one|two|") || shown.startsWith("one|three|two|"),
                 qPrintable(shown));
        QVERIFY2(shown.contains("two|four|"), qPrintable(shown));
        QCOMPARE(shown.size(), QStringLiteral("one|two|three|four|").size());
        QVERIFY(second->Send("five|"));
        QTRY_VERIFY(Shown(fixture).endsWith("five|"));
    }

    void exitAndTheKeyboardOutputCommandsReachTheOutput() {
        MainWindowFixture fixture(1, {{"app_Keyboard_Output", 1}});
        QCOMPARE(fixture.keyboard.enabledCalls, std::vector<bool>{true});
        fixture.dialog.OnCommand(ID_KEYBOARD_OUTPUT_OFF);
        fixture.dialog.OnCommand(ID_KEYBOARD_OUTPUT_ON);
        QCOMPARE(fixture.keyboard.enabledCalls, (std::vector<bool>{true, false, true}));
        QCOMPARE(fixture.keyboard.shutdowns, 0);
        // The close box, like Exit, is command 2.
        fixture.dialog.close();
        QCOMPARE(fixture.keyboard.shutdowns, 1);
        QVERIFY(!fixture.dialog.isVisible());
    }
};

QTEST_MAIN(KeyboardBackPressureTest)
#include "KeyboardBackPressureTest.moc"
