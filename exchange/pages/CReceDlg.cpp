#include "exchange/pages/CReceDlg.h"

#include <QCheckBox>

#include "platform/qt/DialogBuilder.h"
#include "platform/qt/EnterEscapeFilter.h"
#include "resources/ResourceIds.h"

CReceDlg::CReceDlg(QWidget* parent) : QWidget(parent), m_keyFilter(new EnterEscapeFilter(this)) {
    BuildDialogControls(*FindDialogTemplate(IDD_RECE), this);
    m_keyFilter->Install(this);
}

void CReceDlg::Push() {
    Control<QCheckBox>(this, IDC_SAVE_CHECK)->setChecked(m_saveToFile != 0);
}

void CReceDlg::Pull() {
    m_saveToFile = Control<QCheckBox>(this, IDC_SAVE_CHECK)->isChecked() ? 1 : 0;
}
