// The main window's Settings menu, the language radio buttons and the
// startup options.

#include <QAction>
#include <QCoreApplication>
#include <QMenuBar>
#include <QRadioButton>

#include "app/CUlvexServerDlg.h"
#include "exchange/pages/CReceDlg.h"
#include "exchange/pages/CSendDlg.h"
#include "platform/LogonStartEntry.h"
#include "platform/keyboard/KeyboardInjector.h"
#include "platform/qt/MenuBuilder.h"
#include "resources/ResourceIds.h"
#include "server/pages/CLogDlg.h"
#include "settings/pages/CDefaultSettingDlg.h"

namespace {

// Settings submenus, by position in the Settings menu.
constexpr int kSettingsMenu = 1;
constexpr int kStartupMenu = 0;
constexpr int kLanguageMenu = 1;
constexpr int kEncodingMenu = 2;
constexpr int kKeyboardOutputMenu = 3;

// Language items by position.
constexpr int kChineseItem = 0;
constexpr int kEnglishItem = 1;

constexpr int kHideToTrayDelayMs = 100;
constexpr int kStartServerDelayMs = 2000;

// The encoding commands in the order of the encoding index.
constexpr int kEncodingCommands[] = {
    ID_ENCODING_ASCII, ID_ENCODING_UTF16LE,   ID_ENCODING_UTF16BE, ID_ENCODING_UTF8,
    ID_ENCODING_GBK,   ID_ENCODING_SHIFT_JIS, ID_ENCODING_874,     ID_ENCODING_1252,
};

}  // namespace

QAction* CUlvexServerDlg::SettingsItem(int submenu, int position) const {
    return MenuItemAt(m_menuBar, {kSettingsMenu, submenu, position});
}

bool CUlvexServerDlg::OnSettingsCommand(int id) {
    for (EncodingIndex index = 0; index < std::size(kEncodingCommands); ++index) {
        if (id == kEncodingCommands[index]) {
            SelectEncoding(index);
            return true;
        }
    }
    switch (id) {
        case ID_STARTUP_NONE:
            CheckStartupNoneOnly();
            m_startup = STARTUP_NONE;
            WriteSetting(kAppStartup, m_startup);
            ApplyLogonStart();
            return true;
        case ID_STARTUP_AT_LOGON:
            ToggleStartupFlag(STARTUP_AT_LOGON, 1);
            ApplyLogonStart();
            WriteSetting(kAppStartup, m_startup);
            return true;
        case ID_STARTUP_MINIMIZED:
            ToggleStartupFlag(STARTUP_MINIMIZED, 2);
            WriteSetting(kAppStartup, m_startup);
            return true;
        case ID_STARTUP_SERVER:
            ToggleStartupFlag(STARTUP_SERVER, 3);
            WriteSetting(kAppStartup, m_startup);
            return true;
        case ID_LANGUAGE_CHINESE:
            Pull();
            CheckLanguageItems(true);
            Push();
            ApplyChineseTexts();
            return true;
        case ID_LANGUAGE_ENGLISH:
            Pull();
            CheckLanguageItems(false);
            Push();
            ApplyEnglishTexts();
            return true;
        case ID_KEYBOARD_OUTPUT_OFF:
        case ID_KEYBOARD_OUTPUT_ON:
            m_keyboardOutput = id == ID_KEYBOARD_OUTPUT_ON ? 1 : 0;
            SetMenuItemChecked(SettingsItem(kKeyboardOutputMenu, 0), m_keyboardOutput == 0);
            SetMenuItemChecked(SettingsItem(kKeyboardOutputMenu, 1), m_keyboardOutput == 1);
            WriteSetting(kAppKeyboardOutput, m_keyboardOutput);
            // Off drops what is still queued; on gets ready before the first scan.
            m_services.keyboard.SetEnabled(m_keyboardOutput == 1);
            return true;
        case ID_DEFAULT_SETTING:
            RestoreDefaults();
            return true;
        case ID_SCAN_LOG:
            ToggleScanLog();
            return true;
        default:
            return false;
    }
}

void CUlvexServerDlg::CheckStartupNoneOnly() {
    SetMenuItemChecked(SettingsItem(kStartupMenu, 0), true);
    for (int item = 1; item <= 3; ++item) {
        SetMenuItemChecked(SettingsItem(kStartupMenu, item), false);
    }
}

