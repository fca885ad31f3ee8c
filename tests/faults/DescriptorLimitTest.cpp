#include <QTest>

#include "exchange/pages/CReceDlg.h"
#include "tests/faults/FaultSupport.h"
#include "tests/support/ListeningFixture.h"

namespace {

QString Shown(ListeningFixture& fixture) {
    return QString::fromStdU16String(fixture.dialog.RecePage()->m_receivedText.ToString());
}

QString Row(const LoopbackClient& client) {
    return "IP: 127.0.0.1;   Port:" + QString::number(client.LocalPort()) + "; ";
}

}  // namespace

// The process reaches its limit of open descriptors while devices keep
// connecting. Accepting fails and says so once; the clients already connected
// go on being served, and the waiting devices are taken in as soon as a
// descriptor is free again.
class DescriptorLimitTest : public QObject {
    Q_OBJECT

private slots:
    void acceptFailsOnceAndServiceGoesOn() {
        ListeningFixture fixture(0);
        auto a = fixture.Connect();
        auto b = fixture.Connect();
        QVERIFY(a && b);

        // The waiting device's own socket is made before the limit; its
        // connection completes in the backlog without the server.
        auto waiting = std::make_unique<LoopbackClient>(fixture.Port());
        QVERIFY(waiting->Connected());
        DescriptorLimit limit;
        QVERIFY(limit.Lowered());

        // Long enough for a notifier that fires on every pass to have
        // shown thousands of boxes.
        QTest::qWait(300);
        QCOMPARE(fixture.messages.messages.size(), size_t(1));
        QCOMPARE(fixture.LastMessage(), QStringLiteral("Cannot Accept Connection!"));
        fixture.VerifyClients({a.get(), b.get()});

        QVERIFY(a->Send("scan A\r\n"));
        QTRY_COMPARE(Shown(fixture), QStringLiteral("scan A\r\n"));
        QVERIFY(b->Send("scan B\r\n"));
        QTRY_COMPARE(Shown(fixture), QStringLiteral("scan A\r\nscan B\r\n"));

        // B leaves: its descriptors are free, and the waiting device gets in.
        b->Close();
        QTRY_VERIFY(fixture.ListRows().contains(Row(*waiting)));
        fixture.VerifyClients({a.get(), waiting.get()});
        QVERIFY(waiting->Send("scan W\r\n"));
        QTRY_VERIFY(Shown(fixture).endsWith(QStringLiteral("scan W\r\n")));
        QCOMPARE(fixture.messages.messages.size(), size_t(1));

        // Reaching the limit again after a success is told again, once.
        auto late = std::make_unique<LoopbackClient>(fixture.Port());
        QVERIFY(late->Connected());
        QTest::qWait(300);
        QCOMPARE(fixture.messages.messages.size(), size_t(2));
        fixture.VerifyClients({a.get(), waiting.get()});
        a->Close();
        QTRY_VERIFY(fixture.ListRows().contains(Row(*late)));
        fixture.VerifyClients({waiting.get(), late.get()});
        QCOMPARE(fixture.messages.messages.size(), size_t(2));
    }
};

QTEST_MAIN(DescriptorLimitTest)
#include "DescriptorLimitTest.moc"
