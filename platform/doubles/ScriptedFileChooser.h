#pragma once

#include <deque>
#include <optional>
#include <string>

#include "platform/FileChooser.h"

// Answers with the paths a test lined up (nothing: Cancel) and records what
// each call asked for.
class ScriptedFileChooser : public FileChooser {
public:
    std::optional<std::string> ChooseFile(const std::string& defaultSuffix,
                                          const std::string& filter) override {
        requests.push_back(defaultSuffix + " " + filter);
        return NextAnswer();
    }

    // Recorded as "save <suggested name> <suffix> <filter>".
    std::optional<std::string> ChooseSaveFile(const std::string& suggestedName,
                                              const std::string& defaultSuffix,
                                              const std::string& filter) override {
        requests.push_back("save " + suggestedName + " " + defaultSuffix + " " + filter);
        return NextAnswer();
    }

    std::optional<std::string> NextAnswer() {
        if (answers.empty()) {
            return std::nullopt;
        }
        std::optional<std::string> answer = answers.front();
        answers.pop_front();
        return answer;
    }

    std::deque<std::optional<std::string>> answers;
    std::deque<std::string> requests;
};
