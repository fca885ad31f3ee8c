#pragma once

#include <QString>
#include <QWidget>

#include "platform/qt/DialogBuilder.h"

// Closes the next modal box that opens (with its Escape key) and keeps its text.
class ModalCloser : public QObject {
    Q_OBJECT

public:
    explicit ModalCloser(QObject* parent = nullptr);
    QString shownText() const { return m_text; }
    bool sawModal() const { return m_saw; }

private:
    void Poll();

    QString m_text;
    bool m_saw = false;
};

// The text a user sees on a control: a button's caption, an edit's text.
QString ControlText(const QWidget* container, int id);
