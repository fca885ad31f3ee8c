#pragma once

#include <string_view>

#include "settings/MainWindowSettings.h"

// The text of a message pair in the interface language: the English entry
// (chineseId + 13) for 0, the Chinese entry for 1, and nothing for any other value.
std::string_view LocalizedMessageText(UiLanguage language, int chineseId);
