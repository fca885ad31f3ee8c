#include "platform/qt/QtMessagePresenter.h"

#include <QMessageBox>

#include "platform/qt/DialogOwner.h"

void QtMessagePresenter::ShowMessage(std::string_view utf8Text) {
    QMessageBox box(QMessageBox::Warning, ApplicationTitle(),
                    QString::fromUtf8(utf8Text.data(), qsizetype(utf8Text.size())), QMessageBox::Ok,
                    DialogOwner());
    box.exec();
}

void QtMessagePresenter::ShowNotice(std::string_view utf8Text) {
    auto* box = new QMessageBox(QMessageBox::Warning, ApplicationTitle(),
                                QString::fromUtf8(utf8Text.data(), qsizetype(utf8Text.size())),
                                QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The keys being typed must go on reaching the window that has the focus.
    box->setAttribute(Qt::WA_ShowWithoutActivating);
    box->setWindowModality(Qt::NonModal);
    box->show();
}
