/*
 * Holds the layout and texts of the program's six dialogs as constant tables and finds one of them
 * by its id. Each dialog has its own array of controls, and its row in kDialogs refers to that
 * array through a span, so a control's text, place and style are changed in the control array, and
 * the window's size, caption, font and menu in the row. The arrays last as long as the program,
 * which keeps the spans and the pointers handed out by FindDialogTemplate valid. A control array
 * has to stand above kDialogs, which names it.
 */
#include <array>

#include "resources/ResourceIds.h"
#include "resources/ResourceTypes.h"

namespace {

using enum ControlKind;

// The about box.
constexpr std::array kAboutControls = {
    ControlTemplate{IDC_STATIC, Icon, "", 14, 14, 20, 20, WS_NONE, IDI_APP_ICON},
    ControlTemplate{IDC_STATIC, Label, "Ulvex TCP Server V1.5", 42, 16, 114, 8, SS_NOPREFIX},
    ControlTemplate{IDC_STATIC, Label, "Copyright (C) 2026 Orvane", 42, 29, 114, 8, WS_NONE},
    ControlTemplate{IDOK, DefPushButton, "OK", 118, 44, 50, 14, WS_GROUP | WS_TABSTOP},
};

// The main window.
constexpr std::array kMainControls = {
    ControlTemplate{IDC_ENGLISH_RADIO, AutoRadioButton, "English", 286, 36, 39, 10,
                    WS_GROUP | WS_TABSTOP},
    ControlTemplate{IDC_CHINESE_RADIO, AutoRadioButton, "中文", 328, 36, 30, 10,
                    WS_GROUP | WS_TABSTOP},
    ControlTemplate{IDC_STATIC, Bitmap, "", 16, 21, 95, 34, WS_NONE, IDB_LOGO},
    ControlTemplate{IDC_LOG_PAGE_BUTTON, PushButton, "登录", 15, 90, 57, 18, WS_TABSTOP},
    ControlTemplate{IDC_RECE_PAGE_BUTTON, PushButton, "接受数据", 14, 132, 58, 18, WS_TABSTOP},
    ControlTemplate{IDC_SEND_PAGE_BUTTON, PushButton, "发送数据", 15, 174, 57, 17, WS_TABSTOP},
    ControlTemplate{IDC_PAGE_AREA, BlackFrame, "", 80, 66, 280, 160, WS_HIDDEN},
    ControlTemplate{IDC_STATUS_EDIT, Edit, "", 266, 249, 36, 13,
                    ES_READONLY | ES_AUTOHSCROLL | WS_TABSTOP},
    ControlTemplate{IDC_CLIENT_COUNT_EDIT, Edit, "", 337, 249, 16, 13,
                    ES_READONLY | ES_AUTOHSCROLL | WS_TABSTOP},
    ControlTemplate{IDC_COUNT_LABEL, Label, "数量:", 306, 249, 30, 13, WS_NONE},
    ControlTemplate{IDC_STATUS_LABEL, Label, "状态:", 240, 249, 24, 13, WS_NONE},
};

// The server page.
constexpr std::array kLogControls = {
    ControlTemplate{IDC_CONNECTION_CODE, BlackFrame, "", 42, 16, 80, 72, WS_NONE},
    ControlTemplate{IDC_SERVER_GROUP, GroupBox, "服务器", 6, 5, 131, 154, WS_NONE},
    ControlTemplate{IDC_IP_LABEL, Label, "IP:", 20, 99, 10, 8, WS_GROUP},
    ControlTemplate{IDC_PORT_LABEL, Label, "端口:", 19, 120, 20, 8, WS_GROUP},
    ControlTemplate{IDC_IP_EDIT, Edit, "", 42, 96, 79, 14,
                    ES_READONLY | ES_AUTOHSCROLL | WS_EX_STATICEDGE | WS_TABSTOP},
    ControlTemplate{IDC_PORT_EDIT, Edit, "", 42, 117, 79, 14,
                    ES_AUTOHSCROLL | WS_EX_STATICEDGE | WS_TABSTOP},
    ControlTemplate{IDC_LISTEN_LABEL, Label, "监听:", 19, 141, 20, 8, WS_GROUP},
    ControlTemplate{IDC_LISTEN_BUTTON, PushButton, "开始", 42, 138, 49, 14, WS_TABSTOP},
    ControlTemplate{IDC_CLIENT_GROUP, GroupBox, "客户端", 148, 5, 173, 154, WS_NONE},
    ControlTemplate{IDC_PAGE_COUNT_LABEL, Label, "数量:", 159, 131, 30, 8, WS_GROUP},
    ControlTemplate{IDC_PAGE_COUNT_EDIT, Edit, "", 192, 131, 45, 12,
                    ES_READONLY | ES_AUTOHSCROLL | WS_TABSTOP},
    ControlTemplate{IDC_DISCONNECT_BUTTON, PushButton, "断开", 268, 127, 50, 14, WS_TABSTOP},
    ControlTemplate{IDC_CLIENT_LIST, ListBox, "", 156, 26, 158, 87,
                    WS_BORDER | WS_VSCROLL | LBS_NOINTEGRALHEIGHT | LBS_NOTIFY | WS_TABSTOP},
};

// The received-data page.
constexpr std::array kReceControls = {
    ControlTemplate{IDC_RECE_GROUP, GroupBox, "接受数据", 6, 3, 311, 157, WS_NONE},
    ControlTemplate{IDC_RECEIVED_EDIT, Edit, "", 48, 18, 228, 101,
                    ES_MULTILINE | ES_READONLY | WS_VSCROLL | WS_BORDER | WS_TABSTOP},
    ControlTemplate{IDC_RECE_CLEAR_BUTTON, PushButton, "清空", 49, 133, 50, 14, WS_TABSTOP},
    ControlTemplate{IDC_SAVE_CHECK, AutoCheckBox, "保存", 127, 136, 32, 10, WS_TABSTOP},
    ControlTemplate{IDC_SAVE_PATH_EDIT, Edit, "", 159, 132, 87, 14,
                    ES_AUTOHSCROLL | WS_EX_STATICEDGE | WS_TABSTOP},
    ControlTemplate{IDC_BROWSE_BUTTON, PushButton, "....", 253, 132, 18, 14, WS_TABSTOP},
};

// The send page.
constexpr std::array kSendControls = {
    ControlTemplate{IDC_SEND_GROUP, GroupBox, "发送数据", 6, 3, 311, 157, WS_NONE},
    ControlTemplate{IDC_SEND_EDIT, Edit, "", 48, 18, 227, 101,
                    ES_MULTILINE | ES_WANTRETURN | WS_VSCROLL | WS_BORDER | WS_TABSTOP},
    ControlTemplate{IDC_SEND_BUTTON, PushButton, "发送", 225, 132, 50, 14, WS_TABSTOP},
    ControlTemplate{IDC_SEND_CLEAR_BUTTON, PushButton, "清空", 49, 132, 50, 14, WS_TABSTOP},
    ControlTemplate{IDC_CLIENT_COMBO, ComboBox, "", 119, 133, 101, 50,
                    CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP},
};

// The restore-defaults dialog.
constexpr std::array kDefaultSettingControls = {
    ControlTemplate{IDOK, DefPushButton, "确定", 26, 61, 50, 14, WS_TABSTOP},
    ControlTemplate{IDCANCEL, PushButton, "取消", 80, 61, 50, 14, WS_TABSTOP},
    ControlTemplate{IDC_DEFAULT_SETTING_LABEL, Label, "", 34, 29, 98, 13, WS_NONE},
};

// Dialog units scale with the dialog's font, so the same numbers can give different pixels in the
// main window (Verdana) and on its pages (MS Shell Dlg): changing a font here resizes the whole
// layout. A control id is unique only within its own row, as IDOK shows, being in both the about
// box and the restore-defaults dialog. The three pages have DS_CHILD, an empty caption and no
// menu. The array's size is deduced, so a new dialog needs just a new row with an unused id.
constexpr std::array kDialogs = {
    DialogTemplate{IDD_ABOUTBOX, 175, 65, "关于Ulvex TCP Server", "MS Shell Dlg", 9,
                   DS_MODALFRAME | DS_CAPTION | DS_SYSMENU, 0, kAboutControls},
    DialogTemplate{IDD_ULVEXSERVER_DIALOG, 371, 262, "Ulvex TCP Server", "Verdana", 8,
                   DS_MODALFRAME | DS_CAPTION | DS_SYSMENU | DS_MINIMIZEBOX, IDR_MENU,
                   kMainControls},
    DialogTemplate{IDD_LOG, 346, 193, "", "MS Shell Dlg", 8, DS_CHILD, 0, kLogControls},
    DialogTemplate{IDD_RECE, 360, 222, "", "MS Shell Dlg", 8, DS_CHILD, 0, kReceControls},
    DialogTemplate{IDD_SEND, 359, 218, "", "MS Shell Dlg", 8, DS_CHILD, 0, kSendControls},
    DialogTemplate{IDD_DEFAULT_SETTING, 155, 93, "Dialog", "MS Shell Dlg", 8,
                   DS_MODALFRAME | DS_CAPTION | DS_SYSMENU, 0, kDefaultSettingControls},
};

}  // namespace

// Searches the rows from the top, which is quick enough for so short a table. The caller gets a
// pointer into the constant table itself: it must not delete it, and may keep it for the life of
// the program.
const DialogTemplate* FindDialogTemplate(int id) {
    // The reference matters: with a copy as the loop variable, the address returned below would be
    // that of a local object that is gone after the return.
    for (const DialogTemplate& dialog : kDialogs) {
        // The first match wins, so a second row with the same id would never be found.
        if (dialog.id == id) {
            return &dialog;
        }
    }
    // Reached for an id without a row, for example IDR_MENU (133), which numbers a menu and not a
    // dialog. Callers have to check for null before they read the template.
    return nullptr;
}
