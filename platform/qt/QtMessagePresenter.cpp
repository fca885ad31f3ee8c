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

void QtMessagePresenter::ShowNotice(std::string_view utf8Text) {
    const QString caption = QFileInfo(QApplication::applicationFilePath()).completeBaseName();
    auto* box = new QMessageBox(QMessageBox::Warning, caption,
                                QString::fromUtf8(utf8Text.data(), qsizetype(utf8Text.size())),
                                QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The keys being typed must go on reaching the window that has the focus.
    box->setAttribute(Qt::WA_ShowWithoutActivating);
    box->setWindowModality(Qt::NonModal);
    box->show();
}
