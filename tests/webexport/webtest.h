/*
 * Supplies the dump tests with known input and takes the result apart. testSource fills the
 * writer's settings, addJournal commits journal rows, and linesOf splits the finished dump. While
 * a RecordingPresenter lives, messages land in its list and are answered with OK at once. The
 * strings the tests expect are derived from the values set here, so both must change together.
 */
#pragma once
// Helpers of the web analysis tests: a company database from the schema script with the
// writer's inputs pointing at the repository's templates, and a recording message box.
#include "core/messages.h"
#include "db/attachment.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "tests/support/tempdir.h"
#include "tests/support/testdatabase.h"
#include "webexport/webdbsqldump.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace webtest {

struct RecordingPresenter : ui::MessagePresenter {
    std::vector<ui::MessageRequest> shown;
    // The presenter is process-wide and the destructor resets it to null, not to an earlier one,
    // so two of these must not overlap.
    RecordingPresenter() { ui::setMessagePresenter(this); }
    ~RecordingPresenter() override { ui::setMessagePresenter(nullptr); }
    int show(const ui::MessageRequest& r) override {
        shown.push_back(r);
        return ui::mrOk;
    }
};

inline webexport::DumpSource testSource(const std::filesystem::path& tempDir) {
    webexport::DumpSource s;
    s.appName = "ゼルマー財務";
    s.programVersion = "12.0.0";
    s.installDir = testsupport::sourceDir() / "webexport";  // its init folder holds the templates
    s.tempDir = tempDir;
    s.dataType = 1;
    s.verMajor = 8;
    s.verMinor1 = 0;
    s.verMinor2 = 2;
    s.kishu = *Date::fromYmd(2024, 4, 1);
    // Settings 0 to 13 hold their own index, 14 to 20 a text with a quote such as 題'14 to exercise
    // escaping, and 21 to 24 the value 1.
    for (std::size_t i = 0; i < 14; ++i) s.settings[i] = std::to_string(i);
    for (std::size_t i = 14; i < 21; ++i) s.settings[i] = "題'" + std::to_string(i);
    for (std::size_t i = 21; i < 25; ++i) s.settings[i] = "1";
    return s;
}

inline std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    // Splits at CR LF only. "a", an empty line and "b" give three entries; a final CR LF adds no
    // empty one.
    while (pos < text.size()) {
        std::size_t e = text.find("\r\n", pos);
        if (e == std::string::npos) {
            out.push_back(text.substr(pos));
            break;
        }
        out.push_back(text.substr(pos, e - pos));
        pos = e + 2;
    }
    return out;
}

inline void exec(db::Transaction& tr, const std::string& sql) {
    db::Statement q(tr, sql);
    q.execute();
}

// 'n' journal rows in SIWAKE (or another journal table).
inline void addJournal(db::Attachment& att, int n, const std::string& table = "SIWAKE") {
    db::Transaction tr(att);
    tr.start();
    db::Statement q(tr, "INSERT INTO " + table +
                            " (REC,SWKREC,TAISHAKU,HIZUKE,MNUM,SCODE,KCODE,HCODE,BCODE,KNAME,KINGAKU) "
                            "VALUES (:REC,:REC,1,'2024-05-01',2,' ','111',' ',' ',:KNAME,:K)");
    // Row 1 has the name that needs escaping, row 2 a null amount, and the others i * 100, so row
    // 3 gets 300.
    for (int i = 1; i <= n; ++i) {
        q.setInt("REC", i);
        q.setString("KNAME", i == 1 ? "現金'\\ソ" : "現金");
        if (i == 2)
            q.setNull("K");
        else
            q.setInt64("K", i * 100);
        q.execute();
    }
    tr.commit();
}

}  // namespace webtest
