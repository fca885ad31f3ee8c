#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>

#include "resources/ResourceIds.h"
#include "server/pages/CLogDlg.h"
#include "tests/support/ListeningFixture.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/WidgetTestSupport.h"

namespace {

// The widget Qt shows in an XEmbed tray for an icon.
QWidget* TrayIconWidget() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("QSystemTrayIconSys") && widget->isVisible()) {
            return widget;
        }
    }
    return nullptr;
}

// Chooses the item with this text in the next popup menu that opens, or
// closes the menu without a choice when text is empty.
void AnswerNextMenu(const QString& text, QString* seen) {
    QTimer::singleShot(200, [text, seen] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) {
            return;
        }
        *seen = menu->actions().value(0) ? menu->actions()[0]->text() : QString();
        if (text.isEmpty()) {
            menu->close();
            return;
        }
        for (QAction* action : menu->actions()) {
            if (action->text() == text) {
                menu->setActiveAction(action);
                QTest::keyClick(menu, Qt::Key_Return);
            }
        }
    });
}

}  // namespace

class TrayTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        m_tray.start(QStringLiteral("trayer"), {"--edge", "top", "--align", "right"});
        QVERIFY2(m_tray.waitForStarted(), "trayer is needed for a tray under Xvfb");
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 10000);
    }

    void cleanupTestCase() {
        m_tray.kill();
        m_tray.waitForFinished();
    }

    // Minimize and start server after start: hidden into the tray at once,
    // listening two seconds later; a left click brings the window back.
    void startsHiddenAndListening() {
        MainWindowFixture fixture(0, {{"app_Startup", 12}});
        Control<QLineEdit>(fixture.dialog.LogPage(), IDC_PORT_EDIT)->setText("0");
        QTRY_VERIFY_WITH_TIMEOUT(!fixture.dialog.isVisible(), 1000);
        QVERIFY(fixture.dialog.TrayIcon()->isVisible());
        QCOMPARE(fixture.dialog.TrayIcon()->toolTip(),
                 QStringLiteral("Ulvex TCP Server\nNot listening"));
        QTRY_VERIFY_WITH_TIMEOUT(TrayIconWidget() != nullptr, 3000);
        QTRY_VERIFY_WITH_TIMEOUT(fixture.dialog.IsListening(), 4000);

        // A press is enough, as on the real icon; the icon is gone before a release.
        QTest::mousePress(TrayIconWidget(), Qt::LeftButton);
        QTRY_VERIFY(fixture.dialog.isVisible());
        QVERIFY(!fixture.dialog.TrayIcon()->isVisible());
    }

    // The icon's menu ends the program with Exit; closed without a choice it
    // keeps the icon, the only way back to the window.
    void trayMenu_data() {
        QTest::addColumn<uint>("language");
        QTest::addColumn<QString>("exitText");
        QTest::newRow("English") << 0u << "Exit";
        QTest::newRow("Chinese") << 1u << "退出";
    }

    void trayMenu() {
        QFETCH(uint, language);
        QFETCH(QString, exitText);
        MainWindowFixture fixture(language, {{"app_Startup", 4}});
        QTRY_VERIFY_WITH_TIMEOUT(!fixture.dialog.isVisible(), 1000);
        QTRY_VERIFY_WITH_TIMEOUT(TrayIconWidget() != nullptr, 3000);

        QString seen;
        AnswerNextMenu(QString(), &seen);
        QTest::mousePress(TrayIconWidget(), Qt::RightButton);
        QTRY_COMPARE(seen, exitText);
        QTest::qWait(100);
        QVERIFY(fixture.dialog.TrayIcon()->isVisible());
        QVERIFY(!fixture.dialog.isVisible());

        AnswerNextMenu(exitText, &seen);
        QSignalSpy finished(&fixture.dialog, &QDialog::finished);
        QTest::mousePress(TrayIconWidget(), Qt::RightButton);
        QTRY_COMPARE(finished.count(), 1);
        QVERIFY(!fixture.dialog.TrayIcon()->isVisible());
    }

    // The icon's tip: the title, then the server's state in the interface
    // language, kept up as listening starts and stops and clients come and go.
    void toolTipTellsTheState_data() {
        QTest::addColumn<uint>("language");
        QTest::addColumn<QString>("listening");  // %1 the port, %2 the clients
        QTest::addColumn<QString>("oneClient");
        QTest::addColumn<QString>("idle");
        QTest::newRow("English") << 0u << "Listening on 127.0.0.1:%1, %2 clients"
                                 << "Listening on 127.0.0.1:%1, 1 client"
                                 << "Not listening";
        QTest::newRow("Chinese") << 1u << "正在监听 127.0.0.1:%1，%2 个客户端"
                                 << "正在监听 127.0.0.1:%1，1 个客户端"
                                 << "未监听";
    }

    void toolTipTellsTheState() {
        QFETCH(uint, language);
        QFETCH(QString, listening);
        QFETCH(QString, oneClient);
        QFETCH(QString, idle);
        ListeningFixture fixture(language);
        const QString port = QString::number(fixture.Port());
        const QString title = QStringLiteral("Ulvex TCP Server\n");
        auto tip = [&] { return fixture.dialog.TrayIcon()->toolTip(); };
        QCOMPARE(tip(), title + listening.arg(port).arg(0));

        auto first = fixture.Connect();
        QVERIFY(first);
        QCOMPARE(tip(), title + oneClient.arg(port));
        auto second = fixture.Connect();
        QVERIFY(second);
        QCOMPARE(tip(), title + listening.arg(port).arg(2));
        first.reset();
        QTRY_COMPARE(tip(), title + oneClient.arg(port));

        fixture.dialog.ToggleListening();
        QCOMPARE(tip(), title + idle);
    }

    // Drawn for every size a tray uses, so that none is scaled, on a
    // transparent background.
    void iconHasEveryTraySize() {
        MainWindowFixture fixture(0);
        const QIcon icon = fixture.dialog.TrayIcon()->icon();
        for (int size : {16, 22, 24, 32, 48}) {
            QVERIFY2(icon.availableSizes().contains(QSize(size, size)),
                     qPrintable(QStringLiteral("no picture of %1 px").arg(size)));
            const QImage picture = icon.pixmap(size).toImage();
            QCOMPARE(picture.size(), QSize(size, size));
            QCOMPARE(picture.pixelColor(0, 0).alpha(), 0);
            QCOMPARE(picture.pixelColor(size - 1, 0).alpha(), 0);
        }
    }

    // The minimize box minimizes to the taskbar, never into the tray.
    void minimizeDoesNotUseTheTray() {
        MainWindowFixture fixture(0);
        QVERIFY(QTest::qWaitForWindowExposed(&fixture.dialog));
        fixture.dialog.showMinimized();
        QTest::qWait(200);
        QVERIFY(!fixture.dialog.TrayIcon()->isVisible());
    }

private:
    QProcess m_tray;
};

QTEST_MAIN(TrayTest)
#include "TrayTest.moc"
