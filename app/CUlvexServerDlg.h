#pragma once

#include <array>
#include <memory>

#include <QDialog>
#include <QIcon>
#include <QRect>
#include <QString>
#include <QSystemTrayIcon>
#include <QTimer>

#include "platform/PlatformServices.h"
#include "platform/keyboard/KeyboardNotices.h"
#include "server/pages/EchoSocketOwner.h"
#include "server/pages/MyEchoSocket.h"
#include "settings/LanguageTexts.h"
#include "settings/MainWindowSettings.h"

class CLogDlg;
class CReceDlg;
class CSendDlg;
class EnterEscapeFilter;
class QAction;
class QMenuBar;
class QRadioButton;
class ScanLog;

// The main window: three pages in one page area, the buttons that switch
// them, the menu, the language radio buttons, the logo and the status line.
// It owns the settings, the pages and, through the server page, the clients.
class CUlvexServerDlg : public QDialog, protected MainWindowSettings, public EchoSocketOwner {
    Q_OBJECT

public:
    explicit CUlvexServerDlg(PlatformServices& services, QWidget* parent = nullptr);
    ~CUlvexServerDlg() override;

    // The start-up sequence; runs once, before the window is first shown.
    bool OnInitDialog();
    // Runs the window until it closes.
    int DoModal();
    // Ends the program as Exit does, whatever box is open: asked from
    // outside (a signal), with the window shown or in the tray.
    void Quit();

    // Shows message pair id (its Chinese id) in the interface language.
    void ShowLocalizedMessage(int id);
    // The message that tells the user of a keyboard notice.
    static int KeyboardNoticeText(KeyboardNotice notice);
    // A menu or system-menu command.
    void OnCommand(int id);

    // Data exchange: status field 1020 and count field 1030.
    void Push();
    void Pull();

    // Listening and the clients.
    void ToggleListening();
    void AcceptClient() override;
    void AddClientEntry(MyEchoSocket& connection);
    void RemoveClosedClient(MyEchoSocket& connection) override;
    void DisconnectSelectedClient();
    void DisconnectAllClients();
    QString GetLocalAddress();

    // The receive path.
    void OnClientData(MyEchoSocket& connection) override;
    // A connection that has ended with a character half received: what came
    // of it is shown, typed and saved as a character cut by a block's end.
    void ReceiveCutCharacter(MyEchoSocket& connection);
    void RestartReceiveTimer() override;
    // Reading from every client stops while keyboard output has as much
    // text queued as it may hold, and goes on when it has room again.
    void PauseReceiving(bool paused);
    bool ReceivingPaused() const { return m_receivingPaused; }

    // The interface language.
    void ApplyChineseTexts();
    void ApplyEnglishTexts();

    // The Settings menu, the radio buttons and the startup options.
    void ApplySettingsAtStart();
    void ApplyLogonStart();
    void RestoreDefaults();
    void OnLanguageRadio(bool chinese);

    // The scan log (Settings menu, last item).
    void ToggleScanLog();
    bool IsScanLogOn() const;

    // The tray.
    void HideToTray();
    void RestoreFromTray();

    bool IsListening() const { return m_isListening; }
    UiLanguage Language() const { return m_language; }
    QSystemTrayIcon* TrayIcon() const { return m_trayIcon; }
    QWidget* ClientArea() const { return m_clientArea; }
    QMenuBar* MenuBar() const { return m_menuBar; }
    CLogDlg* LogPage() const { return m_logPage; }
    CReceDlg* RecePage() const { return m_recePage; }
    CSendDlg* SendPage() const { return m_sendPage; }

protected:
    // Command 2: typing stops before the window closes.
    void reject() override;

private:
    std::array<QWidget*, 3> Pages() const;
    void ShowPage(QWidget* page);
    void ShowAboutBox();
    void AddAboutItemToSystemMenu();
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
    void RemoveClientAt(std::size_t position);
    void ShowReceivedText(const MyEchoSocket& connection, std::u16string text);
    void SetClientCounts();
    void EnableDisconnectControls(bool enable);
    void SelectFirstClientIfNoneSelected();
    void PushAfterClientChange();
    void ApplyLanguageTexts(bool chinese);
    QWidget* TextWindowWidget(TextWindow window) const;
    QAction* SettingsItem(int submenu, int position) const;
    bool OnSettingsCommand(int id);
    void CheckStartupNoneOnly();
    void ToggleStartupFlag(std::uint32_t flag, int item);
    void SelectEncoding(EncodingIndex index);
    void CheckLanguageItems(bool chinese);
    void OnStartServerTimer();
    void StartScanLog(const std::string& path);
    void RestoreScanLogAtStart();
    void OnScanLogFailed();
    void FillTrayIcon();
    void UpdateTrayToolTip();
    void OnTrayActivated(QSystemTrayIcon::ActivationReason reason);
    void ShowTrayMenu();

    PlatformServices& m_services;
    QIcon m_icon;
    MyEchoSocket m_listenSocket;
    QRect m_pageArea;
    CLogDlg* m_logPage = nullptr;
    CReceDlg* m_recePage = nullptr;
    CSendDlg* m_sendPage = nullptr;
    bool m_isListening = false;
    QString m_statusText;
    QRadioButton* m_englishRadio = nullptr;
    QRadioButton* m_chineseRadio = nullptr;
    int m_clientCount = 0;
    bool m_receivingPaused = false;
    QTimer m_receiveTimer;      // timer 1
    QTimer m_hideToTrayTimer;   // timer 2
    QTimer m_startServerTimer;  // timer 3
    QSystemTrayIcon* m_trayIcon = nullptr;
    std::unique_ptr<ScanLog> m_scanLog;

    QMenuBar* m_menuBar = nullptr;
    QWidget* m_clientArea = nullptr;
    EnterEscapeFilter* m_keyFilter = nullptr;
};

// The one main window, set at the end of its start-up.
extern CUlvexServerDlg* g_mainDialog;
