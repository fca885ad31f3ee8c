#pragma once

class QMenuBar;

// The menu bar from the keyboard, as a dialog window's menu works: a press
// and release of Alt, or F10, selects the first menu without opening it (and
// leaves the bar again); the arrows move; Down, Return and keypad Enter open
// a menu and choose its item; Escape closes the menu, then leaves the bar.
void EnableMenuBarKeys(QMenuBar* menuBar);
