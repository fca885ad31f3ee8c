#pragma once

#include <QString>
#include <QWidget>

#include "exchange/pages/SendWorker.h"
#include "server/ClientTable.h"

class MyEchoSocket;
struct PlatformServices;

// The send page: a text, the client to send it to, Send and Clear. Enter
// inserts a line break in the text, so this page filters no keys.
class CSendDlg : public QWidget {
    Q_OBJECT

public:
    // clients: the server page's table, whose rows the combo box lists.
    CSendDlg(QWidget* parent, PlatformServices& services, ClientTable<MyEchoSocket>& clients);

    // Data exchange: edit 1018, whose line breaks read as CR LF.
    void Push();
    void Pull();

    QString m_sendText;

private:
    void OnSend();
    void OnClear();

    PlatformServices& m_services;
    ClientTable<MyEchoSocket>& m_clients;
    // Last, so that the workers end before anything else of the page.
    SendWorkers m_workers{*this};
    friend class SendWorkerSteps;
    friend void StartSendWorker(CSendDlg* page);
};
