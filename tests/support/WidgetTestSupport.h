#pragma once

#include <QString>
#include <QWidget>

#include "platform/qt/DialogBuilder.h"

// Ends every modal window that opens, and keeps the text of the last message
// box: by closing it, or by clicking its OK button (id 1).
class ModalCloser : public QObject {
    Q_OBJECT

public:
    enum class Answer { Close, Ok };
    explicit ModalCloser(Answer answer = Answer::Close, QObject* parent = nullptr);
    QString shownText() const { return m_text; }
    bool sawModal() const { return m_saw; }

private:
    void Poll();

    Answer m_answer;
    QString m_text;
    bool m_saw = false;
};

// The text a user sees on a control: a button's caption, an edit's text.
QString ControlText(const QWidget* container, int id);
