#pragma once

#include <QString>
#include <QWidget>

#include "server/ClientTable.h"
#include "server/pages/MyEchoSocket.h"

class AnsiCodePageProvider;
class EnterEscapeFilter;

// The server page: the server's address and port, the connection code, the
// start/stop button, the client list with its count and the disconnect
// button. Its buttons hand over to the main window through its signals.
class CLogDlg : public QWidget {
    Q_OBJECT

public:
    CLogDlg(QWidget* parent, AnsiCodePageProvider& ansiCodePage);

    // Data exchange: IP field 1006, port field 1007, count field 1010.
    void Push();
    void Pull();

    QString m_ipText;
    QString m_portText;
    int m_clientCount = 0;
    ClientTable<MyEchoSocket> m_clientTable;

signals:
    void ToggleListeningRequested();
    void DisconnectSelectedRequested();

private:
    void OnPortChanged();

    EnterEscapeFilter* m_keyFilter;
};
