#pragma once
// Helpers of the program tests: a message presenter that records every box and answers from
// rules, and environment variables set for one test.
#include "core/messages.h"

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace programtest {

class RecordingPresenter : public ui::MessagePresenter {
public:
    RecordingPresenter() : m_previous(ui::messagePresenter()) { ui::setMessagePresenter(this); }
    ~RecordingPresenter() override { ui::setMessagePresenter(m_previous); }
    RecordingPresenter(const RecordingPresenter&) = delete;
    RecordingPresenter& operator=(const RecordingPresenter&) = delete;

    int show(const ui::MessageRequest& request) override {
        shown.push_back(request);
        for (const auto& [text, answer] : rules)
            if (request.text.find(text) != std::string::npos) return answer;
        if (request.defaultResult != ui::mrNone) return request.defaultResult;
        return request.customButtons.empty() ? ui::mrOk : request.customButtons.front().result;
    }
    // The texts shown, in order.
    std::vector<std::string> texts() const {
        std::vector<std::string> t;
        for (const auto& r : shown) t.push_back(r.text);
        return t;
    }
    int count(const std::string& part) const {
        int n = 0;
        for (const auto& r : shown) n += r.text.find(part) != std::string::npos ? 1 : 0;
        return n;
    }

    // The first rule whose text occurs in the message answers it.
    std::vector<std::pair<std::string, int>> rules;
    std::vector<ui::MessageRequest> shown;

private:
    ui::MessagePresenter* m_previous;
};

// Sets environment variables for the life of the object and restores them afterwards.
class EnvScope {
public:
    EnvScope() = default;
    EnvScope(const EnvScope&) = delete;
    EnvScope& operator=(const EnvScope&) = delete;
    ~EnvScope() {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second) ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else ::unsetenv(it->first.c_str());
        }
    }
    void set(const std::string& name, const std::string& value) {
        const char* old = std::getenv(name.c_str());
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name.c_str(), value.c_str(), 1);
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

}  // namespace programtest

// ---- A demo installation for the program tests ----
#include "demoledger.h"

namespace programtest {

// A demo installation of its own in a temporary folder (the corporation and the sole proprietor
// unless told otherwise).
struct DemoInstallation : balancetest::DemoData {
    explicit DemoInstallation(std::vector<demo::Company> companies = {demo::corporationCompany(),
                                                                      demo::soleProprietorCompany()})
        : DemoData(std::move(companies)) {}
    std::string folder(int rec) const { return place(rec).folder.string(); }
    // The environment lines of the installation, set for one scope.
    void apply(EnvScope& env) const {
        env.set("RENDO_PROGRAM_DIR", inst.programDir.string());
        env.set("RENDO_COMMON_DATA_DIR", inst.commonDir.string());
        env.set("RENDO_DOCUMENTS_DIR", inst.documentsDir.string());
        env.set("RENDO_REGISTRY_FILE", inst.registryFile.string());
    }
};

}  // namespace programtest
