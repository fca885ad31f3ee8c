// The main window in the tray: hidden after start when the option says so,
// back with a left click on the icon, ended from the icon's menu.

#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QSystemTrayIcon>

#include "app/CUlvexServerDlg.h"
#include "platform/qt/DialogBuilder.h"
#include "platform/qt/DialogOwner.h"
#include "resources/ResourceIds.h"
#include "server/pages/CLogDlg.h"
#include "settings/LanguageTexts.h"
#include "settings/MessageTexts.h"

namespace {

QString Text(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

}  // namespace

void CUlvexServerDlg::FillTrayIcon() {
    // Drawn for the sizes trays use, not the window's icon scaled down.
    m_trayIcon = new QSystemTrayIcon(TrayIconImage(), this);
    UpdateTrayToolTip();
    // Queued: restoring or exiting hides the icon, and hiding it deletes the
    // widget whose mouse event reports the activation. Handled at once, its
    // event would go on in a deleted widget.
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, &CUlvexServerDlg::OnTrayActivated,
            Qt::QueuedConnection);
    // On Wayland a menu of our own cannot be put at the cursor: clients do
    // not know where it is, and a menu of a hidden window has no window to
    // open from. The menu is handed to the tray instead, which shows it
    // itself (a StatusNotifierItem tray, over D-Bus).
    if (QGuiApplication::platformName() == QLatin1String("wayland")) {
        auto* menu = new QMenu(this);
        QAction* exit = menu->addAction(QString());
        connect(
            exit, &QAction::triggered, this,
            [this] {
                m_trayIcon->hide();
                OnCommand(IDCANCEL);
            },
            Qt::QueuedConnection);
        m_trayIcon->setContextMenu(menu);
    }
}

// The title, which is not translated, over the server's state in the
// interface language.
void CUlvexServerDlg::UpdateTrayToolTip() {
    if (!m_trayIcon) {
        return;  // not filled yet
    }
    QString state;
    if (!m_isListening) {
        state = Text(LocalizedMessageText(m_language, IDS_TRAY_NOT_LISTENING));
    } else if (m_clientCount == 1) {
        state = Text(LocalizedMessageText(m_language, IDS_TRAY_LISTENING_ONE_CLIENT))
                    .arg(m_logPage->m_ipText, m_logPage->m_portText);
    } else {
        state = Text(LocalizedMessageText(m_language, IDS_TRAY_LISTENING))
                    .arg(m_logPage->m_ipText, m_logPage->m_portText)
                    .arg(m_clientCount);
    }
    const QString title = ApplicationTitle();
    m_trayIcon->setToolTip(state.isEmpty() ? title : title + u'\n' + state);
}

void CUlvexServerDlg::HideToTray() {
    m_hideToTrayTimer.stop();
    // Without a tray (some desktops have none) a hidden window could never be
    // brought back: it is minimized to the taskbar instead.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        showMinimized();
        return;
    }
    if (QMenu* menu = m_trayIcon->contextMenu()) {
        // The language cannot change while the window is hidden.
        const std::string_view text = TrayExitText(m_language);
        menu->actions().front()->setText(QString::fromUtf8(text.data(), qsizetype(text.size())));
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
            if (m_trayIcon->contextMenu() == nullptr) {
                ShowTrayMenu();
            }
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
