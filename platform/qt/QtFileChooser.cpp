/*
 * Asks the user for one file in a modal QFileDialog and returns its path, or nullopt when the
 * dialog is cancelled. Both choosers build a fresh dialog over the window DialogOwner picks and
 * pass the filter string through NameFilters; they differ in accept mode, suggested name and
 * overwrite prompt.
 */
#include "platform/qt/QtFileChooser.h"

#include <QFileDialog>

#include "platform/qt/DialogOwner.h"

namespace {

// "name|pattern|name|pattern||" as the chooser's filters. The names are shown
// as they are; a pattern of *.* means every file, with or without a dot.
QStringList NameFilters(const std::string& filter) {
    // Skipping empty parts drops the closing bars: "All|*.*||" leaves "All" and "*.*", which
    // become "All (*)". A name left without a pattern is ignored by the loop.
    const QStringList parts = QString::fromStdString(filter).split(u'|', Qt::SkipEmptyParts);
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString pattern =
            parts[i + 1] == QStringLiteral("*.*") ? QStringLiteral("*") : parts[i + 1];
        filters << parts[i] + QStringLiteral(" (") + pattern + u')';
    }
    return filters;
}

}  // namespace

std::optional<std::string> QtFileChooser::ChooseFile(const std::string& defaultSuffix,
                                                     const std::string& filter) {
    QFileDialog dialog(DialogOwner());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QString::fromStdString(defaultSuffix));
    dialog.setNameFilters(NameFilters(filter));
    // The pattern in parentheses is there for Qt to match files by; this option keeps it out of
    // the shown name.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().first().toStdString();
}

std::optional<std::string> QtFileChooser::ChooseSaveFile(const std::string& suggestedName,
                                                         const std::string& defaultSuffix,
                                                         const std::string& filter) {
    QFileDialog dialog(DialogOwner());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Completes a name typed without a suffix: with "csv", "scans" becomes "scans.csv".
    dialog.setDefaultSuffix(QString::fromStdString(defaultSuffix));
    dialog.setNameFilters(NameFilters(filter));
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    // The file is appended to, never replaced: there is nothing to confirm.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.selectFile(QString::fromStdString(suggestedName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().first().toStdString();
}
