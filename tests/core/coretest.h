#pragma once
// Small helpers of the core tests: a private temporary folder, whole-file reads and writes, and
// a message presenter that records what would have been shown.
#include "core/messages.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdlib.h>
#include <string>
#include <vector>

namespace coretest {

struct TempDir {
    std::filesystem::path path;
    TempDir() {
        std::string t = (std::filesystem::temp_directory_path() / "coretest.XXXXXX").string();
        path = mkdtemp(t.data());
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

inline std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void spit(const std::filesystem::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

// Installed for its lifetime; answers every message with OK.
struct RecordingPresenter : ui::MessagePresenter {
    std::vector<ui::MessageRequest> shown;
    RecordingPresenter() { ui::setMessagePresenter(this); }
    ~RecordingPresenter() override { ui::setMessagePresenter(nullptr); }
    int show(const ui::MessageRequest& r) override {
        shown.push_back(r);
        return ui::mrOk;
    }
};

}  // namespace coretest
