/*
 * Drives the main window through its buttons, menu items and commands, with real loopback
 * connections, and checks that rows, captions, selections and messages follow. MainWindowFixture
 * starts with an idle window, ListeningFixture with one that is already listening; both collect
 * the messages shown to the user in fixture.messages. The window learns of a client's close only
 * while the event loop runs, so the tests wait with QTRY_COMPARE before they look at the rows.
 * VerifyClients takes the expected clients in row order, which is the order they connected in.
 */
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>

#include "exchange/pages/CSendDlg.h"
#include "platform/qt/MenuBuilder.h"
#include "resources/ResourceIds.h"
#include "server/pages/CLogDlg.h"
#include "tests/support/ListeningFixture.h"
#include "tests/support/WidgetTestSupport.h"

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills the table for the
// slot of the same name, which then runs once per row.
class ServerTest : public QObject {
    Q_OBJECT

private slots:
    // Values must follow the order and the types of the columns, which is why the language is
    // written as 1u or 0u: Qt Test checks the type of what is streamed in, and a plain int would
    // not match the uint column.
    void startRefused_data() {
        QTest::addColumn<uint>("language");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty, Chinese") << 1u << ""
                                        << "请输入端口号！";
        QTest::newRow("empty, English") << 0u << ""
                                        << "Please Allocate Port!";
        QTest::newRow("letters") << 1u << "80a"
                                 << "端口错误；端口范围：0~65535";
        QTest::newRow("too large") << 0u << "65536"
                                   << "Port Error;Port Range:0~65535!";
        QTest::newRow("negative") << 0u << "-1"
                                  << "Port Error;Port Range:0~65535!";
        // "held" is not typed into the field; startRefused replaces it with a port that is already
        // in use.
        QTest::newRow("held, Chinese") << 1u << "held"
                                       << "开启监听失败！";
        QTest::newRow("held, English") << 0u << "held"
                                       << "Fail to Start Listening!";
    }

    // A refused start must leave everything as it was: one message, no listening, an editable port
    // field and the old button caption.
    void startRefused() {
        QFETCH(uint, language);
        QFETCH(QString, port);
        QFETCH(QString, message);
        MainWindowFixture fixture(language);
        // Declared outside the if so that it still holds its port when the button is clicked;
        // inside, it would be closed at the end of the block and the start could succeed.
        QTcpServer other;
        if (port == "held") {
            QVERIFY(other.listen(QHostAddress::LocalHost));
            port = QString::number(other.serverPort());
        }
        auto* portField = Control<QLineEdit>(fixture.dialog.LogPage(), IDC_PORT_EDIT);
        portField->setText(port);
        // Read before the click, so the later comparison works for both languages without a
        // caption column.
        const QString idleCaption = ControlText(fixture.dialog.LogPage(), IDC_LISTEN_BUTTON);

        QTest::mouseClick(Control<QPushButton>(fixture.dialog.LogPage(), IDC_LISTEN_BUTTON),
                          Qt::LeftButton);

        // Exactly one message: a bad port must not be reported a second time as a failed listen.
        QCOMPARE(fixture.messages.messages.size(), size_t(1));
        QCOMPARE(QString::fromStdString(fixture.messages.messages[0]), message);
        QVERIFY(!fixture.dialog.IsListening());
        QVERIFY(!portField->isReadOnly());
        QCOMPARE(ControlText(fixture.dialog.LogPage(), IDC_LISTEN_BUTTON), idleCaption);
    }

    void startAndStopAlternate_data() {
        QTest::addColumn<uint>("language");
        QTest::addColumn<QStringList>("listening");  // button, status, menu item
        QTest::addColumn<QStringList>("idle");
        QTest::newRow("Chinese") << 1u << QStringList{"关闭", "正在监听", "关闭监听"}
                                 << QStringList{"开始", "停止监听", "开始监听"};
        QTest::newRow("English") << 0u << QStringList{"Stop", "Listening", "Stop Listening"}
                                 << QStringList{"Start", "Idle", "Start Listening"};
    }

