#pragma once

#include <QObject>
#include <QSet>

class KeyboardInjector;

// Keeps keyboard output waiting while one of the program's own popups (a
// menu, the tray's menu, a list that drops down) is open: it holds the
// keyboard, so what would be typed would go into it, and a scan's Return
// would choose an item there. What waits is typed once the popup closes,
// unless the program ends.
class MenuTypingPause : public QObject {
public:
    explicit MenuTypingPause(KeyboardInjector& keyboard);
    ~MenuTypingPause() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    KeyboardInjector& m_keyboard;
    QSet<QObject*> m_open;
};
