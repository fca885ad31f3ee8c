#include "platform/qt/QtMessagePresenter.h"

#include <QMessageBox>

#include "platform/qt/DialogOwner.h"

void QtMessagePresenter::ShowMessage(std::string_view utf8Text) {
    QMessageBox box(QMessageBox::Warning, ApplicationTitle(),
                    QString::fromUtf8(utf8Text.data(), qsizetype(utf8Text.size())), QMessageBox::Ok,
                    DialogOwner());
    box.exec();
}
