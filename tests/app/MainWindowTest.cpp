/*
 * Tests the main window through real widgets, with doubles for settings, message boxes, network
 * and keyboard. Input arrives as simulated clicks and keys or as direct calls, and the checks read
 * widget state, signal counts and recorded messages. A slot whose name ends in _data fills a
 * table, and Qt Test runs its partner once for each row. Windows are built inside the test body,
 * so nothing typed or switched in one run reaches the next.
 */
#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <thread>

#include "app/CUlvexServerApp.h"
#include "app/CUlvexServerDlg.h"
#include "exchange/pages/CReceDlg.h"
#include "exchange/pages/CSendDlg.h"
#include "platform/qt/MenuBuilder.h"
#include "resources/ResourceIds.h"
#include "server/pages/CLogDlg.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/WidgetTestSupport.h"

namespace {

// Names other than "server" and "received" fall through to the send page, so "main" must be sorted
// out by the caller, as enterAndEscape does.
QWidget* PageByName(CUlvexServerDlg& dialog, const QString& name) {
    if (name == "server") {
        return dialog.LogPage();
    }
    if (name == "received") {
        return dialog.RecePage();
    }
    return dialog.SendPage();
}

// Must map names in the same way as PageByName, or ShowPage would open one page while the test
// looks at another.
int PageButton(const QString& name) {
    if (name == "server") {
        return IDC_LOG_PAGE_BUTTON;
    }
    return name == "received" ? IDC_RECE_PAGE_BUTTON : IDC_SEND_PAGE_BUTTON;
}

void ShowPage(CUlvexServerDlg& dialog, const QString& name) {
    QTest::mouseClick(Control<QPushButton>(dialog.ClientArea(), PageButton(name)), Qt::LeftButton);
}

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    // Checks the window before anything has been clicked: the server page in front, counts at 0,
    // and the disconnect commands disabled while there is no client.
    void startUpState() {
        MainWindowFixture fixture;
        CUlvexServerDlg& dialog = fixture.dialog;

        QVERIFY(dialog.LogPage()->isVisible());
        QVERIFY(!dialog.RecePage()->isVisible());
        QVERIFY(!dialog.SendPage()->isVisible());
        QCOMPARE(ControlText(dialog.LogPage(), IDC_PORT_EDIT), QStringLiteral("8080"));
        QCOMPARE(ControlText(dialog.ClientArea(), IDC_CLIENT_COUNT_EDIT), QStringLiteral("0"));
        QCOMPARE(ControlText(dialog.LogPage(), IDC_PAGE_COUNT_EDIT), QStringLiteral("0"));
        QVERIFY(!FindControl(dialog.LogPage(), IDC_DISCONNECT_BUTTON)->isEnabled());
        QVERIFY(!FindControl(dialog.RecePage(), IDC_BROWSE_BUTTON)->isEnabled());
        QVERIFY(FindControl(dialog.SendPage(), IDC_SEND_BUTTON)->isEnabled());

        // Operate: start/stop, separator, the two disconnect items grayed.
        QAction* disconnect = MenuItemAt(dialog.MenuBar(), {0, 2});
        QAction* disconnectAll = MenuItemAt(dialog.MenuBar(), {0, 3});
        QCOMPARE(MenuItemCommand(disconnect), ID_DISCONNECT);
        QCOMPARE(MenuItemCommand(disconnectAll), ID_DISCONNECT_ALL);
        QVERIFY(!disconnect->isEnabled());
        QVERIFY(!disconnectAll->isEnabled());
        QVERIFY(MenuItemAt(dialog.MenuBar(), {0, 0})->isEnabled());
        QVERIFY(MenuItemAt(dialog.MenuBar(), {0, 1})->isSeparator());

        // The port field takes at most five characters.
        auto* port = Control<QLineEdit>(dialog.LogPage(), IDC_PORT_EDIT);
        // The default port has to go first; with 8080 left in the field only one more character
        // would fit.
        port->clear();
        QTest::keyClicks(port, "123456");
        QCOMPARE(port->text(), QStringLiteral("12345"));
        // The test calls no Pull: the member is current because an edit of the field runs
        // CLogDlg::OnPortChanged.
        QCOMPARE(dialog.LogPage()->m_portText, QStringLiteral("12345"));

        QCOMPARE(g_mainDialog, &dialog);
    }

