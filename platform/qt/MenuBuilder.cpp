/*
 * Turns a menu template into Qt actions, recursing into popups, and finds those actions again by
 * position. The command number travels as a property of the action: AddItems stores it, and a
 * click reads it back through MenuItemCommand for the handler.
 */
#include "platform/qt/MenuBuilder.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace {

QString Text(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

void AddItems(std::span<const MenuItemTemplate> items, QWidget* menu,
              const std::function<void(int)>& onCommand) {
    for (const MenuItemTemplate& item : items) {
        QAction* action = nullptr;
        if (item.IsPopup()) {
            auto* popup = new QMenu(Text(item.text), menu);
            AddItems(item.items, popup, onCommand);
            action = popup->menuAction();
        } else {
            action = new QAction(Text(item.text), menu);
            action->setSeparator(item.IsSeparator());
            action->setProperty(kCommandProperty, item.command);
            // The lambda keeps its own copy of onCommand, since the reference may be gone by the
            // time of a click.
            QObject::connect(action, &QAction::triggered, menu, [action, onCommand] {
                // Check marks are set by the commands, never by the click itself.
                if (action->isCheckable()) {
                    // Qt flips a checkable action before it emits triggered; flipping it back lets
                    // the handler see the state from before the click.
                    action->setChecked(!action->isChecked());
                }
                onCommand(MenuItemCommand(action));
            });
        }
        menu->addAction(action);
    }
}

}  // namespace

void BuildMenuBar(const MenuTemplate& menu, QMenuBar* menuBar, std::function<void(int)> onCommand) {
    AddItems(menu.items, menuBar, onCommand);
}

QAction* MenuItemAt(QMenuBar* menuBar, std::initializer_list<int> positions) {
    QList<QAction*> actions = menuBar->actions();
    QAction* item = nullptr;
    for (int position : positions) {
        if (position < 0 || position >= actions.size()) {
            return nullptr;
        }
        item = actions[position];
        // An item without a menu leaves an empty list, so a path that goes on past it gives null.
        actions = item->menu() ? item->menu()->actions() : QList<QAction*>{};
    }
    return item;
}

int MenuItemCommand(const QAction* item) {
    // A popup's action was given no such property and reports 0, as null does.
    return item ? item->property(kCommandProperty).toInt() : 0;
}

void SetMenuItemChecked(QAction* item, bool checked) {
    if (!item) {
        return;
    }
    // Only a checked item shows a mark, as in the menus the templates describe.
    item->setCheckable(checked);
    item->setChecked(checked);
}

bool IsMenuItemChecked(const QAction* item) {
    return item && item->isChecked();
}
