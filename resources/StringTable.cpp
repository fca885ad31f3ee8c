#include <array>
#include <utility>

#include "resources/ResourceTypes.h"

namespace {

// Messages come in pairs: the Chinese text at id N, the English one at N + 13.
constexpr std::array<std::pair<int, std::string_view>, 40> kStrings = {{
    {101, "关于 UlvexServer(&A)..."},
    {102, "连接主机失败！"},
    {103, "接收数据失败！"},
    {104, "打开文件失败！"},
    {105, "开启监听失败！"},
    {106, "没有指定客户端！"},
    {109, "没有连接客户端！"},
    {110, "停止监听"},
    {111, "正在监听"},
    {113, "端口错误；端口范围：0~65535"},
    {114, "请输入端口号！"},
    {115, "Cannot Accept Connection!"},
    {116, "Fail to Recieve Data!"},
    {117, "Fail to Open the File!"},
    {118, "Fail to Start Listening!"},
    {119, "No Client Selected!"},
    {122, "No Clients!"},
    {126, "Port Error;Port Range:0~65535!"},
    {127, "Please Allocate Port!"},
    {140, "Fail to Initialize!"},
    // Keyboard output on Wayland and the scan log; English at N + 13 like the
    // pairs above.
    {141, "在此桌面上，键盘输出只能输入到 X11 窗口！"},
    {142, "此桌面只能输入键盘布局中的字符！"},
    {145, "写入扫描记录失败！"},
    // The tray icon's tip under the application's title; %1 is the address,
    // %2 the port and %3 the number of clients.
    {159, "正在监听 %1:%2，%3 个客户端"},
    {160, "未监听"},
    {161, "正在监听 %1:%2，1 个客户端"},
    {154, "On this desktop, keyboard output reaches X11 windows only!"},
    {155, "This desktop types only the characters of the keyboard layout!"},
    {158, "Fail to Write the Scan Log!"},
    // Keyboard output that stopped, or held back while the session is locked.
    {150, "无法连接显示服务器，键盘输出已停止！请关闭后重新开启键盘输出。"},
    {151, "会话已锁定，锁定期间收到的数据未作键盘输入！"},
    {163, "The display cannot be reached; keyboard output stopped! Switch it off and on again."},
    {164, "The session is locked: data received meanwhile was not typed!"},
    // The GNOME Shell extension that types on GNOME, installed but not enabled.
    {156,
     "要在 GNOME 上输入所有字符，请启用 Ulvex TCP Server 的 GNOME Shell 扩展：运行 "
     "“gnome-extensions enable ulvex-keyboard@orvane”，或在“扩展”应用中打开它。"},
    {169,
     "To type every character on GNOME, enable the GNOME Shell extension of Ulvex TCP Server: "
     "run \"gnome-extensions enable ulvex-keyboard@orvane\", or switch it on in the Extensions "
     "app."},
    // The desktop's permission to type refused, dismissed or withdrawn.
    {152, "桌面未允许键盘输出，不会输入任何内容！请关闭后重新开启键盘输出以再次请求许可。"},
    {165,
     "The desktop did not allow keyboard output; nothing is typed! Switch keyboard output off "
     "and on to be asked again."},
    {172, "Listening on %1:%2, %3 clients"},
    {173, "Not listening"},
    {174, "Listening on %1:%2, 1 client"},
}};

}  // namespace

std::string_view LoadResourceString(int id) {
    for (const auto& [entryId, text] : kStrings) {
        if (entryId == id) {
            return text;
        }
    }
    return {};
}
