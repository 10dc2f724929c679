#pragma once
// Helpers of the communication tests: a message presenter that records what was shown.
#include "core/messages.h"

#include <string>
#include <vector>

namespace commtest {

class RecordingPresenter : public ui::MessagePresenter {
public:
    RecordingPresenter() { ui::setMessagePresenter(this); }
    ~RecordingPresenter() override { ui::setMessagePresenter(nullptr); }
    int show(const ui::MessageRequest& request) override {
        shown.push_back(request);
        return ui::mrOk;
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& r : shown) out.push_back(r.text);
        return out;
    }
    std::vector<ui::MessageRequest> shown;
};

}  // namespace commtest
