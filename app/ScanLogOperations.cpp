// The main window's scan log: the last item of the Settings menu turns it on
// in a file the user chooses, or off. Its file is stored, so that it is on
// again at the next start.

#include <QAction>
#include <QDate>

#include "app/CUlvexServerDlg.h"
#include "exchange/pages/ScanLog.h"
#include "platform/FileChooser.h"
#include "platform/qt/MenuBuilder.h"
#include "resources/ResourceIds.h"
#include "settings/LanguageTexts.h"

namespace {

// Position of the Scan Log item in the Settings menu, after all the others.
constexpr int kSettingsMenu = 1;
constexpr int kScanLogItem = 5;

}  // namespace

bool CUlvexServerDlg::IsScanLogOn() const {
    return m_scanLog->IsOn();
}

void CUlvexServerDlg::ToggleScanLog() {
    if (m_scanLog->IsOn()) {
        m_scanLog->Stop();
        SetMenuItemChecked(MenuItemAt(m_menuBar, {kSettingsMenu, kScanLogItem}), false);
        WriteTextSetting(kScanLogGroup, kScanLogPath, "");
        return;
    }
    const std::string suggested =
        "scans-" + QDate::currentDate().toString(Qt::ISODate).toStdString() + ".csv";
    const std::string_view filter = ScanLogFileFilter(m_language);
    const std::optional<std::string> path =
        m_services.fileChooser.ChooseSaveFile(suggested, "csv", std::string(filter));
    if (path) {
        StartScanLog(*path);
    }
}

void CUlvexServerDlg::StartScanLog(const std::string& path) {
    if (!m_scanLog->Start(QString::fromStdString(path))) {
        OnScanLogFailed();
        return;
    }
    SetMenuItemChecked(MenuItemAt(m_menuBar, {kSettingsMenu, kScanLogItem}), true);
    WriteTextSetting(kScanLogGroup, kScanLogPath, path);
}

// A file stored by an earlier run turns the log on again.
void CUlvexServerDlg::RestoreScanLogAtStart() {
    const std::string path = ReadTextSetting(kScanLogGroup, kScanLogPath);
    if (!path.empty()) {
        StartScanLog(path);
    }
}

// The log is off by now. The stored file goes too, so that the next start
// does not fail on it again.
void CUlvexServerDlg::OnScanLogFailed() {
    SetMenuItemChecked(MenuItemAt(m_menuBar, {kSettingsMenu, kScanLogItem}), false);
    WriteTextSetting(kScanLogGroup, kScanLogPath, "");
    ShowLocalizedMessage(IDS_SCAN_LOG_FAILED);
}
