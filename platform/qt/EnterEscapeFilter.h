#pragma once

#include <QObject>

class QWidget;

// Swallows Enter and Escape key presses, so that neither presses a default
// button nor closes a window. A key that a widget does not take travels up to
// its parents, so filtering a window also stops the keys its children leave.
class EnterEscapeFilter : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Filters window and every control inside it at the time of the call,
    // but not its menu bar, its menus or the other windows it owns.
    void Install(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
