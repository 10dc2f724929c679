#pragma once
// Test helpers of the core tests: a message presenter that records what was shown and answers
// from a script, and a temporary folder removed at the end.
#include "core/messages.h"

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace testing_support {

class ScriptedPresenter : public ui::MessagePresenter {
public:
    ScriptedPresenter() { ui::setMessagePresenter(this); }
    ~ScriptedPresenter() override { ui::setMessagePresenter(nullptr); }
    int show(const ui::MessageRequest& request) override {
        shown.push_back(request);
        if (answers.empty()) return ui::mrOk;
        int a = answers.front();
        answers.pop_front();
        return a;
    }
    std::vector<ui::MessageRequest> shown;
    std::deque<int> answers;
};

class TempDir {
public:
    TempDir() {
        char tmpl[] = "/tmp/rendo-core-test-XXXXXX";
        path = ::mkdtemp(tmpl);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
};

}  // namespace testing_support
