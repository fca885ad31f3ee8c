#include "exchange/pages/CSendDlg.h"

#include <QPlainTextEdit>
#include <QPushButton>

#include "exchange/pages/SendWorker.h"
#include "platform/qt/DialogBuilder.h"
#include "resources/ResourceIds.h"

CSendDlg::CSendDlg(QWidget* parent, PlatformServices& services)
    : QWidget(parent), m_services(services) {
    BuildDialogControls(*FindDialogTemplate(IDD_SEND), this);
    connect(Control<QPushButton>(this, IDC_SEND_BUTTON), &QPushButton::clicked, this,
            &CSendDlg::OnSend);
    connect(Control<QPushButton>(this, IDC_SEND_CLEAR_BUTTON), &QPushButton::clicked, this,
            &CSendDlg::OnClear);
}

void CSendDlg::Push() {
    QString shown = m_sendText;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    SetControlText(this, IDC_SEND_EDIT, shown);
}

void CSendDlg::Pull() {
    m_sendText = Control<QPlainTextEdit>(this, IDC_SEND_EDIT)->toPlainText();
    m_sendText.replace(u'\n', QStringLiteral("\r\n"));
}

// Each press sends on its own worker thread and returns at once.
void CSendDlg::OnSend() {
    StartSendWorker(this);
}

void CSendDlg::OnClear() {
    m_sendText.clear();
    Control<QPlainTextEdit>(this, IDC_SEND_EDIT)->clear();
}
