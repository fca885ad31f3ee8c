#include "platform/qt/QtMessagePresenter.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>

void QtMessagePresenter::ShowMessage(std::string_view utf8Text) {
    const QString caption = QFileInfo(QApplication::applicationFilePath()).completeBaseName();
    QMessageBox box(QMessageBox::Warning, caption,
                    QString::fromUtf8(utf8Text.data(), qsizetype(utf8Text.size())), QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}
