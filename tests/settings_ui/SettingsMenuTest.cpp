/*
 * Checks the Settings menu of the main window: each command must change the stored value, the
 * check marks and the visible texts together. Commands are sent directly, through menu items or
 * through the radio buttons, and the results are read from the in-memory store and from the menu
 * by position. Positions and stored values are different things: Chinese is stored as 1 but is the
 * first language item. Later tests cover dialogs, the scan log's file and the timed start, where
 * the order of preparing an answer and sending the command matters.
 */
#include <QAction>
#include <QDate>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QTimer>

#include "settings/LanguageTexts.h"
#include "tests/support/FileBytes.h"
#include "tests/support/ListeningFixture.h"

namespace {

// 0xDEAD is a value no test expects, so a setting that was not written fails the comparison
// instead of passing as 0. A setting stored as text throws in std::get.
std::uint32_t Stored(const MemorySettingsStore& store, const char* name) {
    const auto it = store.values.find(name);
    return it == store.values.end() ? 0xDEAD : std::get<std::uint32_t>(it->second);
}

// "<absent>" keeps a path that was not written apart from an empty one, which is what turning the
// scan log off stores.
std::string StoredText(const MemorySettingsStore& store, const char* name) {
    const auto it = store.values.find(name);
    return it == store.values.end() ? "<absent>" : std::get<std::string>(it->second);
}

// A UTF-8 byte order mark and the column line, the whole content of a scan log with no entries
// yet.
constexpr char kScanLogStart[] = "\xEF\xBB\xBFtime,device,port,text\r\n";

// The path gives positions from the menu bar down, starting at 0: {1, 2, 2} is the third entry of
// the third submenu of Settings.
QAction* Item(CUlvexServerDlg& dialog, std::initializer_list<int> path) {
    QAction* item = MenuItemAt(dialog.MenuBar(), path);
    return item;
}

// Check marks of a submenu of Settings, as 0/1 per position.
QString Marks(CUlvexServerDlg& dialog, int submenu) {
    QString marks;
    for (QAction* item : Item(dialog, {1, submenu})->menu()->actions()) {
        marks += item->isChecked() ? u'1' : u'0';
    }
    return marks;
}

// Joins the button, the status, the first menu item and its command into one string, so that a
// failed comparison shows all four at once.
QString LanguageTexts(CUlvexServerDlg& dialog) {
    return QStringList{ControlText(dialog.LogPage(), IDC_LISTEN_BUTTON),
                       ControlText(dialog.ClientArea(), IDC_STATUS_EDIT),
                       Item(dialog, {0, 0})->text(),
                       QString::number(MenuItemCommand(Item(dialog, {0, 0})))}
        .join(u'|');
}

}  // namespace

class SettingsMenuTest : public QObject {
    Q_OBJECT

private slots:
    // The command stays 32797 in all rows, as only the texts may change. The two spaces in "Stop
    // Listening" are part of the text expected after a language switch.
    void languageFollowsListening_data() {
        QTest::addColumn<bool>("listening");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("chinese");
        QTest::newRow("idle") << false << "Start|Idle|Start Listening|32797"
                              << "开始|停止监听|开始监听|32797";
        QTest::newRow("listening") << true << "Stop|Listening|Stop  Listening|32797"
                                   << "关闭|正在监听|关闭监听|32797";
    }

    void languageFollowsListening() {
        QFETCH(bool, listening);
        QFETCH(QString, english);
        QFETCH(QString, chinese);
        // The fixture comes up listening, so the idle row has to stop it first.
        ListeningFixture fixture(1);
        if (!listening) {
            fixture.dialog.ToggleListening();
        }
        for (int round = 0; round < 2; ++round) {
            // English goes through the command and Chinese through the radio button, so both
            // routes must update texts, store and check marks alike.
            fixture.dialog.OnCommand(ID_LANGUAGE_ENGLISH);
            QCOMPARE(LanguageTexts(fixture.dialog), english);
            QCOMPARE(Stored(fixture.store, "app_Language"), 0u);
            QTest::mouseClick(Control<QRadioButton>(fixture.dialog.ClientArea(), IDC_CHINESE_RADIO),
                              Qt::LeftButton);
            QCOMPARE(LanguageTexts(fixture.dialog), chinese);
            QCOMPARE(Stored(fixture.store, "app_Language"), 1u);
            QVERIFY(
                Control<QRadioButton>(fixture.dialog.ClientArea(), IDC_CHINESE_RADIO)->isChecked());
            QVERIFY(!Control<QRadioButton>(fixture.dialog.ClientArea(), IDC_ENGLISH_RADIO)
                         ->isChecked());
            // Chinese is position 0 and English position 1, the reverse of their stored values.
            QCOMPARE(Marks(fixture.dialog, 1), QStringLiteral("10"));
        }
    }

