#pragma once

#include "platform/MessagePresenter.h"

// Message boxes with an OK button and a warning icon, captioned with the
// application's title, modal to the window that owns them. A notice is a box
// that does not take the focus; on Wayland, where a box cannot keep from
// taking it, a desktop notification where the desktop has a service for them.
class QtMessagePresenter : public MessagePresenter {
public:
    void ShowMessage(std::string_view utf8Text) override;
    void ShowNotice(std::string_view utf8Text) override;
};