// Unchecks None, then sets or clears flag with its item; setting one clears
// None, clearing the last one leaves no option at all (0).
void CUlvexServerDlg::ToggleStartupFlag(std::uint32_t flag, int item) {
    SetMenuItemChecked(SettingsItem(kStartupMenu, 0), false);
    if (m_startup & flag) {
        m_startup &= ~flag;
        SetMenuItemChecked(SettingsItem(kStartupMenu, item), false);
    } else {
        m_startup = (m_startup & ~std::uint32_t(STARTUP_NONE)) | flag;
        SetMenuItemChecked(SettingsItem(kStartupMenu, item), true);
    }
}

void CUlvexServerDlg::SelectEncoding(EncodingIndex index) {
    SetMenuItemChecked(SettingsItem(kEncodingMenu, int(m_encoding)), false);
    m_encoding = index;
    SetMenuItemChecked(SettingsItem(kEncodingMenu, int(m_encoding)), true);
    WriteSetting(kAppEncoding, m_encoding);
}

void CUlvexServerDlg::CheckLanguageItems(bool chinese) {
    SetMenuItemChecked(SettingsItem(kLanguageMenu, kChineseItem), chinese);
    SetMenuItemChecked(SettingsItem(kLanguageMenu, kEnglishItem), !chinese);
}

// The radio buttons store the language they leave before the new one.
void CUlvexServerDlg::OnLanguageRadio(bool chinese) {
    Pull();
    CheckLanguageItems(chinese);
    WriteSetting(kAppLanguage, m_language);
    Push();
    if (chinese) {
        ApplyChineseTexts();
    } else {
        ApplyEnglishTexts();
    }
}

void CUlvexServerDlg::ApplySettingsAtStart() {
    if (m_startup & STARTUP_NONE) {
        CheckStartupNoneOnly();
    }
    if (m_startup & STARTUP_AT_LOGON) {
        SetMenuItemChecked(SettingsItem(kStartupMenu, 1), true);
    }
    if (m_startup & STARTUP_MINIMIZED) {
        SetMenuItemChecked(SettingsItem(kStartupMenu, 2), true);
        m_hideToTrayTimer.start(kHideToTrayDelayMs);
    }
    if (m_startup & STARTUP_SERVER) {
        SetMenuItemChecked(SettingsItem(kStartupMenu, 3), true);
        m_startServerTimer.start(kStartServerDelayMs);
    }

    // Any other stored language keeps the resource texts and checks nothing.
    if (m_language == 0) {
        m_englishRadio->setChecked(true);
        SetMenuItemChecked(SettingsItem(kLanguageMenu, kEnglishItem), true);
        ApplyEnglishTexts();
    } else if (m_language == 1) {
        m_chineseRadio->setChecked(true);
        SetMenuItemChecked(SettingsItem(kLanguageMenu, kChineseItem), true);
        ApplyChineseTexts();
    }

    // SettingsItem gives null, which checks nothing, for values out of range.
    SetMenuItemChecked(SettingsItem(kEncodingMenu, int(m_encoding)), true);
    SetMenuItemChecked(SettingsItem(kKeyboardOutputMenu, int(m_keyboardOutput)), true);
    m_services.keyboard.SetEnabled(m_keyboardOutput == 1);
}

// Makes the logon-start entry agree with the option. An entry that is there
// already is left as it is.
void CUlvexServerDlg::ApplyLogonStart() {
    Pull();
    LogonStartEntry& entry = m_services.logonStart;
    if (m_startup & STARTUP_AT_LOGON) {
        if (!entry.Exists()) {
            entry.Write(QCoreApplication::applicationFilePath().toStdString());
        }
    } else {
        entry.Remove();
    }
}

void CUlvexServerDlg::RestoreDefaults() {
    CDefaultSettingDlg dialog(m_language, this);
    if (dialog.exec() == QDialog::Rejected) {
        return;
    }
    OnLanguageRadio(false);
    OnCommand(ID_STARTUP_NONE);
    OnCommand(ID_ENCODING_ASCII);
    OnCommand(ID_KEYBOARD_OUTPUT_OFF);
}

// Timer 3: the server starts by itself after the program has started,
// unless the user has started it already.
void CUlvexServerDlg::OnStartServerTimer() {
    m_startServerTimer.stop();
    if (!m_isListening) {
        ToggleListening();
    }
}
