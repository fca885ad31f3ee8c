#pragma once

#include <string_view>

// A modal message box with an OK button only; returns when the user closed it.
class MessagePresenter {
public:
    virtual ~MessagePresenter() = default;
    virtual void ShowMessage(std::string_view utf8Text) = 0;
    // The same box, shown without waiting for it and without taking the
    // keyboard focus: for what keyboard output tells while it types into
    // another window.
    virtual void ShowNotice(std::string_view utf8Text) { ShowMessage(utf8Text); }
};