    // Switching languages leaves commands, gray states and check marks alone.
    void switchesKeepCommandsAndStates() {
        ListeningFixture fixture(0);
        // The client matters for the gray states: the disconnect items are enabled only while one
        // is connected.
        auto client = fixture.Connect();
        QVERIFY(client);
        fixture.dialog.OnCommand(ID_ENCODING_SHIFT_JIS);
        fixture.dialog.OnCommand(ID_STARTUP_SERVER);
        fixture.dialog.OnCommand(ID_KEYBOARD_OUTPUT_ON);
        // Taken before the switches and compared afterwards, so this part of the test does not
        // depend on which marks are set.
        const QString startup = Marks(fixture.dialog, 0);
        const QString encoding = Marks(fixture.dialog, 2);
        const QString keyboard = Marks(fixture.dialog, 3);

        // Ends in English, which the text comparison further down relies on.
        for (int round = 0; round < 3; ++round) {
            fixture.dialog.OnCommand(ID_LANGUAGE_CHINESE);
            fixture.dialog.OnCommand(ID_LANGUAGE_ENGLISH);
        }
        QCOMPARE(Marks(fixture.dialog, 0), startup);
        QCOMPARE(Marks(fixture.dialog, 2), encoding);
        QCOMPARE(Marks(fixture.dialog, 3), keyboard);
        QVERIFY(Item(fixture.dialog, {0, 2})->isEnabled());
        QVERIFY(Item(fixture.dialog, {0, 3})->isEnabled());

        // Every item by position still sends its command.
        for (const MenuText& text : LanguageMenuTexts()) {
            // Entries with command 0 have no command to compare and are passed over.
            if (text.command == 0) {
                continue;
            }
            // A negative subitem means that the entry sits directly in its top-level menu and has
            // a path of two positions.
            QAction* item = text.subitem >= 0
                                ? Item(fixture.dialog, {text.menu, text.item, text.subitem})
                                : Item(fixture.dialog, {text.menu, text.item});
            QCOMPARE(MenuItemCommand(item), text.command);
            // The length is passed along because the text is a view, which need not end in a zero
            // byte.
            QCOMPARE(item->text(), QString::fromUtf8(text.english.data(), text.english.size()));
        }
        // "Unicode(Big-Endian)" at position 2 selects encoding 2.
        Item(fixture.dialog, {1, 2, 2})->trigger();
        QCOMPARE(Stored(fixture.store, "app_Encoding"), 2u);
        QCOMPARE(Marks(fixture.dialog, 2), QStringLiteral("00100000"));

        client->Close();
        // Waits until the window has noticed the close. The language switch after it must not
        // enable the items again.
        QTRY_VERIFY(!Item(fixture.dialog, {0, 2})->isEnabled());
        fixture.dialog.OnCommand(ID_LANGUAGE_CHINESE);
        QVERIFY(!Item(fixture.dialog, {0, 2})->isEnabled());
        QVERIFY(!Item(fixture.dialog, {0, 3})->isEnabled());
        QCOMPARE(Item(fixture.dialog, {0, 4})->text(), QStringLiteral("退出"));
        QCOMPARE(MenuItemCommand(Item(fixture.dialog, {0, 4})), int(IDCANCEL));
    }

    // The stored number is a sum of flags: 1 for none, 2 for logon, 4 for minimized and 8 for
    // server, shown as marks from left to right. A flag's command toggles it and clears "none": 1
    // becomes 2, then 0. From 4, server gives 12 and logon 14; "none" then replaces all of them
    // with 1. The autostart file exists exactly while flag 2 is set.
    void startupFlags() {
        MainWindowFixture fixture;
        const QString entry = fixture.configFolder.filePath("autostart/ulvex-tcp-server.desktop");
        const struct {
            int command;
            std::uint32_t stored;
            const char* marks;
            // The steps build on one another, so their order cannot be changed without new
            // expected values.
            bool entry;
        } steps[] = {
            {ID_STARTUP_AT_LOGON, 2, "0100", true},   {ID_STARTUP_AT_LOGON, 0, "0000", false},
            {ID_STARTUP_MINIMIZED, 4, "0010", false}, {ID_STARTUP_SERVER, 12, "0011", false},
            {ID_STARTUP_AT_LOGON, 14, "0111", true},  {ID_STARTUP_NONE, 1, "1000", false},
            {ID_STARTUP_SERVER, 8, "0001", false},    {ID_STARTUP_SERVER, 0, "0000", false},
        };
        QCOMPARE(Marks(fixture.dialog, 0), QStringLiteral("1000"));
        // Removing the last flag leaves 0 with no mark at all; it does not bring "none" back.
        for (const auto& step : steps) {
            fixture.dialog.OnCommand(step.command);
            QCOMPARE(Stored(fixture.store, "app_Startup"), step.stored);
            QCOMPARE(Marks(fixture.dialog, 0), QString::fromLatin1(step.marks));
            QCOMPARE(QFile::exists(entry), step.entry);
        }
    }

