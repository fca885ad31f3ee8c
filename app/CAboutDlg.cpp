/*
 * Builds the about box from its dialog template at a fixed size, and lets its OK button close it
 * through accept().
 */
#include "app/CAboutDlg.h"

#include <QPushButton>

#include "platform/qt/DialogBuilder.h"
#include "resources/ResourceIds.h"

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    const DialogTemplate& dialog = *FindDialogTemplate(IDD_ABOUTBOX);
    setWindowTitle(QString::fromUtf8(dialog.caption.data(), qsizetype(dialog.caption.size())));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    BuildDialogControls(dialog, this);
    // After the controls are built, since it freezes whatever size the dialog has by then.
    setFixedSize(size());
    connect(Control<QPushButton>(this, IDOK), &QPushButton::clicked, this, &QDialog::accept);
}
