#pragma once

#include <string_view>

// A modal message box with an OK button only; returns when the user closed it.
class MessagePresenter {
public:
    virtual ~MessagePresenter() = default;
    virtual void ShowMessage(std::string_view utf8Text) = 0;
};
