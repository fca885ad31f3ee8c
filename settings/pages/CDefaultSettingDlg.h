#pragma once

#include <QDialog>

#include "settings/MainWindowSettings.h"

// Asks whether to restore the default settings. OK (button 1) accepts;
// Cancel (button 2), the close box and Escape reject.
class CDefaultSettingDlg : public QDialog {
    Q_OBJECT

public:
    CDefaultSettingDlg(UiLanguage language, QWidget* parent);

    UiLanguage m_language;
};