    // Each round stops through the menu and starts again through the button, so both ways must act
    // on the same state. Three rounds show that nothing is left over from an earlier start.
    void startAndStopAlternate() {
        QFETCH(uint, language);
        QFETCH(QStringList, listening);
        QFETCH(QStringList, idle);
        ListeningFixture fixture(language);
        // Reads the three texts afresh at each call, so one lambda serves both states.
        auto texts = [&] {
            return QStringList{ControlText(fixture.dialog.LogPage(), IDC_LISTEN_BUTTON),
                               ControlText(fixture.dialog.ClientArea(), IDC_STATUS_EDIT),
                               MenuItemAt(fixture.dialog.MenuBar(), {0, 0})->text()};
        };
        for (int round = 0; round < 3; ++round) {
            QVERIFY(fixture.dialog.IsListening());
            QCOMPARE(texts(), listening);
            QVERIFY(fixture.PortField()->isReadOnly());
            QVERIFY(fixture.Port() != 0);  // the port actually bound is shown

            MenuItemAt(fixture.dialog.MenuBar(), {0, 0})->trigger();  // command 32797
            QVERIFY(!fixture.dialog.IsListening());
            QCOMPARE(texts(), idle);
            QVERIFY(!fixture.PortField()->isReadOnly());
            // The item's text changes with the state but its command does not, so one command both
            // starts and stops.
            QCOMPARE(MenuItemCommand(MenuItemAt(fixture.dialog.MenuBar(), {0, 0})),
                     ID_TOGGLE_LISTENING);

            // After a stop the field still shows the port that was bound. Port 0 asks the system
            // for a free one again, so the restart does not depend on the old port being
            // available.
            fixture.PortField()->setText(QStringLiteral("0"));
            QTest::mouseClick(Control<QPushButton>(fixture.dialog.LogPage(), IDC_LISTEN_BUTTON),
                              Qt::LeftButton);
        }
        QVERIFY(fixture.messages.messages.empty());
    }

    // Clients come and go in any order; rows, counts and controls follow.
    void clientsComeAndGo() {
        ListeningFixture fixture;
        auto a = fixture.Connect();
        auto b = fixture.Connect();
        auto c = fixture.Connect();
        QVERIFY(a && b && c);
        fixture.VerifyClients({a.get(), b.get(), c.get()});
        // The first client to arrive is selected in both controls, and the two later ones do not
        // move that selection.
        QCOMPARE(fixture.List()->GetCurSel(), 0);
        QCOMPARE(fixture.Combo()->currentIndex(), 0);

        b->Close();
        QTRY_COMPARE(fixture.List()->GetCount(), 2);
        fixture.VerifyClients({a.get(), c.get()});

        // Position 1 is now C: disconnecting it closes C's connection.
        fixture.List()->SetCurSel(1);
        fixture.dialog.DisconnectSelectedClient();
        QVERIFY(c->ServerClosed(2000));
        // Checked without waiting: when the server ends the connection itself, the row must be
        // gone by the time the client has seen the close.
        fixture.VerifyClients({a.get()});

        a->Reset();  // a reset is a close as well, reported once
        QTRY_COMPARE(fixture.List()->GetCount(), 0);
        fixture.VerifyClients({});
        QVERIFY(fixture.messages.messages.empty());
    }

    // The client ends only its sending side and could still receive. The server takes the end of
    // the stream as a close all the same, even with data sent just before it.
    void halfCloseRemovesTheClient() {
        ListeningFixture fixture;
        auto a = fixture.Connect();
        QVERIFY(a);
        a->Send("data before the close\r\n");
        a->ShutdownWrite();
        QTRY_COMPARE(fixture.List()->GetCount(), 0);
        fixture.VerifyClients({});
    }

    void selectionFollowsRemovals() {
        ListeningFixture fixture;
        auto a = fixture.Connect();
        auto b = fixture.Connect();
        auto c = fixture.Connect();
        QVERIFY(a && b && c);

        // The selected row leaves: the first row is selected.
        fixture.List()->SetCurSel(2);
        fixture.Combo()->setCurrentIndex(2);
        c->Close();
        QTRY_COMPARE(fixture.List()->GetCount(), 2);
        QCOMPARE(fixture.List()->GetCurSel(), 0);
        // The combo box's selected entry left too: none is selected until the
        // next client comes, which then is not the one chosen but the first.
        QCOMPARE(fixture.Combo()->currentIndex(), -1);
        auto d = fixture.Connect();
        QVERIFY(d);
        // The rows are now A, B, D, so index 0 is A although D is the one that came.
        QCOMPARE(fixture.Combo()->currentIndex(), 0);

        // A selected entry stays selected when a client comes or another goes.
        fixture.List()->SetCurSel(1);
        fixture.Combo()->setCurrentIndex(1);
        auto e = fixture.Connect();
        QVERIFY(e);
        QCOMPARE(fixture.List()->GetCurSel(), 1);
        QCOMPARE(fixture.Combo()->currentIndex(), 1);
        a->Close();
        QTRY_COMPARE(fixture.List()->GetCount(), 3);
        QCOMPARE(fixture.List()->GetCurSel(), 0);  // B's row, moved up
        // Compared by text, since an index alone would not show that the entry is still B's.
        QCOMPARE(fixture.Combo()->currentText(), "127.0.0.1 : " + QString::number(b->LocalPort()));
        fixture.VerifyClients({b.get(), d.get(), e.get()});
    }

