/*
 * Follows the show, expose, minimize and hide events of a widget and its native window, and
 * publishes the window's desktop name once it has stayed shown for the settle time. Shown starts a
 * single-shot timer, whose timeout runs Publish; Withdraw stops the timer and takes the name back.
 * The event filter only observes: it returns false, so events go on to their receivers.
 */
#include "platform/parent_window/qt/WindowHandlePublisher.h"

#include <qpa/qplatformnativeinterface.h>
#include <QEvent>
#include <QGuiApplication>
#include <QPlatformSurfaceEvent>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <string>

#include "platform/parent_window/PublishedParentWindow.h"
#include "platform/parent_window/wayland/XdgForeignExport.h"

namespace {

// Longer than the program keeps its window shown when it starts minimized.
constexpr int kSettleMs = 300;

}  // namespace

WindowHandlePublisher::WindowHandlePublisher(QWidget& widget, PublishedParentWindow& published)
    : m_widget(widget), m_published(published) {
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMs);
    connect(&m_settle, &QTimer::timeout, this, &WindowHandlePublisher::Publish);
    m_widget.installEventFilter(this);
}

WindowHandlePublisher::~WindowHandlePublisher() {
    m_widget.removeEventFilter(this);
    if (m_window) {
        m_window->removeEventFilter(this);
    }
    // The published object must still be alive here, since it is told that the name is gone.
    Withdraw();
}

bool WindowHandlePublisher::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &m_widget) {
        // The widget's window exists from its first showing on; its events
        // tell when the desktop has it.
        if (event->type() == QEvent::Hide) {
            Withdraw();
        } else if (event->type() == QEvent::WindowStateChange) {
            if (m_widget.isMinimized()) {
                Withdraw();
            } else if (m_window && m_window->isExposed()) {
                // Restoring a window may bring no new expose event, so an already exposed window
                // is reported from here.
                Shown();
            }
        } else if (event->type() == QEvent::Show && m_widget.windowHandle() != m_window) {
            // The widget can come back with a different native window; the filter moves to it, or
            // its expose events would be missed.
            if (m_window) {
                m_window->removeEventFilter(this);
            }
            m_window = m_widget.windowHandle();
            if (m_window) {
                m_window->installEventFilter(this);
            }
        }
        return false;
    }
    if (watched != m_window) {
        return false;
    }
    switch (event->type()) {
        case QEvent::Expose:
            // On Wayland the toplevel is the desktop's once it is first
            // exposed.
            if (m_window->isExposed() && !m_widget.isMinimized()) {
                Shown();
            }
            break;
        case QEvent::Hide:
            Withdraw();
            break;
        case QEvent::PlatformSurface:
            // The name refers to the platform surface, so it is withdrawn before that surface
            // goes.
            if (static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
                QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed) {
                Withdraw();
            }
            break;
        default:
            break;
    }
    return false;
}

void WindowHandlePublisher::Shown() {
    // Repeated expose events neither restart the delay nor publish again. A window exposed at 0 ms
    // and hidden at 100 ms has its timer stopped and is not published.
    if (!m_shown && !m_settle.isActive()) {
        m_settle.start();
    }
}

void WindowHandlePublisher::Publish() {
    m_shown = true;
    const QString platform = QGuiApplication::platformName();
    std::string handle;
    if (platform.startsWith(QLatin1String("wayland"))) {
        QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
        if (native != nullptr) {
            // The export is kept as a member because its handle must stay valid while others may
            // use it.
            m_export = std::make_unique<XdgForeignExport>(
                static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display")),
                static_cast<wl_surface*>(native->nativeResourceForWindow("surface", m_window)));
            if (!m_export->Handle().empty()) {
                handle = "wayland:" + m_export->Handle();
            }
        }
    } else if (platform == QLatin1String("xcb")) {
        char text[32];
        // The window id is written in hex without a prefix: 0x2c00007 becomes "x11:2c00007".
        std::snprintf(text, sizeof text, "x11:%llx",
                      static_cast<unsigned long long>(m_window->winId()));
        handle = text;
    }
    // An empty handle is published as well, which ends a reader's wait for the first one.
    m_published.Publish(std::move(handle));
}

void WindowHandlePublisher::Withdraw() {
    m_settle.stop();
    m_shown = false;
    // The name is taken back before the export behind it is destroyed, so that a reader asking in
    // between does not get a name whose export has ended.
    m_published.Withdraw();
    m_export.reset();
}
