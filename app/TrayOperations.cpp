// The main window in the tray: hidden after start when the option says so,
// back with a left click on the icon, ended from the icon's menu.

#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>

#include "app/CUlvexServerDlg.h"
#include "resources/ResourceIds.h"
#include "settings/LanguageTexts.h"

void CUlvexServerDlg::FillTrayIcon() {
    m_trayIcon = new QSystemTrayIcon(m_icon, this);
    m_trayIcon->setToolTip(QStringLiteral("Ulvex TCP Server"));  // not translated
    // Queued: restoring or exiting hides the icon, and hiding it deletes the
    // widget whose mouse event reports the activation. Handled at once, its
    // event would go on in a deleted widget.
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, &CUlvexServerDlg::OnTrayActivated,
            Qt::QueuedConnection);
}

void CUlvexServerDlg::HideToTray() {
    m_hideToTrayTimer.stop();
    // Without a tray (some desktops have none) a hidden window could never be
    // brought back: it is minimized to the taskbar instead.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        showMinimized();
        return;
    }
    m_trayIcon->show();
    hide();
}

void CUlvexServerDlg::RestoreFromTray() {
    m_trayIcon->hide();
    showNormal();
}

void CUlvexServerDlg::OnTrayActivated(QSystemTrayIcon::ActivationReason reason) {
    if (!m_trayIcon->isVisible()) {
        return;  // the rest of a double click, after the first click restored the window
    }
    switch (reason) {
        case QSystemTrayIcon::Trigger:
            RestoreFromTray();
            break;
        case QSystemTrayIcon::Context:
            ShowTrayMenu();
            break;
        default:
            break;
    }
}

// Exit closes the program and takes the icon with it. A menu closed without
// a choice keeps the icon, the one way back to the hidden window.
void CUlvexServerDlg::ShowTrayMenu() {
    QMenu menu;
    const std::string_view text = TrayExitText(m_language);
    QAction* exit = menu.addAction(QString::fromUtf8(text.data(), qsizetype(text.size())));
    if (menu.exec(QCursor::pos()) == exit) {
        m_trayIcon->hide();
        OnCommand(IDCANCEL);
    }
}
