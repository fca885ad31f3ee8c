/*
 * Names the numbers that link the window and menu templates, the string table and the code that
 * uses them. Each group is a number space of its own, so equal values in different groups do not
 * clash: 102 is a string here and the main dialog's id in ResourceTypes.h. Changing a string id
 * also means changing its row in the string table, which is written with plain numbers.
 */
#pragma once

// Control ids. Some ids are used on more than one window (1004 is the main
// window's send-page button and the send page's Send button; 1008 is the
// server page's start/stop button and the received-data page's Browse button).
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDC_ENGLISH_RADIO = 1000;
inline constexpr int IDC_CHINESE_RADIO = 1001;
inline constexpr int IDC_LOG_PAGE_BUTTON = 1002;
inline constexpr int IDC_RECE_PAGE_BUTTON = 1003;
inline constexpr int IDC_SEND_PAGE_BUTTON = 1004;
inline constexpr int IDC_SEND_BUTTON = 1004;
inline constexpr int IDC_PAGE_AREA = 1005;
inline constexpr int IDC_IP_EDIT = 1006;
inline constexpr int IDC_PORT_EDIT = 1007;
inline constexpr int IDC_LISTEN_BUTTON = 1008;
inline constexpr int IDC_BROWSE_BUTTON = 1008;
inline constexpr int IDC_PAGE_COUNT_EDIT = 1010;
inline constexpr int IDC_DISCONNECT_BUTTON = 1011;
inline constexpr int IDC_RECEIVED_EDIT = 1012;
inline constexpr int IDC_RECE_CLEAR_BUTTON = 1013;
inline constexpr int IDC_SAVE_CHECK = 1015;
inline constexpr int IDC_SAVE_PATH_EDIT = 1016;
inline constexpr int IDC_SEND_EDIT = 1018;
inline constexpr int IDC_SEND_CLEAR_BUTTON = 1019;
inline constexpr int IDC_STATUS_EDIT = 1020;
inline constexpr int IDC_RECE_GROUP = 1021;
inline constexpr int IDC_SEND_GROUP = 1022;
inline constexpr int IDC_SERVER_GROUP = 1023;
inline constexpr int IDC_CLIENT_GROUP = 1024;
inline constexpr int IDC_IP_LABEL = 1025;
inline constexpr int IDC_PORT_LABEL = 1026;
inline constexpr int IDC_LISTEN_LABEL = 1027;
inline constexpr int IDC_PAGE_COUNT_LABEL = 1028;
inline constexpr int IDC_CLIENT_LIST = 1029;
inline constexpr int IDC_CLIENT_COUNT_EDIT = 1030;
inline constexpr int IDC_DEFAULT_SETTING_LABEL = 1033;
inline constexpr int IDC_STATUS_LABEL = 1034;
inline constexpr int IDC_COUNT_LABEL = 1035;
inline constexpr int IDC_CONNECTION_CODE = 1038;
inline constexpr int IDC_CLIENT_COMBO = 1040;

// Menu and system-menu commands.
inline constexpr int IDM_ABOUTBOX = 16;
inline constexpr int ID_TOGGLE_LISTENING = 32797;
inline constexpr int ID_DISCONNECT_ALL = 32798;
inline constexpr int ID_DISCONNECT = 32799;
inline constexpr int ID_STARTUP_NONE = 32800;
inline constexpr int ID_STARTUP_AT_LOGON = 32801;
inline constexpr int ID_STARTUP_MINIMIZED = 32802;
inline constexpr int ID_STARTUP_SERVER = 32803;
inline constexpr int ID_LANGUAGE_CHINESE = 32804;
inline constexpr int ID_LANGUAGE_ENGLISH = 32805;
inline constexpr int ID_ENCODING_ASCII = 32806;
inline constexpr int ID_ENCODING_UTF16LE = 32807;
inline constexpr int ID_ENCODING_UTF8 = 32808;
inline constexpr int ID_ENCODING_GBK = 32809;
inline constexpr int ID_ENCODING_SHIFT_JIS = 32810;
inline constexpr int ID_ENCODING_874 = 32811;
inline constexpr int ID_ENCODING_1252 = 32812;
inline constexpr int ID_KEYBOARD_OUTPUT_OFF = 32813;
inline constexpr int ID_KEYBOARD_OUTPUT_ON = 32814;
inline constexpr int ID_DEFAULT_SETTING = 32815;
inline constexpr int ID_ABOUT = 32816;
// Outside the run of the other encodings, 32806 to 32812, so an encoding index cannot be had by
// subtracting ID_ENCODING_ASCII: UTF-8 would give 32808 - 32806 = 2, but it is at index 3 of the
// menu.
inline constexpr int ID_ENCODING_UTF16BE = 32822;
inline constexpr int ID_SCAN_LOG = 32823;

// String table ids.
inline constexpr int IDS_ABOUTBOX = 101;
// The first id with an English partner, at 102 + 13 = 115. The about entry above has none: 101 +
// 13 is 114, the Chinese text of IDS_NO_PORT.
inline constexpr int IDS_ACCEPT_FAILED = 102;
inline constexpr int IDS_RECEIVE_FAILED = 103;
inline constexpr int IDS_OPEN_FILE_FAILED = 104;
inline constexpr int IDS_LISTEN_FAILED = 105;
inline constexpr int IDS_NO_CLIENT_SELECTED = 106;
inline constexpr int IDS_NO_CLIENTS = 109;
inline constexpr int IDS_PORT_RANGE = 113;
inline constexpr int IDS_NO_PORT = 114;
// Has no pair: the text at 140 is already English and the table has no 153, so adding the offset
// would give an empty string.
inline constexpr int IDS_INIT_FAILED = 140;
inline constexpr int IDS_KEYBOARD_X11_ONLY = 141;
inline constexpr int IDS_KEYBOARD_LAYOUT_ONLY = 142;
inline constexpr int IDS_SCAN_LOG_FAILED = 145;
inline constexpr int IDS_KEYBOARD_STOPPED = 150;
inline constexpr int IDS_KEYBOARD_SESSION_LOCKED = 151;
inline constexpr int IDS_KEYBOARD_ENABLE_EXTENSION = 156;
// Out of numeric order here. A new pair needs both N and N + 13 free: 143 looks free, but 143 + 13
// is 156, taken by IDS_KEYBOARD_ENABLE_EXTENSION.
inline constexpr int IDS_KEYBOARD_NOT_ALLOWED = 152;
inline constexpr int IDS_TRAY_LISTENING = 159;
inline constexpr int IDS_TRAY_NOT_LISTENING = 160;
// For exactly one client: the count is part of the text, which has %1 and %2 but no %3, so that
// English can say "1 client" and not "1 clients".
inline constexpr int IDS_TRAY_LISTENING_ONE_CLIENT = 161;
// A message pair: the English entry follows the Chinese one at this distance.
inline constexpr int kEnglishStringOffset = 13;

// Timers of the main window.
inline constexpr int TIMER_RECEIVE = 1;
// Timer ids share nothing with control ids, though 2 is also IDCANCEL.
inline constexpr int TIMER_HIDE_TO_TRAY = 2;
inline constexpr int TIMER_START_SERVER = 3;
