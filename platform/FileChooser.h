#pragma once

#include <optional>
#include <string>

// A file chooser. filter uses the "name|pattern|name|pattern||" form. Each
// gives the chosen file's full path (UTF-8), or nothing when the user cancelled.
class FileChooser {
public:
    virtual ~FileChooser() = default;
    // An open-file chooser.
    virtual std::optional<std::string> ChooseFile(const std::string& defaultSuffix,
                                                  const std::string& filter) = 0;
    // A save-file chooser that offers suggestedName, for a file the program
    // appends to: choosing a file that exists asks nothing.
    virtual std::optional<std::string> ChooseSaveFile(const std::string& suggestedName,
                                                      const std::string& defaultSuffix,
                                                      const std::string& filter) = 0;
};