    // These submenus work as a choice of one, not as toggles: sending UTF-8 twice leaves it
    // checked. The encoding's stored value equals its position, so 3 marks the fourth of eight
    // items.
    void encodingAndKeyboardOutput() {
        MainWindowFixture fixture;
        const struct {
            int command;
            const char* name;
            std::uint32_t stored;
            int submenu;
            const char* marks;
        } steps[] = {
            {ID_ENCODING_UTF8, "app_Encoding", 3, 2, "00010000"},
            {ID_ENCODING_UTF8, "app_Encoding", 3, 2, "00010000"},
            {ID_ENCODING_1252, "app_Encoding", 7, 2, "00000001"},
            {ID_ENCODING_ASCII, "app_Encoding", 0, 2, "10000000"},
            {ID_KEYBOARD_OUTPUT_ON, "app_Keyboard_Output", 1, 3, "01"},
            {ID_KEYBOARD_OUTPUT_OFF, "app_Keyboard_Output", 0, 3, "10"},
        };
        for (const auto& step : steps) {
            fixture.dialog.OnCommand(step.command);
            QCOMPARE(Stored(fixture.store, step.name), step.stored);
            QCOMPARE(Marks(fixture.dialog, step.submenu), QString::fromLatin1(step.marks));
        }
    }

    // A language other than 0 or 1 keeps the resource's texts and checks no language.
    void otherLanguageAtStart() {
        MainWindowFixture fixture(7);
        QCOMPARE(ControlText(fixture.dialog.ClientArea(), IDC_RECE_PAGE_BUTTON),
                 QStringLiteral("接受数据"));
        QCOMPARE(ControlText(fixture.dialog.ClientArea(), IDC_STATUS_EDIT), QString());
        QCOMPARE(Item(fixture.dialog, {2, 0})->text(), QStringLiteral("关于"));
        // With this language position 4 is a separator, while switchesKeepCommandsAndStates finds
        // the exit item there after a switch to Chinese. Positions in the first menu therefore
        // hold only once a known language is applied.
        QVERIFY(Item(fixture.dialog, {0, 4})->isSeparator());
        QCOMPARE(Marks(fixture.dialog, 1), QStringLiteral("00"));
        QVERIFY(
            !Control<QRadioButton>(fixture.dialog.ClientArea(), IDC_ENGLISH_RADIO)->isChecked());
        QVERIFY(
            !Control<QRadioButton>(fixture.dialog.ClientArea(), IDC_CHINESE_RADIO)->isChecked());
        QCOMPARE(Stored(fixture.store, "app_Language"), 7u);
    }

    // An encoding out of range checks nothing; the first encoding command
    // then unchecks nothing and checks its own item.
    void otherEncodingAtStart() {
        // The encodings run from 0 to 7 and keyboard output is 0 or 1, so both values given here
        // are out of range.
        MainWindowFixture fixture(1, {{"app_Encoding", 9}, {"app_Keyboard_Output", 3}});
        QCOMPARE(Marks(fixture.dialog, 2), QStringLiteral("00000000"));
        QCOMPARE(Marks(fixture.dialog, 3), QStringLiteral("00"));
        fixture.dialog.OnCommand(ID_ENCODING_UTF16BE);
        QCOMPARE(Marks(fixture.dialog, 2), QStringLiteral("00100000"));
        QCOMPARE(Stored(fixture.store, "app_Encoding"), 2u);
    }

