/*
 * Watches the application's events for popup windows that show, hide or are destroyed, and keeps
 * the open ones in m_open. Typing pauses when the set gains its first popup and resumes when it
 * loses its last, so a submenu opening over its menu changes nothing. Events always pass on.
 */
#include "app/MenuTypingPause.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include "platform/keyboard/KeyboardInjector.h"

MenuTypingPause::MenuTypingPause(KeyboardInjector& keyboard) : m_keyboard(keyboard) {
    qApp->installEventFilter(this);
}

MenuTypingPause::~MenuTypingPause() {
    qApp->removeEventFilter(this);
    if (!m_open.isEmpty()) {
        m_keyboard.SetPaused(false);
    }
}

bool MenuTypingPause::eventFilter(QObject* watched, QEvent* event) {
    const bool shown = event->type() == QEvent::Show;
    if (!shown && event->type() != QEvent::Hide && event->type() != QEvent::Destroy) {
        return false;
    }
    const auto* widget = qobject_cast<const QWidget*>(watched);
    if (!widget || !widget->isWindow() || widget->windowType() != Qt::Popup) {
        // An object being destroyed may no longer pass as a popup widget, so it is looked up by
        // pointer alone.
        if (event->type() == QEvent::Destroy && m_open.remove(watched) && m_open.isEmpty()) {
            m_keyboard.SetPaused(false);
        }
        return false;
    }
    const bool wasOpen = !m_open.isEmpty();
    if (shown) {
        m_open.insert(watched);
    } else {
        m_open.remove(watched);
    }
    if (wasOpen != !m_open.isEmpty()) {
        m_keyboard.SetPaused(!m_open.isEmpty());
    }
    return false;
}
