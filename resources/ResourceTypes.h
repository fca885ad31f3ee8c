#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// Resource data of the program's windows, in the form of the resource
// scripts they describe: dialog templates measured in dialog units, the menu,
// and the numbered string table. Texts are UTF-8.

enum class ControlKind {
    PushButton,
    DefPushButton,
    AutoRadioButton,
    AutoCheckBox,
    GroupBox,
    Edit,
    ListBox,
    ComboBox,
    Label,
    BlackFrame,
    Bitmap,
    Icon,
};

// Window and control style flags.
enum ControlStyle : std::uint32_t {
    WS_NONE = 0,
    WS_HIDDEN = 1u << 0,  // not visible (controls are visible unless this is set)
    WS_DISABLED = 1u << 1,
    WS_TABSTOP = 1u << 2,
    WS_GROUP = 1u << 3,
    WS_VSCROLL = 1u << 4,
    WS_BORDER = 1u << 5,
    WS_EX_STATICEDGE = 1u << 6,
    ES_READONLY = 1u << 7,
    ES_AUTOHSCROLL = 1u << 8,
    ES_MULTILINE = 1u << 9,
    ES_WANTRETURN = 1u << 10,
    SS_NOPREFIX = 1u << 11,
    LBS_NOTIFY = 1u << 12,
    LBS_NOINTEGRALHEIGHT = 1u << 13,
    CBS_DROPDOWNLIST = 1u << 14,
};

// Dialog window styles.
enum DialogStyle : std::uint32_t {
    DS_CHILD = 1u << 0,  // a page without caption or border, placed in a parent
    DS_CAPTION = 1u << 1,
    DS_SYSMENU = 1u << 2,
    DS_MINIMIZEBOX = 1u << 3,
    DS_MODALFRAME = 1u << 4,
};

inline constexpr int IDC_STATIC = -1;

struct ControlTemplate {
    int id;  // IDC_STATIC for controls without an id
    ControlKind kind;
    std::string_view text;
    int x, y, cx, cy;  // dialog units
    std::uint32_t style;
    int imageId = 0;  // bitmap or icon resource shown by Bitmap and Icon controls
};

struct DialogTemplate {
    int id;
    int cx, cy;  // dialog units
    std::string_view caption;
    std::string_view fontName;
    int fontPointSize;
    std::uint32_t style;
    int menuId;  // 0: no menu
    std::span<const ControlTemplate> controls;
};

// A menu item; a separator has no text and command 0; a popup has items.
struct MenuItemTemplate {
    std::string_view text;
    int command;
    std::span<const MenuItemTemplate> items;

    bool IsSeparator() const { return text.empty() && command == 0 && items.empty(); }
    bool IsPopup() const { return !items.empty(); }
};

struct MenuTemplate {
    int id;
    std::span<const MenuItemTemplate> items;
};

// Dialog, menu and image resource ids.
inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDD_ULVEXSERVER_DIALOG = 102;
inline constexpr int IDB_LOGO = 129;
inline constexpr int IDD_LOG = 130;
inline constexpr int IDD_RECE = 131;
inline constexpr int IDD_SEND = 132;
inline constexpr int IDR_MENU = 133;
inline constexpr int IDD_DEFAULT_SETTING = 142;
inline constexpr int IDI_APP_ICON = 151;

// The template with this id; null for an unknown id.
const DialogTemplate* FindDialogTemplate(int id);
const MenuTemplate& MainMenuTemplate();
// The string table entry with this id; empty for an id the table lacks.
std::string_view LoadResourceString(int id);
