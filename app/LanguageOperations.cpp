// The main window's interface language: every text that follows it.

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>

#include "app/CUlvexServerDlg.h"
#include "exchange/pages/CReceDlg.h"
#include "exchange/pages/CSendDlg.h"
#include "platform/qt/DialogBuilder.h"
#include "platform/qt/MenuBuilder.h"
#include "resources/ResourceIds.h"
#include "server/pages/CLogDlg.h"
#include "settings/LanguageTexts.h"

namespace {

QString Text(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// A negative item means the menu's own title, and a negative subitem an entry directly in that
// menu: menu 0, item 2, subitem -1 gives the path {0, 2}.
QAction* MenuItemOf(QMenuBar* menuBar, const MenuText& text) {
    if (text.item < 0) {
        return MenuItemAt(menuBar, {text.menu});
    }
    if (text.subitem < 0) {
        return MenuItemAt(menuBar, {text.menu, text.item});
    }
    return MenuItemAt(menuBar, {text.menu, text.item, text.subitem});
}

// Replaces an item's text and command; its states follow the table.
void SetMenuItem(QAction* item, int command, const QString& text, MenuItemState state) {
    item->setSeparator(false);
    item->setText(text);
    // An item that opens a submenu is only a title, so it gets no command.
    if (!item->menu()) {
        item->setProperty(kCommandProperty, command);
    }
    // In any other state the item keeps its check mark and whether it is enabled.
    if (state == MenuItemState::Reset) {
        item->setEnabled(true);
        SetMenuItemChecked(item, false);
    }
}

}  // namespace

void CUlvexServerDlg::ApplyChineseTexts() {
    ApplyLanguageTexts(true);
}

void CUlvexServerDlg::ApplyEnglishTexts() {
    ApplyLanguageTexts(false);
}

// Needs the menu bar, radio buttons and pages that OnInitDialog() creates.
void CUlvexServerDlg::ApplyLanguageTexts(bool chinese) {
    for (const ControlText& text : LanguageControlTexts()) {
        SetControlText(TextWindowWidget(text.window), text.id,
                       Text(chinese ? text.chinese : text.english));
    }
    // These three texts depend on m_isListening as well as on the language, so they are chosen
    // apart from the tables.
    const ListeningTexts listening = LanguageListeningTexts(chinese, m_isListening);
    SetControlText(m_logPage, IDC_LISTEN_BUTTON, Text(listening.listenButton));
    m_statusText = Text(listening.status);

    SetMenuItem(MenuItemAt(m_menuBar, {0, 0}), ID_TOGGLE_LISTENING, Text(listening.menuItem),
                MenuItemState::Reset);
    for (const MenuText& text : LanguageMenuTexts()) {
        SetMenuItem(MenuItemOf(m_menuBar, text), text.command,
                    Text(chinese ? text.chinese : text.english), text.state);
    }

    // setChecked() does not emit clicked(), the signal OnLanguageRadio() is connected to, so this
    // does not start another language change.
    m_chineseRadio->setChecked(chinese);
    m_englishRadio->setChecked(!chinese);
    m_language = chinese ? 1 : 0;
    WriteSetting(kAppLanguage, m_language);
    // The new m_statusText reaches the status field and the tray's tip only through this call.
    Push();
}

QWidget* CUlvexServerDlg::TextWindowWidget(TextWindow window) const {
    switch (window) {
        case TextWindow::LogPage:
            return m_logPage;
        case TextWindow::RecePage:
            return m_recePage;
        case TextWindow::SendPage:
            return m_sendPage;
        case TextWindow::MainWindow:
            break;
    }
    // The main window's own controls are children of the client area, not of the dialog itself.
    return m_clientArea;
}
