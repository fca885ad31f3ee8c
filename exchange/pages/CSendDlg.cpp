#include "exchange/pages/CSendDlg.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>

#include "exchange/pages/SendWorker.h"
#include "platform/qt/DialogBuilder.h"
#include "resources/ResourceIds.h"

CSendDlg::CSendDlg(QWidget* parent, PlatformServices& services, ClientTable<MyEchoSocket>& clients)
    : QWidget(parent), m_services(services), m_clients(clients) {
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
    // The text as typed: toPlainText() would make a no-break space a space and
    // a line or paragraph separator a bare LF. Only the breaks between lines
    // and paragraphs become CR LF.
    const QString raw = Control<QPlainTextEdit>(this, IDC_SEND_EDIT)->document()->toRawText();
    m_sendText.clear();
    m_sendText.reserve(raw.size());
    for (const QChar c : raw) {
        if (c == u'\n' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
            m_sendText += QStringLiteral("\r\n");
        } else {
            m_sendText += c;
        }
    }
}

// Each press sends on its own worker thread and returns at once.
void CSendDlg::OnSend() {
    StartSendWorker(this);
}

void CSendDlg::OnClear() {
    m_sendText.clear();
    Control<QPlainTextEdit>(this, IDC_SEND_EDIT)->clear();
}
