/*
 * Polls for modal windows from a timer, which goes on firing inside the nested event loop of a
 * modal window, and reads the text of controls found by id.
 */
#include "tests/support/WidgetTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTimer>

ModalCloser::ModalCloser(Answer answer, QObject* parent) : QObject(parent), m_answer(answer) {
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &ModalCloser::Poll);
    timer->start(20);
}

void ModalCloser::Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) {
        return;
    }
    m_saw = true;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        m_text = box->text();
    }
    if (auto* ok = qobject_cast<QAbstractButton*>(FindControl(modal, 1));
        ok && m_answer == Answer::Ok) {
        // Returns after the click, which may already have ended the window; a window that the
        // click opens is left to a later tick.
        ok->click();
        return;
    }
    // Answer::Ok ends here too when the window has no button with id 1.
    modal->close();
}

QString ControlText(const QWidget* container, int id) {
    QWidget* control = FindControl(container, id);
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        return button->text();
    }
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        return edit->text();
    }
    if (auto* edit = qobject_cast<QPlainTextEdit*>(control)) {
        return edit->toPlainText();
    }
    if (auto* label = qobject_cast<QLabel*>(control)) {
        return label->text();
    }
    if (auto* group = qobject_cast<QGroupBox*>(control)) {
        return group->title();
    }
    // A missing control and one of another kind both give an empty string.
    return {};
}
