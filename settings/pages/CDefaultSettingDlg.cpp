/*
 * Builds the dialog from its template, connects its two buttons to accept and reject, and then
 * lays the texts of the chosen language over the template's.
 */
#include "settings/pages/CDefaultSettingDlg.h"

#include <QPushButton>

#include "platform/qt/DialogBuilder.h"
#include "resources/ResourceIds.h"
#include "settings/LanguageTexts.h"

namespace {

QString Text(std::string_view text) {
    // The length is passed along because a string_view need not end in a null character.
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

}  // namespace

CDefaultSettingDlg::CDefaultSettingDlg(UiLanguage language, QWidget* parent)
    : QDialog(parent), m_language(language) {
    const DialogTemplate& dialog = *FindDialogTemplate(IDD_DEFAULT_SETTING);
    setWindowTitle(Text(dialog.caption));
    // Naming the title bar's parts one by one leaves out the minimize and maximize buttons.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    BuildDialogControls(dialog, this);
    // Comes after the building step, so that the size frozen here is the one the dialog has with
    // its controls.
    setFixedSize(size());
    connect(Control<QPushButton>(this, IDOK), &QPushButton::clicked, this, &QDialog::accept);
    connect(Control<QPushButton>(this, IDCANCEL), &QPushButton::clicked, this, &QDialog::reject);

    // Any other language keeps the template's own texts.
    if (const DefaultSettingTexts* texts = DefaultSettingTextsFor(m_language)) {
        setWindowTitle(Text(texts->caption));
        SetControlText(this, IDC_DEFAULT_SETTING_LABEL, Text(texts->label));
        SetControlText(this, IDOK, Text(texts->okButton));
        SetControlText(this, IDCANCEL, Text(texts->cancelButton));
    }
}