    // Runs the command twice on the same changed settings: closing the dialog must leave them all
    // alone, accepting it must reset the store, the texts, the marks and the autostart file.
    void restoreDefaults() {
        MainWindowFixture fixture(1);
        const QString entry = fixture.configFolder.filePath("autostart/ulvex-tcp-server.desktop");
        fixture.dialog.OnCommand(ID_STARTUP_AT_LOGON);
        fixture.dialog.OnCommand(ID_ENCODING_GBK);
        fixture.dialog.OnCommand(ID_KEYBOARD_OUTPUT_ON);
        QVERIFY(QFile::exists(entry));
        {
            // Set up before the command, because OnCommand does not return until the dialog is
            // closed. The block limits this answer to one dialog.
            ModalCloser cancel(ModalCloser::Answer::Close);
            fixture.dialog.OnCommand(ID_DEFAULT_SETTING);
            QVERIFY(cancel.sawModal());
        }
        QCOMPARE(Stored(fixture.store, "app_Language"), 1u);
        // Turning on the logon flag replaced the default 1 with 2; nothing has been reset so far.
        QCOMPARE(Stored(fixture.store, "app_Startup"), 2u);
        QCOMPARE(Stored(fixture.store, "app_Encoding"), 4u);
        QVERIFY(QFile::exists(entry));
        {
            ModalCloser ok(ModalCloser::Answer::Ok);
            fixture.dialog.OnCommand(ID_DEFAULT_SETTING);
            QVERIFY(ok.sawModal());
        }
        QCOMPARE(Stored(fixture.store, "app_Language"), 0u);
        QCOMPARE(Stored(fixture.store, "app_Encoding"), 0u);
        QCOMPARE(Stored(fixture.store, "app_Startup"), 1u);
        QCOMPARE(Stored(fixture.store, "app_Keyboard_Output"), 0u);
        // Resetting the startup value alone would not be enough: the autostart file has to go with
        // it.
        QVERIFY(!QFile::exists(entry));
        QCOMPARE(ControlText(fixture.dialog.ClientArea(), IDC_LOG_PAGE_BUTTON),
                 QStringLiteral("Log In"));
        QCOMPARE(Marks(fixture.dialog, 0), QStringLiteral("1000"));
        // The language is back to 0, English, which is the second item.
        QCOMPARE(Marks(fixture.dialog, 1), QStringLiteral("01"));
        QCOMPARE(Marks(fixture.dialog, 2), QStringLiteral("10000000"));
        QCOMPARE(Marks(fixture.dialog, 3), QStringLiteral("10"));
    }

    void restoreDefaultsDialogTexts_data() {
        QTest::addColumn<uint>("language");
        QTest::addColumn<QStringList>("texts");  // caption, label, OK, Cancel
        QTest::newRow("English") << 0u
                                 << QStringList{"Default Setting", "Restore the default settings",
                                                "Ok", "Cancel"};
        QTest::newRow("Chinese") << 1u << QStringList{"默认设置", "是否恢复默认设置", "是", "否"};
        // A language without its own texts shows those of the dialog resource, including the empty
        // label.
        QTest::newRow("other") << 5u << QStringList{"Dialog", "", "确定", "取消"};
    }

