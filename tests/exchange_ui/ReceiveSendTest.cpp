#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "exchange/pages/CReceDlg.h"
#include "tests/support/FileBytes.h"
#include "tests/support/ListeningFixture.h"
#include "tests/support/UnreadFifo.h"

namespace {

QString Shown(ListeningFixture& fixture) {
    return QString::fromStdU16String(fixture.dialog.RecePage()->m_receivedText.ToString());
}

// Sends bytes from a client and waits until the view has grown by `expected` units.
bool SendAndWait(ListeningFixture& fixture, LoopbackClient& client, const std::string& bytes,
                 qsizetype expected) {
    const qsizetype before = Shown(fixture).size();
    return client.Send(bytes) &&
           QTest::qWaitFor([&] { return Shown(fixture).size() >= before + expected; });
}

QCheckBox* SaveBox(ListeningFixture& fixture) {
    return Control<QCheckBox>(fixture.dialog.RecePage(), IDC_SAVE_CHECK);
}

void TypeToSend(ListeningFixture& fixture, const QString& text) {
    Control<QPlainTextEdit>(fixture.dialog.SendPage(), IDC_SEND_EDIT)->setPlainText(text);
}

// What the client receives while the window goes on running, until count
// bytes are there or the time is up.
std::string ReceiveWhileRunning(LoopbackClient& client, std::size_t count, int timeoutMs = 5000) {
    std::string received;
    (void)QTest::qWaitFor(
        [&] {
            received += client.Receive(5);
            return received.size() >= count;
        },
        timeoutMs);
    return received;
}

void PressSend(ListeningFixture& fixture) {
    QTest::mouseClick(Control<QPushButton>(fixture.dialog.SendPage(), IDC_SEND_BUTTON),
                      Qt::LeftButton);
}

}  // namespace

class ReceiveSendTest : public QObject {
    Q_OBJECT

private slots:
    void clientsRunTogetherInArrivalOrder() {
        ListeningFixture fixture;
        auto a = fixture.Connect();
        auto b = fixture.Connect();
        QVERIFY(a && b);
        QVERIFY(SendAndWait(fixture, *a, "A1\r\n", 4));
        QVERIFY(SendAndWait(fixture, *b, "B1\r\n", 4));
        QVERIFY(SendAndWait(fixture, *a, "A2", 2));
        QCOMPARE(Shown(fixture), QStringLiteral("A1\r\nB1\r\nA2"));
        QVERIFY(fixture.keyboard.records.empty());  // keyboard output is off
    }

    // A block holds at most 4096 bytes, and each block is decoded on its own.
    void blocksOfAtMost4096Bytes() {
        ListeningFixture fixture;
        fixture.dialog.OnCommand(ID_ENCODING_UTF8);
        auto client = fixture.Connect();
        QVERIFY(client);

        const std::string exact(4096, 'x');
        QVERIFY(SendAndWait(fixture, *client, exact, 4096));
        QCOMPARE(Shown(fixture), QString(4096, u'x'));

        // 中 (E4 B8 AD) cut by the read size after its first byte: it is
        // shown whole all the same.
        fixture.dialog.RecePage()->m_receivedText.Clear();
        const std::string cut = std::string(4095, 'y') + "\xE4\xB8\xAD" + "z";
        QVERIFY(client->Send(cut));
        QTRY_VERIFY(Shown(fixture).endsWith(u'z'));
        QCOMPARE(Shown(fixture), QString(4095, u'y') + QStringLiteral("中z"));
    }

    // A device that writes its scan a byte at a time: each character is
    // shown, saved and typed whole once its last byte is in, and not before.
    void deviceWritingByteByByte() {
        ListeningFixture fixture;
        fixture.dialog.OnCommand(ID_ENCODING_UTF8);
        fixture.dialog.OnCommand(ID_KEYBOARD_OUTPUT_ON);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("scans.txt"));
        Control<QLineEdit>(fixture.dialog.RecePage(), IDC_SAVE_PATH_EDIT)->setText(path);
        SaveBox(fixture)->click();
        auto client = fixture.Connect();
        QVERIFY(client);

