#pragma once
// A file dialog for tests: records every request and answers from a queue (nothing queued: the
// operator cancelled). Installed for its lifetime; the previous service comes back afterwards.
#include "platform/FileDialog.h"

#include <QString>

#include <deque>
#include <optional>
#include <vector>

class ScriptedFileDialog final : public FileDialogService {
public:
    ScriptedFileDialog() : previous_(setFileDialogService(this)) {}
    ~ScriptedFileDialog() override { setFileDialogService(previous_); }
    ScriptedFileDialog(const ScriptedFileDialog&) = delete;
    ScriptedFileDialog& operator=(const ScriptedFileDialog&) = delete;

    std::optional<QString> openFile(void*, const OpenFileRequest& request) override {
        requests.push_back(request);
        if (answers.empty()) {
            return std::nullopt;
        }
        QString answer = answers.front();
        answers.pop_front();
        return answer;
    }

    std::deque<QString> answers;
    std::vector<OpenFileRequest> requests;

private:
    FileDialogService* previous_;
};
