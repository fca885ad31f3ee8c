#pragma once

#include <functional>
#include <string_view>

#include <QString>
#include <QWidget>

#include "exchange/received/ReceivedText.h"

class EnterEscapeFilter;
class FileChooser;
class ReceivedTextView;

// The received-data page: the view of everything received, Clear, and the
// option of appending the received text to a file.
class CReceDlg : public QWidget {
    Q_OBJECT

public:
    // showLocalizedMessage shows a message pair in the interface language.
    CReceDlg(QWidget* parent, FileChooser& fileChooser,
             std::function<void(int)> showLocalizedMessage);

    // Data exchange: the view 1012 shows m_receivedText (only what was added
    // since the last push is taken in), check box 1015 holds m_saveToFile.
    void Push();
    void Pull();
    // Brings the newest text into view.
    void ScrollToEnd();

    // Appends one block's text to the save file as UTF-16LE without a
    // byte-order mark, creating the file when it is not there.
    void AppendToSaveFile(std::u16string_view text);

    ReceivedText m_receivedText;
    int m_saveToFile = 0;
    QString m_savePath;

private:
    void OnClear();
    void OnSave();
    void OnBrowse();
    bool ChooseSavePath();

    FileChooser& m_fileChooser;
    std::function<void(int)> m_showLocalizedMessage;
    ReceivedTextView* m_view = nullptr;
    EnterEscapeFilter* m_keyFilter;
};
