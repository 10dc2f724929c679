// The help page opener: which file a page name opens, through an opener that records it.
#include "core/helppage.h"

#include "core/accrecord.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// SystemDef is shared by the whole process, so state is reset before and after each test. The
// opener only records the path and answers result; it captures this, so it must not be called once
// the fixture is gone.
class HelpPage : public ::testing::Test {
protected:
    void SetUp() override {
        resetProcessState();
        SystemDef.HelpDir = "/opt/zr/help";
        SetHelpPageOpener([this](const std::string& path) {
            opened.push_back(path);
            return result;
        });
    }
    void TearDown() override { resetProcessState(); }
    std::vector<std::string> opened;
    int result = 0;
};

}  // namespace

TEST_F(HelpPage, TopPagesAndSubPagesOpenInTheirFolders) {
    const std::pair<const char*, const char*> cases[] = {
        {"olm.html", "/opt/zr/help/zaimu/olm.html"},
        {"ecbolm.html", "/opt/zr/help/zaimu/ecbolm.html"},
        {"tmrolm.html", "/opt/zr/help/zaimu/tmrolm.html"},
        {"csbolm.html", "/opt/zr/help/zaimu/csbolm.html"},
        {"siwake01.html", "/opt/zr/help/zaimu/olm.files/siwake01.html"},
        {"OLM.html", "/opt/zr/help/zaimu/olm.files/OLM.html"},  // letter case counts
    };
    // The four names ending in olm.html lie directly in zaimu, the others in olm.files. The record
    // is cleared each round because exactly one opening is expected per page.
    for (auto [page, path] : cases) {
        opened.clear();
        EXPECT_EQ(OpenHelpPage(page), 0) << page;
        ASSERT_EQ(opened.size(), 1u) << page;
        EXPECT_EQ(opened[0], path);
    }
}

TEST_F(HelpPage, AnEmptyNameOpensNothingAndAFailureIsAnswered) {
    EXPECT_EQ(OpenHelpPage(""), 0);
    EXPECT_TRUE(opened.empty());
    result = 1;
    EXPECT_EQ(OpenHelpPage("olm.html"), 1);
}
