/*
 * Holds the interface texts in Chinese and English as compile-time tables and picks the ones that
 * depend on a state or a language value. Control and menu texts are handed out whole, with both
 * languages in each row, so the choice of language is left to the caller. The other functions
 * choose here, and they do not all treat a language value other than 0 or 1 alike.
 */
#include "settings/LanguageTexts.h"

#include <array>

#include "resources/ResourceIds.h"

namespace {

using enum TextWindow;

// The array takes its size from the rows, so a new text needs only a new row. Both text columns
// are filled even where they agree, as for the IP label, because a column left out would be an
// empty text.
constexpr std::array kControlTexts = {
    ControlText{RecePage, IDC_RECE_GROUP, "接收数据", "Received Data"},
    ControlText{RecePage, IDC_SAVE_CHECK, "保存", "Save"},
    ControlText{RecePage, IDC_RECE_CLEAR_BUTTON, "清空", "Clear"},
    ControlText{SendPage, IDC_SEND_GROUP, "发送数据", "Sent Data"},
    ControlText{SendPage, IDC_SEND_CLEAR_BUTTON, "清空", "Clear"},
    ControlText{SendPage, IDC_SEND_BUTTON, "发送", "Send"},
    ControlText{LogPage, IDC_SERVER_GROUP, "服务器", "Server"},
    ControlText{LogPage, IDC_CLIENT_GROUP, "客户端", "Client"},
    ControlText{LogPage, IDC_IP_LABEL, "IP:", "IP:"},
    ControlText{LogPage, IDC_PORT_LABEL, "端口:", "Port:"},
    ControlText{LogPage, IDC_LISTEN_LABEL, "监听:", "Listen:"},
    ControlText{LogPage, IDC_PAGE_COUNT_LABEL, "数量:", "Number:"},
    ControlText{LogPage, IDC_DISCONNECT_BUTTON, "断开", "Disconnect"},
    ControlText{MainWindow, IDC_LOG_PAGE_BUTTON, "登录", "Log In"},
    ControlText{MainWindow, IDC_RECE_PAGE_BUTTON, "接收数据", "Received Data"},
    ControlText{MainWindow, IDC_SEND_PAGE_BUTTON, "发送数据", "Sent Data"},
    ControlText{MainWindow, IDC_STATUS_LABEL, "状态:", "Status:"},
    ControlText{MainWindow, IDC_COUNT_LABEL, "数量:", "Number:"},
};

using enum MenuItemState;

// Positions count from 0 and include separators: {0, 2} is the third entry of Operate, after
// start/stop and a separator. {1, 2, 4} leads from Settings to Encoding to its GBK entry.
// Inserting or moving a menu item therefore means renumbering the rows of the items after it.
constexpr std::array kMenuTexts = {
    MenuText{0, -1, -1, 0, "操作", "Operate", None},
    MenuText{1, -1, -1, 0, "设置", "Settings", None},
    MenuText{2, -1, -1, 0, "帮助", "Help", None},
    MenuText{0, 2, -1, ID_DISCONNECT, "断开", "Disconnect", StateKept},
    MenuText{0, 3, -1, ID_DISCONNECT_ALL, "全部断开", "Disconnect All", StateKept},
    MenuText{0, 4, -1, IDCANCEL, "退出", "Exit", Reset},
    MenuText{1, 0, -1, 0, "启动", "Startup", CheckKept},
    MenuText{1, 1, -1, 0, "语言", "Language", CheckKept},
    MenuText{1, 2, -1, 0, "编码", "Encoding", CheckKept},
    MenuText{1, 3, -1, 0, "键盘输出", "Keyboard Output", CheckKept},
    MenuText{1, 4, -1, ID_DEFAULT_SETTING, "默认设置", "Default Setting", Reset},
    MenuText{1, 5, -1, ID_SCAN_LOG, "扫描记录...", "Scan Log...", CheckKept},
    MenuText{1, 0, 0, ID_STARTUP_NONE, "无", "None", CheckKept},
    MenuText{1, 0, 1, ID_STARTUP_AT_LOGON, "开机后自动启动", "Start up on boot", CheckKept},
    MenuText{1, 0, 2, ID_STARTUP_MINIMIZED, "启动后最小化", "Minimize the window after running",
             CheckKept},
    MenuText{1, 0, 3, ID_STARTUP_SERVER, "启动后自动开启服务器", "Start server after running",
             CheckKept},
    MenuText{1, 1, 0, ID_LANGUAGE_CHINESE, "中文", "中文", CheckKept},
    MenuText{1, 1, 1, ID_LANGUAGE_ENGLISH, "English", "English", CheckKept},
    MenuText{1, 2, 0, ID_ENCODING_ASCII, "ASCII", "ASCII", CheckKept},
    MenuText{1, 2, 1, ID_ENCODING_UTF16LE, "Unicode", "Unicode", CheckKept},
    MenuText{1, 2, 2, ID_ENCODING_UTF16BE, "Unicode(Big-Endian)", "Unicode(Big-Endian)", CheckKept},
    MenuText{1, 2, 3, ID_ENCODING_UTF8, "UTF-8", "UTF-8", CheckKept},
    MenuText{1, 2, 4, ID_ENCODING_GBK, "简体中文(GBK/Windows-936)",
             "Simplified Chinese(GBK/Windows-936)", CheckKept},
    MenuText{1, 2, 5, ID_ENCODING_SHIFT_JIS, "日文(Shift-JIS/Windows-932)",
             "Japanese(Shift-JIS/Windows-932)", CheckKept},
    MenuText{1, 2, 6, ID_ENCODING_874, "泰语(Windows-874)", "Thai(Windows-874)", CheckKept},
    MenuText{1, 2, 7, ID_ENCODING_1252, "西欧语言(Latin 1/Windows-1252)",
             "Western European(Latin 1/Windows-1252)", CheckKept},
    MenuText{1, 3, 0, ID_KEYBOARD_OUTPUT_OFF, "禁止", "Disable", CheckKept},
    MenuText{1, 3, 1, ID_KEYBOARD_OUTPUT_ON, "开启", "Enable", CheckKept},
    MenuText{2, 0, -1, ID_ABOUT, "关于", "About", Reset},
};

// The texts go by position: caption, label, OK button, Cancel button. Swapping the last two would
// still compile and put the wrong words on the buttons.
constexpr DefaultSettingTexts kDefaultSettingEnglish{
    "Default Setting", "Restore the default settings", "Ok", "Cancel"};
constexpr DefaultSettingTexts kDefaultSettingChinese{"默认设置", "是否恢复默认设置", "是", "否"};

}  // namespace

