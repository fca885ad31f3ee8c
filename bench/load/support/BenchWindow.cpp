/*
 * Works the real main window the way a user would: it finds controls by resource id, types into
 * them and clicks them, so the window's own handlers do the work. The constructor must have opened
 * the window before the other calls, and BenchEnvironment must be built before QApplication.
 * PumpUntil runs the event loop that lets sockets, timers and repaints make progress between the
 * driver's steps.
 */
#include "bench/load/support/BenchWindow.h"

#include <stdlib.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include "platform/qt/ListBox.h"

#include "bench/load/support/ProcessStats.h"
#include "exchange/pages/CReceDlg.h"
#include "exchange/pages/CSendDlg.h"
#include "exchange/pages/ReceivedTextView.h"
#include "platform/qt/DialogBuilder.h"
#include "platform/qt/MenuBuilder.h"
#include "resources/ResourceIds.h"
#include "server/pages/CLogDlg.h"

void ObservedWindow::AcceptClient() {
    const std::int64_t start = NowMicros();
    CUlvexServerDlg::AcceptClient();
    // Sums over accepts so that the driver can divide by the count: 0.5 s over 10000 accepts is a
    // mean of 50 us.
    acceptSeconds += double(NowMicros() - start) / 1e6;
    ++accepts;
}

void ObservedWindow::OnClientData(MyEchoSocket& connection) {
    CUlvexServerDlg::OnClientData(connection);
    if (afterBlock) {
        afterBlock();
    }
}

BenchWindow::BenchWindow() {
    store.keyExists = true;
    store.values["app_Language"] = 0u;
    window.OnInitDialog();
    window.show();
}

std::uint16_t BenchWindow::Listen() {
    auto* port = Control<QLineEdit>(window.LogPage(), IDC_PORT_EDIT);
    port->setText(QStringLiteral("0"));
    window.ToggleListening();
    // Reads the port back from the field that held 0, so this relies on the window writing the
    // bound port there; 0 means it is not listening.
    return window.IsListening() ? std::uint16_t(port->text().toUInt()) : 0;
}

void BenchWindow::ShowServerPage() {
    Control<QPushButton>(window.ClientArea(), IDC_LOG_PAGE_BUTTON)->click();
}

void BenchWindow::ShowReceivedPage() {
    Control<QPushButton>(window.ClientArea(), IDC_RECE_PAGE_BUTTON)->click();
}

void BenchWindow::SaveTo(const QString& path) {
    Control<QLineEdit>(window.RecePage(), IDC_SAVE_PATH_EDIT)->setText(path);
    auto* box = Control<QCheckBox>(window.RecePage(), IDC_SAVE_CHECK);
    // A click toggles the box, so clicking one already ticked would turn saving off.
    if (!box->isChecked()) {
        box->click();
    }
}

void BenchWindow::StopSaving() {
    auto* box = Control<QCheckBox>(window.RecePage(), IDC_SAVE_CHECK);
    if (box->isChecked()) {
        box->click();
    }
}

void BenchWindow::ClearReceived() {
    Control<QPushButton>(window.RecePage(), IDC_RECE_CLEAR_BUTTON)->click();
}

bool BenchWindow::LogScansTo(const QString& path) {
    // The menu item toggles, so a log already on must be turned off first, or the trigger below
    // would only stop it. The chooser's answer is queued before the trigger.
    StopLoggingScans();
    fileChooser.answers.push_back(path.toStdString());
    MenuItemAt(window.MenuBar(), {1, 5})->trigger();
    return window.IsScanLogOn();
}

void BenchWindow::StopLoggingScans() {
    if (window.IsScanLogOn()) {
        MenuItemAt(window.MenuBar(), {1, 5})->trigger();
    }
}

int BenchWindow::ListRows() const {
    return Control<ListBox>(window.LogPage(), IDC_CLIENT_LIST)->GetCount();
}

int BenchWindow::ComboRows() const {
    return Control<QComboBox>(window.SendPage(), IDC_CLIENT_COMBO)->count();
}

QString BenchWindow::CountText() const {
    return Control<QLineEdit>(window.ClientArea(), IDC_CLIENT_COUNT_EDIT)->text();
}

ReceivedText& BenchWindow::Text() {
    return window.RecePage()->m_receivedText;
}

ReceivedTextView& BenchWindow::View() {
    return *Control<ReceivedTextView>(window.RecePage(), IDC_RECEIVED_EDIT);
}

BenchEnvironment::BenchEnvironment() {
    // The final 0 keeps a platform already set in the environment; the 1 on the folders replaces
    // what was there.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit().constData(), 1);
    setenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit().constData(), 1);
}

bool PumpUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    // Wakes the wait below when nothing else does, so the bound holds.
    QTimer wake;
    // The clock is read only between events, so the bound can be overrun by about 10 ms, or by one
    // long handler.
    wake.start(10);
    while (!done()) {
        if (clock.elapsed() >= timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}
