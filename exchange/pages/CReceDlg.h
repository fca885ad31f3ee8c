#pragma once

#include <QWidget>

class EnterEscapeFilter;

// The received-data page: the view of everything received, Clear, and the
// option of appending the received text to a file.
class CReceDlg : public QWidget {
    Q_OBJECT

public:
    explicit CReceDlg(QWidget* parent);

    // Data exchange: save check box 1015.
    void Push();
    void Pull();

    int m_saveToFile = 0;

private:
    EnterEscapeFilter* m_keyFilter;
};