    void disconnectMessages_data() {
        QTest::addColumn<uint>("language");
        QTest::addColumn<int>("command");
        QTest::addColumn<bool>("withClient");
        QTest::addColumn<QString>("message");
        QTest::newRow("one, none selected, Chinese")
            << 1u << int(ID_DISCONNECT) << true << "没有指定客户端！";
        QTest::newRow("one, no clients, English")
            << 0u << int(ID_DISCONNECT) << false << "No Client Selected!";
        QTest::newRow("all, no clients, Chinese")
            << 1u << int(ID_DISCONNECT_ALL) << false << "没有连接客户端！";
        QTest::newRow("all, no clients, English")
            << 0u << int(ID_DISCONNECT_ALL) << false << "No Clients!";
    }

    void disconnectMessages() {
        QFETCH(uint, language);
        QFETCH(int, command);
        QFETCH(bool, withClient);
        QFETCH(QString, message);
        ListeningFixture fixture(language);
        std::unique_ptr<LoopbackClient> client;
        if (withClient) {
            client = fixture.Connect();
            QVERIFY(client);
            // Connecting selected the client, so the selection is cleared here; otherwise the
            // command would disconnect it instead of showing the message.
            fixture.List()->SetCurSel(-1);
        }
        fixture.dialog.OnCommand(command);
        QCOMPARE(fixture.LastMessage(), message);
        // The refused command must not remove anything, so the unselected client is still listed.
        QCOMPARE(fixture.List()->GetCount(), withClient ? 1 : 0);
    }

    // Disconnecting all clients touches neither the text on the send page nor the listening
    // itself: a new client can connect afterwards and becomes the only row.
    void disconnectAll() {
        ListeningFixture fixture;
        auto a = fixture.Connect();
        auto b = fixture.Connect();
        QVERIFY(a && b);
        auto* sendText = Control<QPlainTextEdit>(fixture.dialog.SendPage(), IDC_SEND_EDIT);
        sendText->setPlainText(QStringLiteral("typed, not sent"));

        MenuItemAt(fixture.dialog.MenuBar(), {0, 3})->trigger();  // command 32798

        QVERIFY(a->ServerClosed(2000));
        QVERIFY(b->ServerClosed(2000));
        fixture.VerifyClients({});
        QCOMPARE(sendText->toPlainText(), QStringLiteral("typed, not sent"));
        auto c = fixture.Connect();
        QVERIFY(c);
        fixture.VerifyClients({c.get()});
        QVERIFY(fixture.messages.messages.empty());
    }

    // Stopping leaves the clients connected, listed and removable, and a new
    // start appends after them.
    void stopKeepsClients() {
        ListeningFixture fixture;
        auto a = fixture.Connect();
        auto b = fixture.Connect();
        QVERIFY(a && b);
        fixture.dialog.ToggleListening();
        QVERIFY(!fixture.dialog.IsListening());
        QVERIFY(a->Send("still here\r\n"));
        // Gives the event loop time to handle the data, so the rows are checked after the stopped
        // server has dealt with it and not merely before.
        QTest::qWait(50);
        fixture.VerifyClients({a.get(), b.get()});

        a->Close();
        QTRY_COMPARE(fixture.List()->GetCount(), 1);
        fixture.VerifyClients({b.get()});

        // Stopping left the old port number in the field; 0 lets the restart take any free port.
        fixture.PortField()->setText(QStringLiteral("0"));
        fixture.dialog.ToggleListening();
        auto c = fixture.Connect();
        QVERIFY(c);
        fixture.VerifyClients({b.get(), c.get()});
        // No row is chosen here by the test. A was selected as the first client, and when it left
        // the selection fell to row 0, which is B; C's arrival did not change that, so B is the
        // one disconnected.
        fixture.dialog.DisconnectSelectedClient();
        QVERIFY(b->ServerClosed(2000));
        fixture.VerifyClients({c.get()});
    }

    // What the user typed on the send page stays when clients come and go.
    void typedTextSurvivesClients() {
        ListeningFixture fixture;
        auto* sendText = Control<QPlainTextEdit>(fixture.dialog.SendPage(), IDC_SEND_EDIT);
        sendText->setPlainText(QStringLiteral("reply"));
        auto a = fixture.Connect();
        QVERIFY(a);
        a->Close();
        QTRY_COMPARE(fixture.List()->GetCount(), 0);
        QCOMPARE(sendText->toPlainText(), QStringLiteral("reply"));
    }
};

// Supplies main with the application object that widgets need. The .moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(ServerTest)
#include "ServerTest.moc"
