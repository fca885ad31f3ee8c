#pragma once

#include <optional>
#include <string>

// An open-file chooser. filter uses the "name|pattern|name|pattern||" form.
class FileChooser {
public:
    virtual ~FileChooser() = default;
    // The chosen file's full path (UTF-8), or nothing when the user cancelled.
    virtual std::optional<std::string> ChooseFile(const std::string& defaultSuffix,
                                                  const std::string& filter) = 0;
};
