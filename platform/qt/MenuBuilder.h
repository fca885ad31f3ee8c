#pragma once

#include <functional>
#include <initializer_list>

#include "resources/ResourceTypes.h"

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

// The command an item sends is kept in its action's data.
inline constexpr char kCommandProperty[] = "command";

// Fills menuBar from the template; every command item calls onCommand with
// its command when chosen.
void BuildMenuBar(const MenuTemplate& menu, QMenuBar* menuBar, std::function<void(int)> onCommand);

// The item at a path of positions: {0} is the first menu of the bar, {1, 2}
// the third item of the second menu. Separators count. Null if absent.
QAction* MenuItemAt(QMenuBar* menuBar, std::initializer_list<int> positions);
int MenuItemCommand(const QAction* item);
// Check marks; a null item is ignored.
void SetMenuItemChecked(QAction* item, bool checked);
bool IsMenuItemChecked(const QAction* item);
