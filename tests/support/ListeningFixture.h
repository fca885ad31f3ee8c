/*
 * Brings up a main window that is already listening, connects loopback clients to it and checks
 * that the window shows them consistently. The constructor starts the server, Connect() adds
 * clients one at a time, and VerifyClients() compares the lists, counts and controls with the
 * clients a test expects. The port field links these steps, since Port() reads from it the number
 * that Connect() dials.
 */
#pragma once

#include <memory>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include "platform/qt/ListBox.h"

#include "exchange/pages/CSendDlg.h"
#include "platform/qt/MenuBuilder.h"
#include "resources/ResourceIds.h"
#include "server/pages/CLogDlg.h"
#include "tests/support/LoopbackClient.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/WidgetTestSupport.h"

// A main window whose server listens on a port the system chose.
struct ListeningFixture : MainWindowFixture {
    explicit ListeningFixture(std::uint32_t language = 1) : MainWindowFixture(language) {
        // Must come before ToggleListening(), which starts the server with the port in this field.
        PortField()->setText(QStringLiteral("0"));
        dialog.ToggleListening();
    }

    QLineEdit* PortField() { return Control<QLineEdit>(dialog.LogPage(), IDC_PORT_EDIT); }
    ListBox* List() { return Control<ListBox>(dialog.LogPage(), IDC_CLIENT_LIST); }
    QComboBox* Combo() { return Control<QComboBox>(dialog.SendPage(), IDC_CLIENT_COMBO); }
    std::uint16_t Port() { return std::uint16_t(PortField()->text().toUInt()); }

    // Connects a device and waits until the window lists it.
    std::unique_ptr<LoopbackClient> Connect() {
        // Taken before connecting, so that the new row is certain to be counted as an addition.
        const int before = List()->GetCount();
        auto client = std::make_unique<LoopbackClient>(Port());
        // A successful connect does not yet mean the window has handled the client; qWaitFor runs
        // the event loop so that it can. On a timeout the client is destroyed, which closes its
        // socket.
        if (!client->Connected() ||
            !QTest::qWaitFor([&] { return List()->GetCount() == before + 1; })) {
            return nullptr;
        }
        return client;
    }

    QStringList ListRows() {
        QStringList rows;
        for (int i = 0; i < List()->GetCount(); ++i) {
            rows << List()->GetText(i);
        }
        return rows;
    }

    QStringList ComboRows() {
        QStringList rows;
        for (int i = 0; i < Combo()->count(); ++i) {
            rows << Combo()->itemText(i);
        }
        return rows;
    }

    // Both lists, both counts and the controls agree with these clients.
    void VerifyClients(std::initializer_list<const LoopbackClient*> clients) {
        // Rows are compared in order, so pass the clients in the order in which the window lists
        // them.
        QStringList list, combo;
        for (const LoopbackClient* client : clients) {
            const QString port = QString::number(client->LocalPort());
            list << "IP: 127.0.0.1;   Port:" + port + "; ";
            combo << "127.0.0.1 : " + port;
        }
        // A failed QCOMPARE returns from this method only; the calling test is marked as failed
        // but runs on.
        QCOMPARE(ListRows(), list);
        QCOMPARE(ComboRows(), combo);
        const QString count = QString::number(clients.size());
        QCOMPARE(ControlText(dialog.ClientArea(), IDC_CLIENT_COUNT_EDIT), count);
        QCOMPARE(ControlText(dialog.LogPage(), IDC_PAGE_COUNT_EDIT), count);
        const bool any = clients.size() > 0;
        QCOMPARE(FindControl(dialog.LogPage(), IDC_DISCONNECT_BUTTON)->isEnabled(), any);
        QCOMPARE(FindControl(dialog.SendPage(), IDC_SEND_BUTTON)->isEnabled(), any);
        QCOMPARE(MenuItemAt(dialog.MenuBar(), {0, 2})->isEnabled(), any);
        QCOMPARE(MenuItemAt(dialog.MenuBar(), {0, 3})->isEnabled(), any);
        // With clients present, one row must be selected; with none, the selection is not checked.
        if (any) {
            QVERIFY(List()->GetCurSel() >= 0);
        }
    }

    QString LastMessage() {
        return messages.messages.empty() ? QString()
                                         : QString::fromStdString(messages.messages.back());
    }
};
