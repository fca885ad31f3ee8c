#pragma once

class QString;
class QWidget;

// The application's title: the main window's caption, which never changes
// with the language. Message boxes are captioned with it.
QString ApplicationTitle();

// The window that owns a message box or a file chooser: the active one, else
// the main window while it is shown (a box that a client or the keyboard
// output raises while the user works in another program), else none (the
// window is hidden in the tray).
QWidget* DialogOwner();