    // Every page sits in the page area, on the main window's client area.
    void pagesFillThePageArea() {
        MainWindowFixture fixture;
        const QRect area = FindControl(fixture.dialog.ClientArea(), IDC_PAGE_AREA)->geometry();
        // Without this, pages and area could agree on an empty rectangle and the test would still
        // pass.
        QVERIFY(area.width() > 0 && area.height() > 0);
        for (const char* name : {"server", "received", "send"}) {
            QCOMPARE(PageByName(fixture.dialog, name)->geometry(), area);
        }
    }

    void pageSwitching_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("shown");
        const QStringList pages = {"server", "received", "send"};
        const int buttons[] = {IDC_LOG_PAGE_BUTTON, IDC_RECE_PAGE_BUTTON, IDC_SEND_PAGE_BUTTON};
        // Three starting pages times three buttons give nine rows, among them the presses of a
        // button whose page is already showing. buttons[i] and pages[i] belong together, so both
        // lists must keep the same order.
        for (const QString& from : pages) {
            for (int i = 0; i < 3; ++i) {
                QTest::addRow("%s, button %d", qPrintable(from), buttons[i])
                    << from << buttons[i] << pages[i];
            }
        }
    }

    void pageSwitching() {
        QFETCH(QString, from);
        QFETCH(int, button);
        QFETCH(QString, shown);
        MainWindowFixture fixture;
        ShowPage(fixture.dialog, from);
        QTest::mouseClick(Control<QPushButton>(fixture.dialog.ClientArea(), button),
                          Qt::LeftButton);
        // Looks at all three pages, so a page left visible beside the new one fails too.
        for (const char* name : {"server", "received", "send"}) {
            QCOMPARE(PageByName(fixture.dialog, name)->isVisible(), shown == name);
        }
    }

    // Enter presses no button and Escape closes nothing, wherever the focus
    // is, except that the send page's text takes Enter as a line break.
    void enterAndEscape_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<int>("control");
        QTest::addColumn<int>("key");
        for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter), int(Qt::Key_Escape)}) {
            QTest::addRow("main window button, key %x", key)
                << "main" << IDC_RECE_PAGE_BUTTON << key;
            QTest::addRow("main window radio, key %x", key) << "main" << IDC_ENGLISH_RADIO << key;
            QTest::addRow("server start button, key %x", key)
                << "server" << IDC_LISTEN_BUTTON << key;
            QTest::addRow("server port field, key %x", key) << "server" << IDC_PORT_EDIT << key;
            QTest::addRow("received Clear, key %x", key)
                << "received" << IDC_RECE_CLEAR_BUTTON << key;
            QTest::addRow("received path, key %x", key) << "received" << IDC_SAVE_PATH_EDIT << key;
            QTest::addRow("send combo box, key %x", key) << "send" << IDC_CLIENT_COMBO << key;
        }
        // Escape alone is tried here, since Enter has an effect in this field;
        // sendTextTakesEnterAsLineBreak covers that. With seven controls times three keys above,
        // this makes 22 rows.
        QTest::addRow("send text, Escape") << "send" << IDC_SEND_EDIT << int(Qt::Key_Escape);
    }

    void enterAndEscape() {
        QFETCH(QString, page);
        QFETCH(int, control);
        QFETCH(int, key);
        MainWindowFixture fixture;
        CUlvexServerDlg& dialog = fixture.dialog;
        QWidget* container = page == "main" ? dialog.ClientArea() : PageByName(dialog, page);
        // The page has to be in front before one of its controls can take the focus. The main
        // window's own controls need no switch.
        if (page != "main") {
            ShowPage(dialog, page);
        }
        QWidget* target = FindControl(container, control);
        QVERIFY(target);
        QSignalSpy listen(dialog.LogPage(), &CLogDlg::ToggleListeningRequested);
        // Read after the page switch and before the key, so a press of the received-data page
        // button would show as a change from false to true.
        const bool receVisible = dialog.RecePage()->isVisible();
        auto* button = qobject_cast<QAbstractButton*>(target);
        std::unique_ptr<QSignalSpy> clicked;
        // Text fields and the combo box have no clicked signal, so the pointer stays null for them
        // and the check at the end is skipped.
        if (button) {
            clicked = std::make_unique<QSignalSpy>(button, &QAbstractButton::clicked);
        }

        target->setFocus();
        QTest::keyClick(target, Qt::Key(key));

        QVERIFY(dialog.isVisible());
        // The result would be 1 if Enter had accepted the dialog. A reject leaves 0, so Escape is
        // caught by the visibility check above.
        QCOMPARE(dialog.result(), 0);
        QCOMPARE(listen.count(), 0);
        QCOMPARE(dialog.RecePage()->isVisible(), receVisible);
        if (clicked) {
            QCOMPARE(clicked->count(), 0);
        }
    }

    void sendTextTakesEnterAsLineBreak() {
        MainWindowFixture fixture;
        ShowPage(fixture.dialog, "send");
        auto* text = Control<QPlainTextEdit>(fixture.dialog.SendPage(), IDC_SEND_EDIT);
        text->setFocus();
        QTest::keyClicks(text, "ab");
        QTest::keyClick(text, Qt::Key_Return);
        QTest::keyClicks(text, "c");
        QCOMPARE(text->toPlainText(), QStringLiteral("ab\nc"));
        QVERIFY(fixture.dialog.isVisible());
    }

    void localizedMessages_data() {
        QTest::addColumn<uint>("language");
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("text");
        QTest::newRow("English") << 0u << int(IDS_LISTEN_FAILED) << "Fail to Start Listening!";
        QTest::newRow("Chinese") << 1u << int(IDS_LISTEN_FAILED) << "开启监听失败！";
        // A language outside 0 and 1 still brings up a box, with an empty text: localizedMessages
        // expects one message in every row.
        QTest::newRow("other value") << 2u << int(IDS_LISTEN_FAILED) << "";
        QTest::newRow("English, receive")
            << 0u << int(IDS_RECEIVE_FAILED) << "Fail to Recieve Data!";
        QTest::newRow("Chinese, no port") << 1u << int(IDS_NO_PORT) << "请输入端口号！";
    }

    void localizedMessages() {
        QFETCH(uint, language);
        QFETCH(int, id);
        QFETCH(QString, text);
        MainWindowFixture fixture(language);
        fixture.dialog.ShowLocalizedMessage(id);
        // The count comes first because a failed QCOMPARE leaves the function, which keeps
        // messages[0] from reading an empty vector.
        QCOMPARE(fixture.messages.messages.size(), size_t(1));
        QCOMPARE(QString::fromStdString(fixture.messages.messages[0]), text);
    }

    // A backend tells from the typing thread; the box comes on the window's
    // thread, in the interface language.
    void keyboardNoticesFromTheTypingThread_data() {
        QTest::addColumn<uint>("language");
        QTest::addColumn<int>("notice");
        QTest::addColumn<QString>("text");
        QTest::newRow("English, X11 only")
            << 0u << int(KeyboardNotice::kX11WindowsOnly)
            << "On this desktop, keyboard output reaches X11 windows only!";
        QTest::newRow("Chinese, X11 only") << 1u << int(KeyboardNotice::kX11WindowsOnly)
                                           << "在此桌面上，键盘输出只能输入到 X11 窗口！";
        QTest::newRow("English, layout")
            << 0u << int(KeyboardNotice::kLayoutCharactersOnly)
            << "This desktop types only the characters of the keyboard layout!";
        QTest::newRow("Chinese, layout") << 1u << int(KeyboardNotice::kLayoutCharactersOnly)
                                         << "此桌面只能输入键盘布局中的字符！";
        QTest::newRow("English, not allowed")
            << 0u << int(KeyboardNotice::kPermissionRefused)
            << "The desktop did not allow keyboard output; nothing is typed! Switch keyboard "
               "output off and on to be asked again.";
        QTest::newRow("Chinese, not allowed")
            << 1u << int(KeyboardNotice::kPermissionRefused)
            << "桌面未允许键盘输出，不会输入任何内容！请关闭后重新开启键盘输出以再次请求许可。";
    }

    void keyboardNoticesFromTheTypingThread() {
        QFETCH(uint, language);
        QFETCH(int, notice);
        QFETCH(QString, text);
        MainWindowFixture fixture(language);
        QVERIFY(fixture.keyboard.noticeListener);
        std::thread typing(
            [&] { fixture.keyboard.noticeListener(static_cast<KeyboardNotice>(notice)); });
        // The lambda refers to locals of this function, so the thread must end before they do.
        // Joining also fixes the order for the next check: the listener has returned, and still no
        // box may have come up.
        typing.join();
        QVERIFY(fixture.messages.messages.empty());
        // The notice waits for the window thread's event loop; QTRY_COMPARE keeps that loop
        // running until the message appears or its time limit passes.
        QTRY_COMPARE(fixture.messages.messages.size(), size_t(1));
        QCOMPARE(QString::fromStdString(fixture.messages.messages[0]), text);
    }

    void aDestroyedWindowNoLongerListensForNotices() {
        // Set up without MainWindowFixture because the doubles have to outlive the window: the
        // inner block ends the dialog, and the listener is looked up afterwards.
        StoredSettings settings(1, {});
        ServiceDoubles doubles(settings.store);
        {
            CUlvexServerDlg dialog(doubles.services);
            QVERIFY(doubles.keyboard.noticeListener);
        }
        QVERIFY(!doubles.keyboard.noticeListener);
    }

    void closeCommandEndsTheWindow() {
        MainWindowFixture fixture;
        // IDCANCEL is the command of the Exit menu item. It closes the window, whereas
        // enterAndEscape makes sure that the Escape key does not.
        fixture.dialog.OnCommand(IDCANCEL);
        QVERIFY(!fixture.dialog.isVisible());
    }

    void aboutBoxOpensFromHelpMenu() {
        MainWindowFixture fixture;
        // Has to exist before the trigger, since the about box is modal and would otherwise hold
        // up the test.
        ModalCloser closer;
        MenuItemAt(fixture.dialog.MenuBar(), {2, 0})->trigger();
        QVERIFY(closer.sawModal());
        QVERIFY(fixture.dialog.isVisible());
    }

    // Without a socket layer the program says so in English and shows no window.
    void socketLayerFailure() {
        MemorySettingsStore store;
        store.keyExists = true;
        // The stored language is Chinese, so the English message below shows that the setting
        // plays no part in this failure.
        store.values["app_Language"] = 1u;
        RecordingMessagePresenter messages;
        FixedSocketLayer socketLayer{false};
        LoopbackNetwork network;
        RecordingKeyboardInjector keyboard;
        FixedAnsiCodePage ansiCodePage;
        ScriptedFileChooser fileChooser;
        XdgAutostartEntry logonStart{XdgAutostartEntry::DefaultFilePath()};
        PlatformServices services{store,    messages,     socketLayer, network,
                                  keyboard, ansiCodePage, fileChooser, logonStart};
        CUlvexServerApp app(services);
        QVERIFY(!app.InitInstance());
        QCOMPARE(messages.messages, std::vector<std::string>{"Fail to Initialize!"});
        // Earlier tests set this global as well, so it is null only if their windows have cleared
        // it and InitInstance has made none.
        QVERIFY(!g_mainDialog);
    }
};

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
