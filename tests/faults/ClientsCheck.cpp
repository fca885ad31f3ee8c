/*
 * Compares the client table with what the window shows and returns a description of the first
 * disagreement found. The table is the reference: its count is checked against the lists, the
 * count boxes and the disconnect controls, and then the rows are compared one by one.
 */
#include "tests/faults/ClientsCheck.h"

#include <set>

#include <QAction>
#include <QComboBox>
#include "platform/qt/ListBox.h"

#include "app/CUlvexServerDlg.h"
#include "exchange/pages/CSendDlg.h"
#include "platform/qt/MenuBuilder.h"
#include "resources/ResourceIds.h"
#include "server/pages/CLogDlg.h"
#include "tests/support/WidgetTestSupport.h"

QString ClientsInconsistency(CUlvexServerDlg& dialog) {
    const ClientTable<MyEchoSocket>& table = dialog.LogPage()->m_clientTable;
    const auto* list = Control<ListBox>(dialog.LogPage(), IDC_CLIENT_LIST);
    const auto* combo = Control<QComboBox>(dialog.SendPage(), IDC_CLIENT_COMBO);
    const int count = int(table.Count());
    const QString countText = QString::number(count);

    // Must come first: equal counts are what make index i valid in the table, the list and the
    // combo box below.
    if (list->GetCount() != count || combo->count() != count) {
        return QStringLiteral("%1 clients, %2 list rows, %3 combo rows")
            .arg(count)
            .arg(list->GetCount())
            .arg(combo->count());
    }
    if (ControlText(dialog.ClientArea(), IDC_CLIENT_COUNT_EDIT) != countText ||
        ControlText(dialog.LogPage(), IDC_PAGE_COUNT_EDIT) != countText) {
        return QStringLiteral("%1 clients, counts shown %2 and %3")
            .arg(count)
            .arg(ControlText(dialog.ClientArea(), IDC_CLIENT_COUNT_EDIT),
                 ControlText(dialog.LogPage(), IDC_PAGE_COUNT_EDIT));
    }
    const bool any = count > 0;
    if (FindControl(dialog.LogPage(), IDC_DISCONNECT_BUTTON)->isEnabled() != any ||
        MenuItemAt(dialog.MenuBar(), {0, 2})->isEnabled() != any ||
        MenuItemAt(dialog.MenuBar(), {0, 3})->isEnabled() != any) {
        return QStringLiteral("%1 clients, but the disconnect controls disagree").arg(count);
    }

    std::set<int> handles;
    for (int i = 0; i < count; ++i) {
        // "IP: <address>;   Port:<port>; " beside "<address> : <port>".
        const QString row = list->GetText(i);
        const qsizetype split = row.indexOf(QStringLiteral(";   Port:"));
        const QString peer =
            split < 0 ? QString() : row.mid(4, split - 4) + " : " + row.mid(split + 9).chopped(2);
        if (peer != combo->itemText(i)) {
            return QStringLiteral("row %1: list \"%2\", combo \"%3\"")
                .arg(i)
                .arg(row, combo->itemText(i));
        }
        const int handle = table.At(std::size_t(i))->Handle();
        // insert reports false in second when the handle is already in the set, which exposes two
        // entries sharing a socket.
        if (handle < 0 || !handles.insert(handle).second) {
            return QStringLiteral("row %1: socket %2 closed or listed twice").arg(i).arg(handle);
        }
    }
    return {};
}
