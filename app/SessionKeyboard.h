#pragma once

#include "typing/TypingQueue.h"

class KeyboardNotices;
class ParentWindow;

// The program's keyboard output: the typing queue over the backend that
// reaches the windows of this session (chosen each time output is switched
// on), and the notices of those backends for the user.
class SessionKeyboard : public TypingQueue {
public:
    // notices and parentWindow (the main window the desktop's permission
    // dialog stands over) must outlive this.
    SessionKeyboard(KeyboardNotices& notices, ParentWindow& parentWindow);

    void SetNoticeListener(std::function<void(KeyboardNotice)> onNotice) override;

private:
    KeyboardNotices& m_notices;
};
