#include <unistd.h>

#include <optional>

#include <QDir>
#include <QPlainTextEdit>
#include <QTest>

#include "exchange/pages/CSendDlg.h"
#include "exchange/pages/SendWorker.h"
#include "resources/ResourceIds.h"
#include "resources/ResourceTypes.h"
#include "tests/faults/ClientsCheck.h"
#include "tests/support/ListeningFixture.h"

namespace {

QByteArray ThreadName(const QString& task) {
    QFile file(QStringLiteral("/proc/self/task/%1/comm").arg(task));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Threads that bear the program's name, as send workers do; Qt's own pooled
// threads come and go under names of their own.
int ThreadsNamedLikeTheProgram() {
    const QByteArray name = ThreadName(QString::number(::getpid()));
    int count = 0;
    for (const QString& task :
         QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        count += ThreadName(task) == name;
    }
    return count;
}

// True when bytes are whole messages one after another, the last perhaps cut
// short by the close.
bool WholeMessagesThenPart(const std::string& bytes, const std::string& message) {
    std::size_t at = 0;
    while (bytes.size() - at >= message.size()) {
        if (bytes.compare(at, message.size(), message) != 0) {
            return false;
        }
        at += message.size();
    }
    return message.compare(0, bytes.size() - at, bytes, at) == 0;
}

// What a client receives while the window runs, until the server closes the
// connection, count bytes are there, or the time is up.
std::string ReceiveWhileRunning(LoopbackClient& client, std::size_t count, int timeoutMs = 5000) {
    std::string received;
    (void)QTest::qWaitFor(
        [&] {
            const std::size_t before = received.size();
            received += client.Receive(5);
            return received.size() >= count ||
                   (received.size() == before && client.ServerClosed(0));
        },
        timeoutMs);
    return received;
}

enum class Ending { Reset, Close, DisconnectAll, DisconnectSelected, ReadToTheEnd };

}  // namespace

// Send workers racing the end of their connection, on whichever side it
// ends, with messages too large for the connection to take at once. Meant to
// run under the thread sanitizer as well: nothing may touch a connection that
// is being closed, or a message half-kept for a closed one.
class SendRaceTest : public QObject {
    Q_OBJECT

private slots:
    void sendsRaceDisconnects() {
        ListeningFixture fixture;
        const int threadsBefore = ThreadsNamedLikeTheProgram();
        // Far more than a new connection takes at once: part of each message
        // waits in the connection for the client to read.
        QString text;
        for (int line = 0; line < 20000; ++line) {
            text += QStringLiteral("line %1\n").arg(line, 6, 10, QChar(u'0'));
        }
        Control<QPlainTextEdit>(fixture.dialog.SendPage(), IDC_SEND_EDIT)->setPlainText(text);
        // On the wire: LF as CR LF in code page 1252, and a zero byte.
        std::string message = text.replace(u'\n', QStringLiteral("\r\n")).toStdString();
        message.push_back('\0');

        const Ending endings[] = {Ending::Reset, Ending::Close, Ending::DisconnectAll,
                                  Ending::DisconnectSelected, Ending::ReadToTheEnd};
        for (int round = 0; round < 20; ++round) {
            const Ending ending = endings[round % 5];
            auto client = fixture.Connect();
            QVERIFY(client);
            for (int send = 0; send < 3; ++send) {
                StartSendWorker(fixture.dialog.SendPage());  // as a click does, enabled or not
            }
            QTest::qWait(round % 3);

            std::string received;
            switch (ending) {
                case Ending::Reset:
                    client->Reset();
                    break;
                case Ending::Close:
                    client->Close();
                    break;
                case Ending::DisconnectAll:
                    fixture.dialog.DisconnectAllClients();
                    received = ReceiveWhileRunning(*client, 3 * message.size());
                    break;
                case Ending::DisconnectSelected:
                    fixture.List()->SetCurSel(0);
                    fixture.dialog.DisconnectSelectedClient();
                    received = ReceiveWhileRunning(*client, 3 * message.size());
                    break;
                case Ending::ReadToTheEnd:
                    received = ReceiveWhileRunning(*client, 3 * message.size());
                    QCOMPARE(received.size(), 3 * message.size());
                    client->Close();
                    break;
            }
            QVERIFY2(WholeMessagesThenPart(received, message),
                     qPrintable(QStringLiteral("round %1: %2 bytes not whole messages")
                                    .arg(round)
                                    .arg(received.size())));
            QTRY_COMPARE(fixture.List()->GetCount(), 0);
            const QString inconsistency = ClientsInconsistency(fixture.dialog);
            QVERIFY2(inconsistency.isEmpty(), qPrintable(inconsistency));

            // A worker still on its way would serve the next round's client.
            QTRY_COMPARE(ThreadsNamedLikeTheProgram(), threadsBefore);
            QTest::qWait(1);  // for what the last workers handed back
        }

        // A worker that came after its client had gone found none selected.
        for (const std::string& shown : fixture.messages.messages) {
            QCOMPARE(QString::fromStdString(shown), QStringLiteral("没有指定客户端！"));
        }
    }

    // The window closes with sends on their way, some still waiting for the
    // page to take their text: no worker outlives the page, and what the
    // client got before the server closed is whole messages.
    void workersEndWithTheirPage() {
        const std::string message("scan me\0", 8);
        for (int round = 0; round < 6; ++round) {
            std::optional<ListeningFixture> fixture(std::in_place);
            const int threadsBefore = ThreadsNamedLikeTheProgram();
            Control<QPlainTextEdit>(fixture->dialog.SendPage(), IDC_SEND_EDIT)
                ->setPlainText(QStringLiteral("scan me"));
            auto client = fixture->Connect();
            QVERIFY(client);
            for (int send = 0; send < 3; ++send) {
                StartSendWorker(fixture->dialog.SendPage());
            }
            QTest::qWait(round % 3);  // none, some or all of the workers have had their text

            fixture.reset();
            QCOMPARE(ThreadsNamedLikeTheProgram(), threadsBefore);
            const std::string received = ReceiveWhileRunning(*client, 3 * message.size());
            QVERIFY2(client->ServerClosed(0), qPrintable(QStringLiteral("round %1").arg(round)));
            QVERIFY2(WholeMessagesThenPart(received, message),
                     qPrintable(QStringLiteral("round %1: %2 bytes not whole messages")
                                    .arg(round)
                                    .arg(received.size())));
        }
    }
};

QTEST_MAIN(SendRaceTest)
#include "SendRaceTest.moc"
