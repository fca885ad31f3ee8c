#pragma once

#include <QDialog>
#include <QIcon>
#include <QRect>
#include <QString>
#include <QTimer>

#include "platform/PlatformServices.h"
#include "server/EchoSocketOwner.h"
#include "server/MyEchoSocket.h"
#include "settings/MainWindowSettings.h"

class CLogDlg;
class CReceDlg;
class CSendDlg;
class EnterEscapeFilter;
class QMenuBar;
class QRadioButton;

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

    // Shows message pair id (its Chinese id) in the interface language.
    void ShowLocalizedMessage(int id);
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
    void RestartReceiveTimer() override;

    bool IsListening() const { return m_isListening; }
    QWidget* ClientArea() const { return m_clientArea; }
    QMenuBar* MenuBar() const { return m_menuBar; }
    CLogDlg* LogPage() const { return m_logPage; }
    CReceDlg* RecePage() const { return m_recePage; }
    CSendDlg* SendPage() const { return m_sendPage; }

private:
    void ShowPage(QWidget* page);
    void ShowAboutBox();
    void AddAboutItemToSystemMenu();
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
    void RemoveClientAt(std::size_t position);
    void SetClientCounts();
    void EnableDisconnectControls(bool enable);
    void SelectFirstClientIfNoneSelected();
    void PushAfterClientChange();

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
    QTimer m_receiveTimer;  // timer 1

    QMenuBar* m_menuBar = nullptr;
    QWidget* m_clientArea = nullptr;
    EnterEscapeFilter* m_keyFilter = nullptr;
};

// The one main window, set at the end of its start-up.
extern CUlvexServerDlg* g_mainDialog;
