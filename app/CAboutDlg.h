#pragma once

#include <QDialog>

// The about box: the program's name and the maker's notice. OK, the close
// box and Escape close it.
class CAboutDlg : public QDialog {
    Q_OBJECT

public:
    explicit CAboutDlg(QWidget* parent);
};
