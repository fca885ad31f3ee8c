#include "exchange/pages/CSendDlg.h"

#include <QPlainTextEdit>

#include "platform/qt/DialogBuilder.h"
#include "resources/ResourceIds.h"

CSendDlg::CSendDlg(QWidget* parent) : QWidget(parent) {
    BuildDialogControls(*FindDialogTemplate(IDD_SEND), this);
}

void CSendDlg::Push() {
    SetControlText(this, IDC_SEND_EDIT, m_sendText);
}

void CSendDlg::Pull() {
    m_sendText = Control<QPlainTextEdit>(this, IDC_SEND_EDIT)->toPlainText();
}