    void restoreDefaultsDialogTexts() {
        QFETCH(uint, language);
        QFETCH(QStringList, texts);
        MainWindowFixture fixture(language);
        QStringList seen;
        // The command blocks in the dialog's own event loop, so the texts can be read only from a
        // timer that fires inside it. Closing the dialog there lets OnCommand return, and only
        // then is seen compared.
        QTimer::singleShot(50, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            seen = {dialog->windowTitle(), ControlText(dialog, IDC_DEFAULT_SETTING_LABEL),
                    ControlText(dialog, IDOK), ControlText(dialog, IDCANCEL)};
            dialog->close();
        });
        fixture.dialog.OnCommand(ID_DEFAULT_SETTING);
        QCOMPARE(seen, texts);
    }

    // The last Settings item: the chooser turns the log on in the chosen
    // file, the item turns it off; Cancel leaves it off. The check mark and
    // the text follow the language; the file is stored while the log is on.
    void scanLogItem() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("log.csv"));
        MainWindowFixture fixture(1);
        // The same QAction is used throughout the test, so a language switch has to change its
        // text in place and must not rebuild the menu.
        QAction* item = Item(fixture.dialog, {1, 5});
        QCOMPARE(MenuItemCommand(item), ID_SCAN_LOG);
        QCOMPARE(item->text(), QStringLiteral("扫描记录..."));

        // No answer is queued, so the chooser is cancelled. Triggering a checkable action flips
        // its mark by itself, and the window must take that back.
        item->trigger();
        QVERIFY(!fixture.dialog.IsScanLogOn());
        QVERIFY(!item->isChecked());
        // The request holds the suggested name with today's date, the default extension and the
        // filter text in the current language.
        QCOMPARE(fixture.fileChooser.requests,
                 std::deque<std::string>{"save scans-" +
                                         QDate::currentDate().toString(Qt::ISODate).toStdString() +
                                         ".csv csv CSV 文件(*.csv)|*.csv|所有文件(*.*)|*.*||"});
        QCOMPARE(StoredText(fixture.store, "ScanLog/path"), "<absent>");

        fixture.fileChooser.answers.push_back(path.toStdString());
        item->trigger();
        QVERIFY(fixture.dialog.IsScanLogOn());
        QVERIFY(item->isChecked());
        QCOMPARE(StoredText(fixture.store, "ScanLog/path"), path.toStdString());
        // The byte order mark and the column line are in the file at once, before any scan
        // arrives.
        QCOMPARE(ReadFile(path), QByteArray(kScanLogStart));

        fixture.dialog.OnCommand(ID_LANGUAGE_ENGLISH);
        QCOMPARE(item->text(), QStringLiteral("Scan Log..."));
        QVERIFY(item->isChecked());
        fixture.dialog.OnCommand(ID_LANGUAGE_CHINESE);
        QCOMPARE(item->text(), QStringLiteral("扫描记录..."));
        QVERIFY(item->isChecked());

        item->trigger();
        QVERIFY(!fixture.dialog.IsScanLogOn());
        QVERIFY(!item->isChecked());
        // The path is stored empty, not removed, which makes the next start leave the log off.
        QCOMPARE(StoredText(fixture.store, "ScanLog/path"), "");
        QCOMPARE(fixture.fileChooser.requests.size(), std::size_t(2));  // turning off asks nothing
        // Turning the log off keeps the file and its content.
        QCOMPARE(ReadFile(path), QByteArray(kScanLogStart));
    }

    // A stored file turns the log on again at start and is appended to; one
    // that cannot be opened is told once and forgotten.
    void scanLogAtStart() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("log.csv"));
        // One old entry after the column line, to show that starting neither empties the file nor
        // writes the column line a second time.
        const QByteArray before = QByteArray(kScanLogStart) + "t,127.0.0.1,5,old\r\n";
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(before);
        }
        const struct {
            QString stored;
            bool on;
            std::vector<std::string> messages;
            std::string storedAfter;
        } starts[] = {
            {path, true, {}, path.toStdString()},
            {folder.path(), false, {"Fail to Write the Scan Log!"}, ""},
        };
        // Each round builds its own window, and the path is put into the store before
        // OnInitDialog, which is where the log is turned on. The dialog is declared last and so is
        // destroyed before the store and services it was given.
        for (const auto& start : starts) {
            StoredSettings stored(0, {});
            stored.store.values["ScanLog/path"] = start.stored.toStdString();
            ServiceDoubles doubles(stored.store);
            CUlvexServerDlg dialog(doubles.services);
            dialog.OnInitDialog();
            QCOMPARE(dialog.IsScanLogOn(), start.on);
            QCOMPARE(Item(dialog, {1, 5})->isChecked(), start.on);
            QCOMPARE(Item(dialog, {1, 5})->text(), QStringLiteral("Scan Log..."));
            QCOMPARE(doubles.messages.messages, start.messages);
            QCOMPARE(StoredText(stored.store, "ScanLog/path"), start.storedAfter);
        }
        // Read after the loop, when the dialogs are gone, so anything written while closing would
        // show as well.
        QCOMPARE(ReadFile(path), before);
    }

    // Timer 3 starts the server by itself, but never stops one the user started.
    void startServerTimer() {
        // 8 is the startup flag for starting the server; without it the window would stay idle.
        MainWindowFixture fixture(1, {{"app_Startup", 8}});
        // Set before the timer fires, so that it starts on a free port.
        Control<QLineEdit>(fixture.dialog.LogPage(), IDC_PORT_EDIT)->setText("0");
        QVERIFY(!fixture.dialog.IsListening());
        QTest::qWait(1500);
        // The start is delayed on purpose: still idle after 1.5 seconds, listening within 3 more.
        QVERIFY(!fixture.dialog.IsListening());
        QTRY_VERIFY_WITH_TIMEOUT(fixture.dialog.IsListening(), 3000);

        MainWindowFixture early(1, {{"app_Startup", 8}});
        Control<QLineEdit>(early.dialog.LogPage(), IDC_PORT_EDIT)->setText("0");
        // Started by hand before the timer. If the timer simply toggled, it would stop this server
        // again.
        early.dialog.ToggleListening();
        QVERIFY(early.dialog.IsListening());
        QTest::qWait(2500);
        QVERIFY(early.dialog.IsListening());
    }
};

QTEST_MAIN(SettingsMenuTest)
#include "SettingsMenuTest.moc"
