#pragma once

#include <string>

#include "platform/parent_window/ParentWindow.h"

// A main window whose name the test chooses.
class FixedParentWindow : public ParentWindow {
public:
    explicit FixedParentWindow(std::string handle) : handle(std::move(handle)) {}
    std::string Handle() override { return handle; }

    std::string handle;
};
