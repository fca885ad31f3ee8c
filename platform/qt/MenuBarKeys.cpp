#include "platform/qt/MenuBarKeys.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QProxyStyle>
#include <QShortcut>
#include <QStyleFactory>

namespace {

// Whether a tap of Alt selects the bar, and whether the arrows and Return
// work there at all, is the style's choice, and desktop styles differ. This
// bar always takes them.
class AltKeyNavigationStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_MenuBar_AltKeyNavigation) {
            return 1;
        }
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// The bar has no call that selects it without opening a menu, but it watches
// its window for a tap of Alt: F10 gives it one. Like the key events of the
// window system, each carries the modifiers held before it (a key event
// reports its own modifier key flipped).
void TapAlt(QMenuBar* menuBar) {
    QKeyEvent press(QEvent::ShortcutOverride, Qt::Key_Alt, Qt::NoModifier);
    QCoreApplication::sendEvent(menuBar->window(), &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Alt, Qt::AltModifier);
    QCoreApplication::sendEvent(menuBar->window(), &release);
}

}  // namespace

void EnableMenuBarKeys(QMenuBar* menuBar) {
    // A style of the bar's own, drawn as the application's; its menus keep
    // the application's.
    auto* style = new AltKeyNavigationStyle(QStyleFactory::create(menuBar->style()->name()));
    style->setParent(menuBar);
    menuBar->setStyle(style);
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), menuBar->window());
    QObject::connect(f10, &QShortcut::activated, menuBar, [menuBar] { TapAlt(menuBar); });
}
