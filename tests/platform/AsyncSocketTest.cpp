#include <memory>
#include <string>
#include <vector>

#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include "platform/qt/AsyncSocket.h"
#include "tests/support/LoopbackClient.h"

namespace {

// Reads a few bytes per event, so that one message takes many events.
class RecordingConnection : public AsyncSocket {
public:
    std::string received;
    int closes = 0;
    int failedReads = 0;  // a receive event with nothing to read
    int reentries = 0;
    std::string receivedAtClose;
    // Run inside the first receive handler of any connection, once.
    static inline std::function<void()> s_insideFirstHandler;

protected:
    void OnReceive(int) override {
        reentries += m_inHandler ? 1 : 0;
        m_inHandler = true;
        char buffer[7];
        const long n = Receive(buffer, sizeof buffer);
        if (n > 0) {
            received.append(buffer, std::size_t(n));
        } else {
            ++failedReads;
        }
        if (const auto inside = std::exchange(s_insideFirstHandler, nullptr)) {
            inside();
        }
        m_inHandler = false;
    }
    void OnClose(int) override {
        ++closes;
        receivedAtClose = received;
    }

private:
    bool m_inHandler = false;
};

class Listener : public AsyncSocket {
public:
    std::vector<std::unique_ptr<RecordingConnection>> connections;

    std::uint16_t Start() {
        std::string address;
        std::uint16_t port = 0;
        if (!Create(0, "127.0.0.1", FD_ACCEPT) || !Listen(5) || !GetSockName(address, port)) {
            return 0;
        }
        return port;
    }

protected:
    void OnAccept(int) override {
        auto connection = std::make_unique<RecordingConnection>();
        if (Accept(*connection)) {
            connection->AsyncSelect(FD_READ | FD_WRITE | FD_CLOSE);
            connections.push_back(std::move(connection));
        }
    }
};

// Runs the event loop for a while inside a handler, as a modal box does.
void RunNestedLoop(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

class AsyncSocketTest : public QObject {
    Q_OBJECT

private slots:
    // Every byte that came before the end of stream is offered first; the
    // end is told once, however it came.
    void closeComesOnceAfterEveryByte_data() {
        QTest::addColumn<bool>("reset");
        QTest::newRow("orderly close") << false;
        QTest::newRow("reset") << true;
    }
    void closeComesOnceAfterEveryByte() {
        QFETCH(bool, reset);
        Listener listener;
        const std::uint16_t port = listener.Start();
        QVERIFY(port != 0);
        std::string message;
        for (int i = 0; i < 300; ++i) {
            message += char('a' + i % 26);
        }
        {
            LoopbackClient client(port);
            QVERIFY(client.Connected());
            QVERIFY(QTest::qWaitFor([&] { return listener.connections.size() == 1; }));
            QVERIFY(client.Send(message));
            if (!reset) {
                client.Close();
            } else {
                QVERIFY(QTest::qWaitFor(
                    [&] { return listener.connections[0]->received.size() == message.size(); }));
                client.Reset();
            }
        }
        const RecordingConnection& connection = *listener.connections[0];
        QVERIFY(QTest::qWaitFor([&] { return connection.closes > 0; }));
        QTest::qWait(100);
        QCOMPARE(connection.closes, 1);
        QCOMPARE(connection.receivedAtClose, message);
        QCOMPARE(connection.failedReads, 0);
    }

    // A handler that runs a nested event loop is not entered again for its
    // own socket, other sockets are served meanwhile, and no socket is told
    // of data that a nested pass has already taken.
    void nestedLoopInAHandler() {
        Listener listener;
        const std::uint16_t port = listener.Start();
        QVERIFY(port != 0);
        LoopbackClient first(port);
        LoopbackClient second(port);
        QVERIFY(QTest::qWaitFor([&] { return listener.connections.size() == 2; }));

        bool nested = false;
        RecordingConnection::s_insideFirstHandler = [&] {
            nested = true;
            RunNestedLoop(300);
        };
        // Both arrive before the loop looks, so one pass sees both sockets
        // ready and each needs two reads.
        QVERIFY(first.Send("0123456789"));
        QVERIFY(second.Send("abcdefghij"));
        QTest::qWait(20);
        QVERIFY(QTest::qWaitFor([&] {
            return listener.connections[0]->received.size() == 10 &&
                   listener.connections[1]->received.size() == 10;
        }));
        QTest::qWait(50);
        QVERIFY(nested);
        for (const auto& connection : listener.connections) {
            QCOMPARE(connection->reentries, 0);
            QCOMPARE(connection->failedReads, 0);
            QCOMPARE(connection->closes, 0);
        }
        QCOMPARE(listener.connections[0]->received, std::string("0123456789"));
        QCOMPARE(listener.connections[1]->received, std::string("abcdefghij"));
    }
};

QTEST_MAIN(AsyncSocketTest)
#include "AsyncSocketTest.moc"
