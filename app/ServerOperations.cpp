// The main window's server operations: listening, taking in clients and
// letting them go, with the client lists, counts and controls kept in step.

#include <sys/socket.h>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "app/CUlvexServerDlg.h"
#include "exchange/pages/CReceDlg.h"
#include "exchange/pages/CSendDlg.h"
#include "exchange/pages/ScanLog.h"
#include "platform/qt/DialogBuilder.h"
#include "platform/qt/ListBox.h"
#include "platform/qt/MenuBuilder.h"
#include "resources/ResourceIds.h"
#include "server/ClientRows.h"
#include "server/LocalAddressChoice.h"
#include "server/pages/CLogDlg.h"

namespace {

// A backlog of a few connections drops handshakes when many devices come back
// at once (after a restart of the server or of the network); each dropped one
// costs its device a retry a second or more later.
constexpr int kListenBacklog = SOMAXCONN;

}  // namespace

QString CUlvexServerDlg::GetLocalAddress() {
    return QString::fromStdString(ChooseLocalAddress(m_services.network));
}

void CUlvexServerDlg::ToggleListening() {
    const bool english = m_language == 0;
    auto* listenButton = Control<QPushButton>(m_logPage, IDC_LISTEN_BUTTON);
    auto* portField = Control<QLineEdit>(m_logPage, IDC_PORT_EDIT);
    QAction* toggleItem = MenuItemAt(m_menuBar, {0, 0});

    if (m_isListening) {
        m_listenSocket.Close();
        m_isListening = false;
        listenButton->setText(english ? QStringLiteral("Start") : QStringLiteral("开始"));
        m_statusText = english ? QStringLiteral("Idle") : QStringLiteral("停止监听");
        toggleItem->setText(english ? QStringLiteral("Start Listening")
                                    : QStringLiteral("开始监听"));
        portField->setReadOnly(false);
        Push();
        m_logPage->Push();
        return;
    }

    m_logPage->Pull();
    Pull();
    if (m_logPage->m_portText.isEmpty()) {
        ShowLocalizedMessage(IDS_NO_PORT);
        return;
    }
    const std::optional<std::uint16_t> port = ParsePortText(m_logPage->m_portText.toStdString());
    if (!port) {
        ShowLocalizedMessage(IDS_PORT_RANGE);
        return;
    }
    m_logPage->m_ipText = GetLocalAddress();
    if (!m_listenSocket.Create(*port, m_logPage->m_ipText.toStdString(), FD_ACCEPT) ||
        !m_listenSocket.Listen(kListenBacklog)) {
        ShowLocalizedMessage(IDS_LISTEN_FAILED);
        m_listenSocket.Close();
        return;
    }
    // Port 0 lets the system choose: show the port actually bound, so that the
    // connection code leads devices to it.
    std::string boundAddress;
    std::uint16_t boundPort = 0;
    if (*port == 0 && m_listenSocket.GetSockName(boundAddress, boundPort)) {
        m_logPage->m_portText = QString::number(boundPort);
    }

    m_isListening = true;
    listenButton->setText(english ? QStringLiteral("Stop") : QStringLiteral("关闭"));
    m_statusText = english ? QStringLiteral("Listening") : QStringLiteral("正在监听");
    toggleItem->setText(english ? QStringLiteral("Stop Listening") : QStringLiteral("关闭监听"));
    portField->setReadOnly(true);
    m_logPage->Push();
    Push();
}

void CUlvexServerDlg::AcceptClient() {
    // Out of descriptors, every retry fails the same way until one is freed:
    // the user is told once, not once per retry.
    const bool toldAlready = m_listenSocket.AcceptStarved();
    auto connection = std::make_shared<MyEchoSocket>(this);
    if (!m_listenSocket.Accept(*connection)) {
        if (!toldAlready) {
            ShowLocalizedMessage(IDS_ACCEPT_FAILED);
        }
        return;
    }
    connection->AsyncSelect(FD_READ | FD_WRITE | FD_CLOSE);
    connection->PauseReceiving(m_receivingPaused);
    m_logPage->m_clientTable.Append(connection);
    SetClientCounts();
    EnableDisconnectControls(true);
    AddClientEntry(*connection);
    m_recePage->Push();
    PushAfterClientChange();
}

