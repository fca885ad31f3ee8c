#include "platform/qt/QtMessagePresenter.h"

#include <QGuiApplication>
#include <QMessageBox>

#include "platform/linux/DesktopNotification.h"
#include "platform/qt/DialogOwner.h"

void QtMessagePresenter::ShowMessage(std::string_view utf8Text) {
    QMessageBox box(QMessageBox::Warning, ApplicationTitle(),
                    QString::fromUtf8(utf8Text.data(), qsizetype(utf8Text.size())), QMessageBox::Ok,
                    DialogOwner());
    box.exec();
}

void QtMessagePresenter::ShowNotice(std::string_view utf8Text) {
    // A Wayland compositor is not told that a window should not take the
    // focus, and GNOME's and KDE Plasma's give it to any new window: there
    // the notice goes among the desktop's notifications, which never take it.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")) &&
        ShowDesktopNotification(ApplicationTitle().toStdString(), utf8Text)) {
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Warning, ApplicationTitle(),
                                QString::fromUtf8(utf8Text.data(), qsizetype(utf8Text.size())),
                                QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The keys being typed must go on reaching the window that has the focus.
    box->setAttribute(Qt::WA_ShowWithoutActivating);
    box->setWindowModality(Qt::NonModal);
    box->show();
}
