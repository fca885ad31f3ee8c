#pragma once

#include <QString>
#include <QWidget>

// The send page: a text, the client to send it to, Send and Clear. Enter
// inserts a line break in the text, so this page filters no keys.
class CSendDlg : public QWidget {
    Q_OBJECT

public:
    explicit CSendDlg(QWidget* parent);

    // Data exchange: edit 1018.
    void Push();
    void Pull();

    QString m_sendText;
};