// The span views a constant with static storage, so it stays valid for the whole run and nothing
// is copied.
std::span<const ControlText> LanguageControlTexts() {
    return kControlTexts;
}

std::span<const MenuText> LanguageMenuTexts() {
    return kMenuTexts;
}

// The button and the menu item name what a click would do next, the status what is going on now:
// English while listening gives "Stop" beside "Listening".
ListeningTexts LanguageListeningTexts(bool chinese, bool listening) {
    if (chinese) {
        return listening ? ListeningTexts{"关闭", "正在监听", "关闭监听"}
                         : ListeningTexts{"开始", "停止监听", "开始监听"};
    }
    return listening ? ListeningTexts{"Stop", "Listening", "Stop  Listening"}
                     : ListeningTexts{"Start", "Idle", "Start Listening"};
}

// The result points to a constant and must not be freed. Callers have to test it for null, which a
// value such as 2 gives.
const DefaultSettingTexts* DefaultSettingTextsFor(UiLanguage language) {
    switch (language) {
        case 0:
            return &kDefaultSettingEnglish;
        case 1:
            return &kDefaultSettingChinese;
        default:
            return nullptr;
    }
}

// Unlike DefaultSettingTextsFor this has no null case: value 2 gets the Chinese text.
std::string_view TrayExitText(UiLanguage language) {
    return language == 0 ? "Exit" : "退出";
}

// Labels and patterns alternate between bars and a double bar ends the list, so the English text
// offers two filters, *.csv first and then *.*.
std::string_view ScanLogFileFilter(UiLanguage language) {
    return language == 0 ? "CSV Files(*.csv)|*.csv|All Files(*.*)|*.*||"
                         : "CSV 文件(*.csv)|*.csv|所有文件(*.*)|*.*||";
}
