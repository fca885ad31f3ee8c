/*
 * Builds the server page from its dialog template and moves values between its fields and the
 * members. Button clicks leave the page as signals, while an edit of the port is handled here: it
 * pulls the fields and repaints, so the connection code follows the typing.
 */
#include "server/pages/CLogDlg.h"

#include <QLineEdit>
#include <QPushButton>

#include "connection_code/view/ConnectionCodeView.h"
#include "platform/qt/DialogBuilder.h"
#include "platform/qt/EnterEscapeFilter.h"
#include "resources/ResourceIds.h"

CLogDlg::CLogDlg(QWidget* parent, AnsiCodePageProvider& ansiCodePage)
    : QWidget(parent), m_keyFilter(new EnterEscapeFilter(this)) {
    BuildDialogControls(
        *FindDialogTemplate(IDD_LOG), this,
        [this, &ansiCodePage](const ControlTemplate& control, QWidget* page) -> QWidget* {
            // Null leaves the control to the builder; the connection code alone needs a widget
            // made here.
            if (control.id != IDC_CONNECTION_CODE) {
                return nullptr;
            }
            // The view gets a callback instead of a finished text, so each call reads the members
            // as they are at that moment.
            return new ConnectionCodeView(
                [this] { return ConnectionCodeText(m_ipText, m_portText); }, ansiCodePage, page);
        });
    m_keyFilter->Install(this);

    connect(Control<QPushButton>(this, IDC_LISTEN_BUTTON), &QPushButton::clicked, this,
            &CLogDlg::ToggleListeningRequested);
    connect(Control<QPushButton>(this, IDC_DISCONNECT_BUTTON), &QPushButton::clicked, this,
            &CLogDlg::DisconnectSelectedRequested);
    connect(Control<QLineEdit>(this, IDC_PORT_EDIT), &QLineEdit::textChanged, this,
            &CLogDlg::OnPortChanged);
}

void CLogDlg::Push() {
    SetControlText(this, IDC_IP_EDIT, m_ipText);
    SetControlText(this, IDC_PORT_EDIT, m_portText);
    SetControlText(this, IDC_PAGE_COUNT_EDIT, QString::number(m_clientCount));
}

void CLogDlg::Pull() {
    m_ipText = Control<QLineEdit>(this, IDC_IP_EDIT)->text();
    m_portText = Control<QLineEdit>(this, IDC_PORT_EDIT)->text();
    // Text that is no number, an empty field included, counts as 0.
    m_clientCount = Control<QLineEdit>(this, IDC_PAGE_COUNT_EDIT)->text().toInt();
}

// The connection code is drawn from the port text, so every edit of the port
// field takes the new text and repaints the page.
void CLogDlg::OnPortChanged() {
    Pull();
    update();
}
