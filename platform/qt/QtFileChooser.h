#pragma once

#include "platform/FileChooser.h"

// QFileDialog. Its open-file chooser also takes the name of a file not there
// yet, which the program then creates.
class QtFileChooser : public FileChooser {
public:
    std::optional<std::string> ChooseFile(const std::string& defaultSuffix,
                                          const std::string& filter) override;
    std::optional<std::string> ChooseSaveFile(const std::string& suggestedName,
                                              const std::string& defaultSuffix,
                                              const std::string& filter) override;
};
