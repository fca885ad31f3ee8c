#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <memory>

class PublishedParentWindow;
class QWidget;
class QWindow;
class XdgForeignExport;

// Publishes the name of a top-level widget's window each time it is shown,
// and withdraws it when the window is hidden, minimized or goes: on Wayland
// the handle of an export of its toplevel, kept while the window is shown;
// on X11 its window id. On the user-interface thread.
//
// A desktop hides a dialog whose parent is minimized, and the window may be
// shown only for a moment (started minimized or in the tray): so the name
// is published once the window has stayed shown a while, and a window that
// goes first is withdrawn at once, so that the dialog comes without it.
class WindowHandlePublisher : public QObject {
public:
    WindowHandlePublisher(QWidget& widget, PublishedParentWindow& published);
    ~WindowHandlePublisher() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Shown, and not minimized: publishes once that has lasted.
    void Shown();
    void Publish();
    void Withdraw();

    QWidget& m_widget;
    PublishedParentWindow& m_published;
    QPointer<QWindow> m_window;
    bool m_shown = false;
    QTimer m_settle;
    std::unique_ptr<XdgForeignExport> m_export;
};
