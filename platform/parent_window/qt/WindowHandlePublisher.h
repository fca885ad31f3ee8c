#pragma once

#include <QObject>
#include <QPointer>
#include <memory>

class PublishedParentWindow;
class QWidget;
class QWindow;
class XdgForeignExport;

// Publishes the name of a top-level widget's window each time it is shown,
// and withdraws it when the window is hidden or goes: on Wayland the handle
// of an export of its toplevel, kept while the window is shown; on X11 its
// window id. On the user-interface thread.
class WindowHandlePublisher : public QObject {
public:
    WindowHandlePublisher(QWidget& widget, PublishedParentWindow& published);
    ~WindowHandlePublisher() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Publish();
    void Withdraw();

    QWidget& m_widget;
    PublishedParentWindow& m_published;
    QPointer<QWindow> m_window;
    bool m_shown = false;
    std::unique_ptr<XdgForeignExport> m_export;
};