void CUlvexServerDlg::AddClientEntry(MyEchoSocket& connection) {
    std::string address;
    std::uint16_t port = 0;
    if (!connection.GetPeerName(address, port)) {
        address = "0.0.0.0";
        port = 0;
    }

    auto* combo = Control<QComboBox>(m_sendPage, IDC_CLIENT_COMBO);
    combo->addItem(QString::fromStdString(ClientComboRow(address, port)));
    if (combo->currentText().isEmpty()) {
        combo->setCurrentIndex(0);
    }

    Control<ListBox>(m_logPage, IDC_CLIENT_LIST)
        ->AddString(QString::fromStdString(ClientListRow(address, port)));
    SelectFirstClientIfNoneSelected();
}

void CUlvexServerDlg::RemoveClosedClient(MyEchoSocket& connection) {
    const std::optional<std::size_t> position =
        m_logPage->m_clientTable.FindByHandle(connection.Handle());
    if (!position) {
        return;
    }
    RemoveClientAt(*position);
    PushAfterClientChange();
}

void CUlvexServerDlg::DisconnectSelectedClient() {
    const int selected = Control<ListBox>(m_logPage, IDC_CLIENT_LIST)->GetCurSel();
    if (selected < 0) {
        ShowLocalizedMessage(IDS_NO_CLIENT_SELECTED);
        return;
    }
    RemoveClientAt(std::size_t(selected));
    Push();
    m_logPage->Push();
    m_recePage->Push();
}

void CUlvexServerDlg::DisconnectAllClients() {
    if (m_logPage->m_clientTable.Empty()) {
        ShowLocalizedMessage(IDS_NO_CLIENTS);
        return;
    }
    m_recePage->Pull();
    m_logPage->Pull();
    m_sendPage->Pull();
    Pull();

    const auto connections = m_logPage->m_clientTable.TakeAll();
    for (const auto& connection : connections) {
        connection->Close();
    }
    Control<ListBox>(m_logPage, IDC_CLIENT_LIST)->ResetContent();
    Control<QComboBox>(m_sendPage, IDC_CLIENT_COMBO)->clear();
    SetClientCounts();
    EnableDisconnectControls(false);
    for (const auto& connection : connections) {
        ReceiveCutCharacter(*connection);
        m_scanLog->ConnectionLeaving(*connection);
    }

    m_recePage->Push();
    m_logPage->Push();
    m_sendPage->Push();
    Push();
}

// Closes and forgets the client at position, with its rows in both lists.
void CUlvexServerDlg::RemoveClientAt(std::size_t position) {
    const auto connection = m_logPage->m_clientTable.RemoveAt(position);
    connection->Close();
    SetClientCounts();

    const int row = int(position);
    // A deleted row that was selected leaves no selection behind.
    Control<ListBox>(m_logPage, IDC_CLIENT_LIST)->DeleteString(row);
    auto* combo = Control<QComboBox>(m_sendPage, IDC_CLIENT_COMBO);
    const bool entryWasSelected = combo->currentIndex() == row;
    combo->removeItem(row);
    if (entryWasSelected) {
        combo->setCurrentIndex(-1);
    }

    if (m_logPage->m_clientTable.Empty()) {
        EnableDisconnectControls(false);
    }
    SelectFirstClientIfNoneSelected();
    // Last, with the table and both lists in step again: the save file's
    // message box runs the event loop, where other clients come and go.
    ReceiveCutCharacter(*connection);
    m_scanLog->ConnectionLeaving(*connection);
}

void CUlvexServerDlg::SetClientCounts() {
    m_clientCount = int(m_logPage->m_clientTable.Count());
    m_logPage->m_clientCount = m_clientCount;
}

// Button 1011, the send page's Send button and the two disconnect items of
// the Operate menu are usable exactly while there are clients.
void CUlvexServerDlg::EnableDisconnectControls(bool enable) {
    Control<QPushButton>(m_logPage, IDC_DISCONNECT_BUTTON)->setEnabled(enable);
    Control<QPushButton>(m_sendPage, IDC_SEND_BUTTON)->setEnabled(enable);
    MenuItemAt(m_menuBar, {0, 2})->setEnabled(enable);
    MenuItemAt(m_menuBar, {0, 3})->setEnabled(enable);
}

void CUlvexServerDlg::SelectFirstClientIfNoneSelected() {
    auto* list = Control<ListBox>(m_logPage, IDC_CLIENT_LIST);
    if (list->GetCurSel() < 0 && list->GetCount() > 0) {
        list->SetCurSel(0);
    }
}

// The send page is read, not written: a client coming or going never takes
// away what the user has typed and not yet sent.
void CUlvexServerDlg::PushAfterClientChange() {
    m_logPage->Push();
    m_sendPage->Pull();
    Push();
}

void CUlvexServerDlg::RestartReceiveTimer() {
    m_receiveTimer.start();
}
