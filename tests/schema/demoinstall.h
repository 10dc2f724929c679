#pragma once
// A demo installation for one test (a copy of the one built once per build), and the checks
// that compare a trial-balance procedure's rows with the figures computed from the journal.
#include "db/attachment.h"
#include "db/transaction.h"
#include "tests/schema/demofigures.h"
#include "tests/support/democache.h"
#include "tests/support/tempdir.h"
#include "tests/support/testdatabase.h"
#include "tools/demo/lib/demobuild.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace demotest {

inline constexpr const char* AdminPassword = "Kanri-2024";
inline constexpr const char* UserPassword = "tantou#1";

struct DemoInstall {
    testsupport::TempDir tmp{"rendo-demo-test"};
    demo::Installation inst;

    explicit DemoInstall(std::vector<demo::Company> companies) {
        demo::Options o;
        o.dir = tmp.path() / "demo";
        o.operators = demo::demoOperators(AdminPassword, UserPassword);
        o.companies = std::move(companies);
        o.schemaDir = testsupport::schemaDir();
        inst = testsupport::demoInstallation(o);
    }
    const demo::CompanyPlace& place(int rec) const {
        for (const auto& p : inst.companies)
            if (p.company.rec == rec) return p;
        throw std::logic_error("no such company");
    }
    db::Attachment attachCompany(int rec) const {
        return db::Attachment((place(rec).folder / "vqacc.fdb").string(),
                              db::AttachmentOptions().setUser(demo::DbUser).setPassword(demo::DbPassword));
    }
    db::Attachment attachSystem() const {
        return db::Attachment(inst.systemDatabase().string(),
                              db::AttachmentOptions().setUser(demo::DbUser).setPassword(demo::DbPassword));
    }
};

// Standard-layout rows: the account row (HCODE '') holds the account, ' ' its postings without a
// sub-account, any other code that sub-account. Every account with figures in the scope has a row.
inline void expectStandardRows(const std::vector<Row>& rows, const Expect& x,
                               const std::function<Figures(const std::string&, std::optional<std::string>)>& want,
                               const std::string& what) {
    SCOPED_TRACE(what);
    ASSERT_FALSE(rows.empty());
    for (const Row& r : rows) {
        std::optional<std::string> h;
        if (!r.hcode.empty()) h = r.hcode;
        EXPECT_EQ(describe(r.figures), describe(want(r.kcode, h))) << r.kcode << "/" << r.hcode << " " << r.name;
    }
    for (const demo::Account& a : x.company().accounts) {
        Figures f = want(a.kcode, std::nullopt);
        if (f == Figures{}) continue;
        bool found = false;
        for (const Row& r : rows) found = found || (r.kcode == a.kcode && r.hcode.empty());
        EXPECT_TRUE(found) << "no row for " << a.kcode << " " << a.name;
    }
}

// Rows by print line: each line holds the sum of its accounts.
inline void expectLineRows(const std::vector<Row>& rows, const std::function<Figures(int)>& want,
                           const std::string& what) {
    SCOPED_TRACE(what);
    ASSERT_FALSE(rows.empty());
    for (const Row& r : rows) EXPECT_EQ(describe(r.figures), describe(want(r.mstrec))) << "line " << r.mstrec << " " << r.name;
}

inline std::vector<Row> rowsOf(db::Attachment& att, const std::string& sql) {
    db::Transaction tr(att, db::TransactionKind::Snapshot);
    tr.start();
    auto rows = readRows(tr, sql);
    tr.commit();
    return rows;
}

inline const Row* findRow(const std::vector<Row>& rows, const std::string& kcode, const std::string& hcode = "") {
    for (const Row& r : rows)
        if (r.kcode == kcode && r.hcode == hcode) return &r;
    return nullptr;
}

inline const Row* findLine(const std::vector<Row>& rows, int mstrec) {
    for (const Row& r : rows)
        if (r.mstrec == mstrec) return &r;
    return nullptr;
}

}  // namespace demotest
