#pragma once

#include <string>
#include <vector>

#include "platform/MessagePresenter.h"

// Records every message instead of showing a box, and returns at once.
class RecordingMessagePresenter : public MessagePresenter {
public:
    void ShowMessage(std::string_view utf8Text) override { messages.emplace_back(utf8Text); }

    std::vector<std::string> messages;
};
