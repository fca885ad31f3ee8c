/*
 * Describes the main menu as a constant tree and hands it out by reference. The bar's entries
 * point to item arrays, and the settings entry to a further level, so each array must be defined
 * before the one that refers to it. Whether an item is a command, a popup or a separator follows
 * from which of its fields are filled.
 */
#include <array>

#include "resources/ResourceIds.h"
#include "resources/ResourceTypes.h"

namespace {

// All three fields must stay empty, since IsSeparator tests each of them.
constexpr MenuItemTemplate kSeparator{"", 0, {}};

constexpr std::array kOperateItems = {
    MenuItemTemplate{"开始监听", ID_TOGGLE_LISTENING, {}},
    kSeparator,
    MenuItemTemplate{"断开", ID_DISCONNECT, {}},
    MenuItemTemplate{"全部断开", ID_DISCONNECT_ALL, {}},
    kSeparator,
};

constexpr std::array kStartupItems = {
    MenuItemTemplate{"无", ID_STARTUP_NONE, {}},
    MenuItemTemplate{"开机后自动启动", ID_STARTUP_AT_LOGON, {}},
    MenuItemTemplate{"启动后自动最小化", ID_STARTUP_MINIMIZED, {}},
    MenuItemTemplate{"启动后自动开启服务器", ID_STARTUP_SERVER, {}},
};

constexpr std::array kLanguageItems = {
    MenuItemTemplate{"中文", ID_LANGUAGE_CHINESE, {}},
    MenuItemTemplate{"English", ID_LANGUAGE_ENGLISH, {}},
};

// In the order of the encoding index, which is not the order of the commands.
constexpr std::array kEncodingItems = {
    MenuItemTemplate{"ASCII", ID_ENCODING_ASCII, {}},
    MenuItemTemplate{"Unicode", ID_ENCODING_UTF16LE, {}},
    MenuItemTemplate{"Unicode(Big-Endian)", ID_ENCODING_UTF16BE, {}},
    MenuItemTemplate{"UTF-8", ID_ENCODING_UTF8, {}},
    MenuItemTemplate{"简体中文（GBK/Windows-936)", ID_ENCODING_GBK, {}},
    MenuItemTemplate{"日文（Shift-JIS/Windows-932）", ID_ENCODING_SHIFT_JIS, {}},
    MenuItemTemplate{"泰语（Windows-874)", ID_ENCODING_874, {}},
    MenuItemTemplate{"西欧语言（Latin 1/Windows-1252)", ID_ENCODING_1252, {}},
};

constexpr std::array kKeyboardOutputItems = {
    MenuItemTemplate{"禁止", ID_KEYBOARD_OUTPUT_OFF, {}},
    MenuItemTemplate{"启动", ID_KEYBOARD_OUTPUT_ON, {}},
};

// Items with a submenu have command 0, as they only open it; the last two have a command and no
// items. IsPopup looks at the items alone, so a popup needs at least one.
constexpr std::array kSettingsItems = {
    MenuItemTemplate{"启动", 0, kStartupItems},
    MenuItemTemplate{"语言", 0, kLanguageItems},
    MenuItemTemplate{"编码", 0, kEncodingItems},
    MenuItemTemplate{"键盘输出", 0, kKeyboardOutputItems},
    MenuItemTemplate{"默认设置", ID_DEFAULT_SETTING, {}},
    MenuItemTemplate{"扫描记录...", ID_SCAN_LOG, {}},
};

constexpr std::array kHelpItems = {
    MenuItemTemplate{"关于", ID_ABOUT, {}},
};

constexpr std::array kMenuBar = {
    MenuItemTemplate{"操作", 0, kOperateItems},
    MenuItemTemplate{"设置", 0, kSettingsItems},
    MenuItemTemplate{"帮助", 0, kHelpItems},
};

constexpr MenuTemplate kMainMenu{IDR_MENU, kMenuBar};

}  // namespace

// The reference stays valid for the life of the program.
const MenuTemplate& MainMenuTemplate() {
    return kMainMenu;
}