        // 中 é CR, and what the view must hold once each byte is in.
        const std::pair<char, QString> steps[] = {
            {'\xE4', ""},   {'\xB8', ""},    {'\xAD', "中"},
            {'\xC3', "中"}, {'\xA9', "中é"}, {'\r', "中é\r"},
        };
        for (const auto& [byte, shown] : steps) {
            const std::size_t records = fixture.keyboard.records.size();
            QVERIFY(client->Send(std::string(1, byte)));
            // The byte is read on its own: the keystrokes or, for the first
            // bytes of a character, a pause the window spends idle.
            if (shown == Shown(fixture)) {
                QTest::qWait(50);
                QCOMPARE(fixture.keyboard.records.size(), records);
            }
            QTRY_COMPARE(Shown(fixture), shown);
        }
        QCOMPARE(ReadFile(path), Utf16Le(QStringLiteral("中é\r")));
        std::vector<std::pair<std::uint16_t, std::uint16_t>> typed;
        for (const KeyboardRecord& record : fixture.keyboard.records) {
            if (!(record.dwFlags & KEYEVENTF_KEYUP)) {
                typed.emplace_back(record.wVk, record.wScan);
            }
        }
        QCOMPARE(typed, (std::vector<std::pair<std::uint16_t, std::uint16_t>>{
                            {0, u'中'}, {0, u'é'}, {13, 0}}));
        QVERIFY(fixture.messages.messages.empty());
    }

    // A device that goes away in the middle of a character: what it sent of
    // it is shown and saved as one malformed character, U+FFFD, never as a
    // character made up with zero bits.
    void closeInTheMiddleOfACharacter_data() {
        QTest::addColumn<bool>("serverCloses");
        QTest::newRow("device closes") << false;
        QTest::newRow("server disconnects it") << true;
    }

    void closeInTheMiddleOfACharacter() {
        QFETCH(bool, serverCloses);
        ListeningFixture fixture;
        fixture.dialog.OnCommand(ID_ENCODING_UTF8);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("scans.txt"));
        Control<QLineEdit>(fixture.dialog.RecePage(), IDC_SAVE_PATH_EDIT)->setText(path);
        SaveBox(fixture)->click();
        auto client = fixture.Connect();
        QVERIFY(client);
        QVERIFY(SendAndWait(fixture, *client, "A\xE4\xB8", 1));
        QTest::qWait(50);
        QCOMPARE(Shown(fixture), QStringLiteral("A"));
        if (serverCloses) {
            fixture.dialog.DisconnectAllClients();
        } else {
            client->Close();
        }
        QTRY_COMPARE(fixture.List()->GetCount(), 0);
        QCOMPARE(Shown(fixture), QStringLiteral("A\uFFFD"));
        QCOMPARE(ReadFile(path), Utf16Le(QStringLiteral("A\uFFFD")));
    }

    // A device in another encoding, or one that drops a byte: a malformed
    // character takes no line end, so the view, the save file and the keys
    // keep both lines, and it is typed as it is shown.
    void malformedBytesKeepTheirLineEnds_data() {
        QTest::addColumn<int>("encoding");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<char16_t>("malformed");
        QTest::newRow("UTF-8 cut character")
            << ID_ENCODING_UTF8 << QByteArray("U7-\xE4\xB8\rNEXT\r")
            << QStringLiteral("U7-\uFFFD\rNEXT\r") << u'\uFFFD';
        QTest::newRow("GBK lead byte") << ID_ENCODING_GBK << QByteArray("G3-\xD6\rNEXT\r")
                                       << QStringLiteral("G3-?\rNEXT\r") << u'?';
        QTest::newRow("Shift-JIS lead byte")
            << ID_ENCODING_SHIFT_JIS << QByteArray("S3-\x82\rNEXT\r")
            << QStringLiteral("S3-\u30FB\rNEXT\r") << u'\u30FB';
    }

    void malformedBytesKeepTheirLineEnds() {
        QFETCH(int, encoding);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        QFETCH(char16_t, malformed);
        ListeningFixture fixture;
        fixture.dialog.OnCommand(encoding);
        fixture.dialog.OnCommand(ID_KEYBOARD_OUTPUT_ON);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("scans.txt"));
        Control<QLineEdit>(fixture.dialog.RecePage(), IDC_SAVE_PATH_EDIT)->setText(path);
        SaveBox(fixture)->click();
        auto client = fixture.Connect();
        QVERIFY(client);
        QVERIFY(SendAndWait(fixture, *client, bytes.toStdString(), shown.size()));
        QCOMPARE(Shown(fixture), shown);
        QCOMPARE(ReadFile(path), Utf16Le(shown));
        std::vector<std::pair<std::uint16_t, std::uint16_t>> typed;
        for (const KeyboardRecord& record : fixture.keyboard.records) {
            if (!(record.dwFlags & KEYEVENTF_KEYUP)) {
                typed.emplace_back(record.wVk, record.wScan);
            }
        }
        QCOMPARE(typed,
                 (std::vector<std::pair<std::uint16_t, std::uint16_t>>{{0, shown[0].unicode()},
                                                                       {0, shown[1].unicode()},
                                                                       {0, u'-'},
                                                                       {0, malformed},
                                                                       {13, 0},
                                                                       {0, u'N'},
                                                                       {0, u'E'},
                                                                       {0, u'X'},
                                                                       {0, u'T'},
                                                                       {13, 0}}));
    }

    // A zero byte is left out of the view and the file; the rest is kept.
    void zeroUnitsAreLeftOut() {
        ListeningFixture fixture;
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("scans.txt"));
        fixture.fileChooser.answers.push_back(path.toStdString());
        SaveBox(fixture)->click();
        auto client = fixture.Connect();
        QVERIFY(client);
        QVERIFY(SendAndWait(fixture, *client, std::string("A\0B\0C", 5), 3));
        QCOMPARE(Shown(fixture), QStringLiteral("ABC"));
        QCOMPARE(ReadFile(path), Utf16Le(QStringLiteral("ABC")));
    }

    void keyboardOutputTypesWhatIsShown() {
        ListeningFixture fixture;
        fixture.dialog.OnCommand(ID_KEYBOARD_OUTPUT_ON);
        auto client = fixture.Connect();
        QVERIFY(client);
        QVERIFY(SendAndWait(fixture, *client, "A\r\n", 3));
        // A as a character, then Enter and virtual key 10: down and up each.
        const std::vector<std::uint16_t> keys = {0, 0, 13, 13, 10, 10};
        std::vector<std::uint16_t> typed;
        for (const KeyboardRecord& record : fixture.keyboard.records) {
            typed.push_back(record.wVk);
        }
        QCOMPARE(typed, keys);
        QCOMPARE(fixture.keyboard.records[0].wScan, u'A');
    }

    void saveFileHoldsWhatWasShownWhileSaving() {
        ListeningFixture fixture;
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("kept.txt"));
        {
            QFile before(path);
            QVERIFY(before.open(QIODevice::WriteOnly));
            before.write("old bytes");
        }
        auto client = fixture.Connect();
        QVERIFY(client);
        QVERIFY(SendAndWait(fixture, *client, "not saved;", 10));

        // A path typed into field 1016 is taken without the chooser.
        Control<QLineEdit>(fixture.dialog.RecePage(), IDC_SAVE_PATH_EDIT)->setText(path);
        SaveBox(fixture)->click();
        QVERIFY(fixture.fileChooser.requests.empty());
        QVERIFY(FindControl(fixture.dialog.RecePage(), IDC_BROWSE_BUTTON)->isEnabled());
        fixture.dialog.OnCommand(ID_ENCODING_1252);
        QVERIFY(SendAndWait(fixture, *client, "caf\xE9\r\n", 6));
        fixture.dialog.OnCommand(ID_ENCODING_UTF8);
        QVERIFY(SendAndWait(fixture, *client, "\xE4\xB8\xAD", 1));

        // Clear empties the view, not the file; later blocks follow in the file.
        QTest::mouseClick(Control<QPushButton>(fixture.dialog.RecePage(), IDC_RECE_CLEAR_BUTTON),
                          Qt::LeftButton);
        QCOMPARE(Shown(fixture), QString());
        QVERIFY(SendAndWait(fixture, *client, "!", 1));

        SaveBox(fixture)->click();  // unticked: no more saving
        QVERIFY(!FindControl(fixture.dialog.RecePage(), IDC_BROWSE_BUTTON)->isEnabled());
        QVERIFY(SendAndWait(fixture, *client, "after", 5));

        QCOMPARE(ReadFile(path), QByteArray("old bytes") + Utf16Le(QStringLiteral("café\r\n中!")));
        QVERIFY(fixture.messages.messages.empty());
    }

    void chooserFlows() {
        ListeningFixture fixture;
        CReceDlg* page = fixture.dialog.RecePage();
        auto* pathField = Control<QLineEdit>(page, IDC_SAVE_PATH_EDIT);
        QWidget* browse = FindControl(page, IDC_BROWSE_BUTTON);
        QTemporaryDir folder;

        // Empty path: the chooser opens; Cancel unticks the box again.
        SaveBox(fixture)->click();
        QCOMPARE(fixture.fileChooser.requests,
                 std::deque<std::string>{"txt 文本文件(*.txt)|*.txt|所有文件(*.*)|*.*||"});
        QVERIFY(!SaveBox(fixture)->isChecked());
        QVERIFY(!browse->isEnabled());

        // A chosen file that is not there yet is created by the first block.
        const QString first = folder.filePath(QStringLiteral("new.txt"));
        fixture.fileChooser.answers.push_back(first.toStdString());
        SaveBox(fixture)->click();
        QVERIFY(SaveBox(fixture)->isChecked());
        QCOMPARE(pathField->text(), first);
        QVERIFY(browse->isEnabled());
        auto client = fixture.Connect();
        QVERIFY(client);
        QVERIFY(SendAndWait(fixture, *client, "1", 1));
        QCOMPARE(ReadFile(first), Utf16Le(QStringLiteral("1")));

        // Browse replaces the path; Cancel there changes nothing.
        const QString second = folder.filePath(QStringLiteral("second.txt"));
        fixture.fileChooser.answers.push_back(second.toStdString());
        QTest::mouseClick(static_cast<QPushButton*>(browse), Qt::LeftButton);
        QCOMPARE(pathField->text(), second);
        QTest::mouseClick(static_cast<QPushButton*>(browse), Qt::LeftButton);
        QCOMPARE(pathField->text(), second);
        QVERIFY(SendAndWait(fixture, *client, "2", 1));
        QCOMPARE(ReadFile(first), Utf16Le(QStringLiteral("1")));
        QCOMPARE(ReadFile(second), Utf16Le(QStringLiteral("2")));
    }

    void unopenableFileGivesAMessageForEveryBlock() {
        ListeningFixture fixture(0);
        QTemporaryDir folder;
        Control<QLineEdit>(fixture.dialog.RecePage(), IDC_SAVE_PATH_EDIT)
            ->setText(folder.path());  // a folder cannot be opened as a file
        SaveBox(fixture)->click();
        auto client = fixture.Connect();
        QVERIFY(client);
        QVERIFY(SendAndWait(fixture, *client, "one", 3));
        QVERIFY(SendAndWait(fixture, *client, "two", 3));
        QCOMPARE(Shown(fixture), QStringLiteral("onetwo"));
        QCOMPARE(fixture.messages.messages,
                 (std::vector<std::string>{"Fail to Open the File!", "Fail to Open the File!"}));
        QVERIFY(SaveBox(fixture)->isChecked());
    }

    // A save path that is a FIFO nobody reads: the open fails at once with
    // message 104, and the window goes on. Should the open wait instead, a
    // reader comes after a while to free it, and the test fails.
    void fifoWithoutReaderFailsToOpen() {
        ListeningFixture fixture(0);
        QTemporaryDir folder;
        const QByteArray fifo = QFile::encodeName(folder.filePath(QStringLiteral("fifo")));
        UnreadFifo unread(fifo);
        QVERIFY(unread.Made());

        Control<QLineEdit>(fixture.dialog.RecePage(), IDC_SAVE_PATH_EDIT)
            ->setText(QFile::decodeName(fifo));
        SaveBox(fixture)->click();
        auto client = fixture.Connect();
        QVERIFY(client);
        QVERIFY(SendAndWait(fixture, *client, "one", 3));
        QTRY_COMPARE(fixture.messages.messages.size(), std::size_t(1));
        QVERIFY(!unread.Waited());
        QCOMPARE(fixture.LastMessage(), QStringLiteral("Fail to Open the File!"));
        QCOMPARE(Shown(fixture), QStringLiteral("one"));
        QVERIFY(SaveBox(fixture)->isChecked());
    }

    void wireBytes_data() {
        QTest::addColumn<uint>("codePage");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("wire");
        QTest::newRow("1252") << 1252u << "abc" << QByteArray("abc", 4);
        QTest::newRow("UTF-8") << 65001u << "é" << QByteArray("\xC3\xA9", 3);
        QTest::newRow("1252, é") << 1252u << "é" << QByteArray("\xE9", 2);
        QTest::newRow("two lines") << 1252u << "ab\ncd" << QByteArray("ab\r\ncd", 7);
        QTest::newRow("936") << 936u << "中" << QByteArray("\xD6\xD0", 3);
    }

    void wireBytes() {
        QFETCH(uint, codePage);
        QFETCH(QString, text);
        QFETCH(QByteArray, wire);
        ListeningFixture fixture;
        fixture.ansiCodePage.codePage = codePage;
        auto client = fixture.Connect();
        QVERIFY(client);
        TypeToSend(fixture, text);
        PressSend(fixture);
        const std::string received = ReceiveWhileRunning(*client, std::size_t(wire.size()));
        QCOMPARE(QByteArray::fromStdString(received), wire);
        QTRY_VERIFY(FindControl(fixture.dialog.SendPage(), IDC_SEND_BUTTON)->isEnabled());
        QCOMPARE(Control<QPlainTextEdit>(fixture.dialog.SendPage(), IDC_SEND_EDIT)->toPlainText(),
                 text);  // the text stays for another send
    }

    // Pasted text goes out as it was pasted: a no-break space stays one, and
    // only line and paragraph breaks become CR LF.
    void pastedTextIsSentAsPasted_data() {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QByteArray>("wire");
        QTest::newRow("no-break space") << QStringLiteral("a\u00A0b")
                                        << QByteArray(
                                               "a\xA0"
                                               "b",
                                               4);
        QTest::newRow("line separator") << QStringLiteral("a\u2028b") << QByteArray("a\r\nb", 5);
        QTest::newRow("paragraph separator")
            << QStringLiteral("a\u2029b") << QByteArray("a\r\nb", 5);
        QTest::newRow("CR LF and LF")
            << QStringLiteral("a\r\nb\nc") << QByteArray("a\r\nb\r\nc", 8);
    }

    void pastedTextIsSentAsPasted() {
        QFETCH(QString, pasted);
        QFETCH(QByteArray, wire);
        ListeningFixture fixture;
        auto client = fixture.Connect();
        QVERIFY(client);
        auto* edit = Control<QPlainTextEdit>(fixture.dialog.SendPage(), IDC_SEND_EDIT);
        QGuiApplication::clipboard()->setText(pasted);
        edit->setFocus();
        edit->paste();
        PressSend(fixture);
        const std::string received = ReceiveWhileRunning(*client, std::size_t(wire.size()));
        QCOMPARE(QByteArray::fromStdString(received), wire);
    }

    void nothingToSend_data() {
        QTest::addColumn<uint>("language");
        QTest::addColumn<bool>("withClient");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty text") << 0u << true << ""
                                    << "发送数据为空！";
        QTest::newRow("no client, English") << 0u << false << "abc"
                                            << "没有指定客户端！";
        QTest::newRow("no client, Chinese") << 1u << false << "abc"
                                            << "没有指定客户端！";
    }

    void nothingToSend() {
        QFETCH(uint, language);
        QFETCH(bool, withClient);
        QFETCH(QString, text);
        QFETCH(QString, message);
        ListeningFixture fixture(language);
        std::unique_ptr<LoopbackClient> client;
        if (withClient) {
            client = fixture.Connect();
            QVERIFY(client);
        }
        TypeToSend(fixture, text);
        StartSendWorkerAndWait(fixture);
        QCOMPARE(fixture.LastMessage(), message);
        if (client) {
            QCOMPARE(ReceiveWhileRunning(*client, 1, 100), std::string());
            QTRY_VERIFY(FindControl(fixture.dialog.SendPage(), IDC_SEND_BUTTON)->isEnabled());
        }
    }

    // A message larger than the connection takes at once still arrives whole
    // once the client reads.
    void partialSendIsCompleted() {
        ListeningFixture fixture;
        auto client = fixture.Connect();
        QVERIFY(client);
        QString text;
        for (int line = 0; line < 60000; ++line) {
            text += QString::number(line).rightJustified(98, u'.') + u'\n';
        }
        TypeToSend(fixture, text);
        PressSend(fixture);
        const std::size_t expected = std::size_t(text.size()) + 60000 + 1;  // CR added, zero byte
        const std::string received = ReceiveWhileRunning(*client, expected, 20000);
        QCOMPARE(received.size(), expected);
        QCOMPARE(received.substr(0, 100), std::string(97, '.') + "0\r\n");
        QCOMPARE(received.back(), '\0');
    }

    // Sends racing disconnects: nothing crashes, every send that completes
    // arrives whole.
    void sendsRaceDisconnects() {
        ListeningFixture fixture;
        TypeToSend(fixture, QStringLiteral("0123456789"));
        for (int round = 0; round < 30; ++round) {
            auto client = fixture.Connect();
            QVERIFY(client);
            PressSend(fixture);
            PressSend(fixture);
            if (round % 2) {
                fixture.dialog.DisconnectAllClients();
            } else {
                client->Close();
            }
            QTest::qWait(1);
            QTRY_COMPARE(fixture.List()->GetCount(), 0);
            const std::string received = client->Connected() ? client->Receive(20) : "";
            QCOMPARE(received.size() % 11, size_t(0));
        }
        QTest::qWait(50);
    }

private:
    void StartSendWorkerAndWait(ListeningFixture& fixture) {
        const size_t before = fixture.messages.messages.size();
        PressSend(fixture);
        QVERIFY(QTest::qWaitFor([&] { return fixture.messages.messages.size() > before; }));
    }
};

QTEST_MAIN(ReceiveSendTest)
#include "ReceiveSendTest.moc"
