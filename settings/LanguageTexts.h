#pragma once

#include <span>
#include <string_view>

#include "settings/MainWindowSettings.h"

// The interface texts that follow the language, in both languages. Texts are UTF-8.

enum class TextWindow { MainWindow, LogPage, RecePage, SendPage };

struct ControlText {
    TextWindow window;
    int id;
    std::string_view chinese;
    std::string_view english;
};

// Every control text that the language sets, in the order it is set. The
// texts that depend on the listening state are apart, below.
std::span<const ControlText> LanguageControlTexts();

// What happens to an item's state when its text is replaced.
enum class MenuItemState {
    None,       // a menu of the menu bar
    CheckKept,  // its check mark stays
    StateKept,  // its enabled or grayed state stays
    Reset,      // it ends up enabled and unchecked
};

struct MenuText {
    int menu;     // position in the menu bar
    int item;     // position in that menu, -1 for the menu itself
    int subitem;  // position in the item's submenu, -1 for the item itself
    int command;  // 0 for an item that opens a menu
    std::string_view chinese;
    std::string_view english;
    MenuItemState state;
};

// Every menu text, by position, in the order it is set. Operate item 0 is
// apart: its text follows the listening state.
std::span<const MenuText> LanguageMenuTexts();

// Chinese for UiLanguage 1, English for 0.
struct ListeningTexts {
    std::string_view listenButton;  // button 1008
    std::string_view status;        // status field 1020
    std::string_view menuItem;      // Operate item 0
};
ListeningTexts LanguageListeningTexts(bool chinese, bool listening);

// The restore-defaults dialog; null for a language other than 0 or 1, which
// keeps the dialog's own texts.
struct DefaultSettingTexts {
    std::string_view caption;
    std::string_view label;
    std::string_view okButton;
    std::string_view cancelButton;
};
const DefaultSettingTexts* DefaultSettingTextsFor(UiLanguage language);

// The one item of the tray menu: "Exit" for English, "退出" for any other value.
std::string_view TrayExitText(UiLanguage language);

// The filters of the scan log's file chooser: English for 0, Chinese for any other value.
std::string_view ScanLogFileFilter(UiLanguage language);
