#pragma once

#include <filesystem>
#include <string>

// The portal's restore token, kept in a file of its own apart from the
// settings. Nothing when the file is missing or unreadable.
std::string ReadRestoreToken(const std::filesystem::path& file);
// Replaces the file whole, readable by its owner alone (the token stands for
// the user's permission to type); folders are made as needed. False when it
// cannot be written.
bool WriteRestoreToken(const std::filesystem::path& file, const std::string& token);
