#include "platform/qt/EnterEscapeFilter.h"

#include <QKeyEvent>
#include <QMenuBar>
#include <QWidget>

void EnterEscapeFilter::Install(QWidget* window) {
    window->installEventFilter(this);
    for (QWidget* child : window->findChildren<QWidget*>()) {
        // The menu bar and its menus choose with Return and close with Escape;
        // a box or popup owned by the window is a window of its own.
        if (child->window() == window->window() && !qobject_cast<QMenuBar*>(child)) {
            child->installEventFilter(this);
        }
    }
}

bool EnterEscapeFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
            event->accept();
            return event->type() == QEvent::KeyPress;
        }
    }
    return QObject::eventFilter(watched, event);
}
