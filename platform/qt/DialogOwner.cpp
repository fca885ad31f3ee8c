/*
 * Names the application by its main dialog's caption and picks the window that should own a box,
 * searching by that title when no window is active.
 */
#include "platform/qt/DialogOwner.h"

#include <QApplication>
#include <QString>
#include <QWidget>

#include "resources/ResourceTypes.h"

QString ApplicationTitle() {
    const std::string_view caption = FindDialogTemplate(IDD_ULVEXSERVER_DIALOG)->caption;
    return QString::fromUtf8(caption.data(), qsizetype(caption.size()));
}

QWidget* DialogOwner() {
    if (QWidget* active = QApplication::activeWindow()) {
        return active;
    }
    const QString title = ApplicationTitle();
    // The search goes by title, so the main window must keep the template's caption to be found.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->windowType() != Qt::Popup &&
            window->windowTitle() == title) {
            return window;
        }
    }
    return nullptr;
}
