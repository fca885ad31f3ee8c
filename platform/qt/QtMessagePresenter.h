#pragma once

#include "platform/MessagePresenter.h"

// Message boxes with an OK button and a warning icon, captioned with the
// program file's name, modal to the active window.
class QtMessagePresenter : public MessagePresenter {
public:
    void ShowMessage(std::string_view utf8Text) override;
    void ShowNotice(std::string_view utf8Text) override;
};
