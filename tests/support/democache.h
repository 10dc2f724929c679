#pragma once
// Demo installations for tests, built once per build and copied per test. A demo installation
// takes seconds of isql and gbak runs to build (each start of the embedded engine costs more
// than its scripts), and most tests want one of the same few. The first test that asks for one
// builds it with demo::createInstallation into the build's test cache (cachedFolder), keyed on
// what it is made from: the options, the schema scripts and the demo builder's libraries. Every
// test then gets its own copy in its own folder, with the folder names the installation keeps
// (the system database's data list and data places, the settings file) moved to that folder.
//
// Header only: it needs the demo library, which only some test programs link.
#include "db/attachment.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "platform/text.h"
#include "tests/support/cachedfolder.h"
#include "tests/support/testdatabase.h"
#include "tools/demo/lib/demobuild.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace testsupport {

namespace democache_detail {

namespace fs = std::filesystem;

// The fields of an installation's key, in the test cache's hash.
struct Hash {
    CacheKey k;
    void bytes(std::string_view s) { k.add(s); }
    void num(long long v) { k.add(v); }
    std::string hex() const { return k.hex(); }
};

inline void side(Hash& k, const demo::Side& s) {
    k.bytes(s.userCode), k.bytes(s.hcode), k.bytes(s.bcode), k.num(s.taxCode), k.num(s.taxUh), k.num(s.taxDc);
}

// Every field of a company: two companies that differ anywhere get different installations.
inline void company(Hash& k, const demo::Company& c) {
    k.num(static_cast<int>(c.kind)), k.num(c.rec), k.bytes(c.buildKind), k.bytes(c.code), k.bytes(c.listName);
    k.bytes(c.name), k.bytes(c.kana), k.num(c.dataType), k.num(c.codeType), k.num(c.nendo);
    k.bytes(c.kishu.toString()), k.bytes(c.kimatu.toString()), k.num(c.bumon), k.num(c.siten);
    for (const auto& f : c.facilities) k.bytes("F"), k.bytes(f.code), k.bytes(f.name), k.num(f.jigyou);
    for (const auto& d : c.departments) k.bytes("D"), k.bytes(d.code), k.bytes(d.name);
    for (const auto* groups : {&c.facilityGroups, &c.departmentGroups}) {
        k.bytes("G");
        for (const auto& g : *groups) {
            k.bytes(g.code), k.bytes(g.name);
            for (const auto& m : g.members) k.bytes(m);
            k.bytes("/");
        }
    }
    for (const auto& [f, b] : c.facilityDepartments) k.bytes("FD"), k.bytes(f), k.bytes(b);
    for (const auto& a : c.accounts) {
        k.bytes("A"), k.bytes(a.kcode), k.bytes(a.userCode), k.bytes(a.groupM0), k.bytes(a.groupM1);
        k.bytes(a.groupM2), k.bytes(a.name), k.num(a.kind), k.bytes(a.printLine), k.num(a.departments);
    }
    for (const auto& s : c.subAccounts) k.bytes("S"), k.bytes(s.kcode), k.bytes(s.hcode), k.bytes(s.name);
    for (const auto& [n, kc] : c.specialAccounts) k.bytes("SP"), k.bytes(n), k.bytes(kc);
    for (const auto& o : c.openings) k.bytes("O"), k.bytes(o.facility), k.bytes(o.kcode), k.bytes(o.hcode), k.bytes(o.bcode), k.num(o.amount);
    for (const auto& a : c.allocations) k.bytes("AL"), k.bytes(a.kcode), k.bytes(a.bcode), k.num(a.percent);
    for (const auto* lines : {&c.linesA4, &c.linesA3, &c.linesKS}) {
        k.bytes("L");
        for (const auto& l : *lines) k.num(l.rec), k.bytes(l.kgroup), k.num(l.subrec), k.bytes(l.name);
    }
    for (const auto* lines : {&c.accountLineA4, &c.accountLineA3, &c.accountLineKS}) {
        k.bytes("AL");
        for (int l : *lines) k.num(l);
    }
    for (const auto& e : c.entries) {
        k.bytes("E"), k.bytes(e.date.toString()), k.num(e.period), k.num(e.kessan), k.bytes(e.facility);
        side(k, e.debit), side(k, e.credit), k.num(e.amount), k.num(e.tax), k.num(e.rate), k.bytes(e.text);
    }
    k.num(c.bulkLoad);
}

// The demo builder and what it runs on, as built.
inline void builder(Hash& k) {
    for (const char* lib : {"librendo_demo.a", "librendo_core.a", "librendo_db.a", "librendo_platform.a"})
        k.k.addBuilt(fs::path(RENDO_BUILD_DIR) / "lib" / lib);
}

inline std::string keyOf(const demo::Options& o, const fs::path& schema) {
    Hash k;
    k.bytes("demo installation 1");
    for (const auto& op : o.operators) {
        k.num(op.code), k.bytes(op.name), k.num(op.level), k.bytes(op.password);
        for (int rec : op.companies) k.num(rec);
        k.bytes("/");
    }
    k.bytes("C");
    for (const auto& c : o.companies) company(k, c);
    k.bytes(schema.string());
    k.k.addFolder(schema);
    // The web analysis templates the builder copies into the installation's init folder.
    if (fs::is_directory(sourceDir() / "webexport" / "init")) k.k.addFolder(sourceDir() / "webexport" / "init");
    builder(k);
    k.bytes(udrModuleName);
    return k.hex();
}

inline db::AttachmentOptions dbOptions() {
    return db::AttachmentOptions().setUser(demo::DbUser).setPassword(demo::DbPassword);
}

inline std::vector<std::string> column(db::Attachment& a, const std::string& sql, const std::string& param = {}) {
    db::Transaction tr(a);
    tr.start();
    db::Statement q(tr, sql);
    if (!param.empty()) q.setString("P", param);
    q.execute();
    std::vector<std::string> out;
    while (q.fetch()) out.push_back(q.field(0).asStringTrimmed());
    q.close();
    tr.commit();
    return out;
}

inline std::string quoted(const std::string& name) { return "\"" + name + "\""; }

// The text columns (CHAR, VARCHAR, text blobs) of a database's tables that hold the text: the
// places a copy must change. Table and column names come from the database's own metadata.
inline std::vector<std::string> placesOf(const fs::path& file, const std::string& text) {
    db::Attachment a(file.string(), dbOptions());
    std::vector<std::string> places;
    for (const std::string& table :
         column(a, "SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
                   "AND RDB$VIEW_BLR IS NULL AND RDB$RELATION_TYPE = 0 ORDER BY 1")) {
        for (const std::string& col :
             column(a, "SELECT RF.RDB$FIELD_NAME FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = "
                       "RF.RDB$FIELD_SOURCE WHERE RF.RDB$RELATION_NAME = :P AND F.RDB$COMPUTED_BLR IS NULL AND "
                       "(F.RDB$FIELD_TYPE IN (14, 37) OR (F.RDB$FIELD_TYPE = 261 AND F.RDB$FIELD_SUB_TYPE = 1)) ORDER BY 1",
                    table)) {
            const auto n = column(a, "SELECT COUNT(*) FROM " + quoted(table) + " WHERE POSITION(CAST(:P AS VARCHAR(1000)) IN " +
                                         quoted(col) + ") > 0",
                                  text);
            if (!n.empty() && n[0] != "0") places.push_back(table + "." + col);
        }
    }
    return places;
}

inline void writeText(const fs::path& p, const std::string& s) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << s;
    if (!out.flush()) throw std::runtime_error("cannot write " + p.string());
}

inline std::string replaced(std::string s, const std::string& from, const std::string& to) {
    for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) s.replace(at, from.size(), to);
    return s;
}

// The cache entry: the installation as built, the folder it was built in, the database columns
// and files that name that folder, and the counts createInstallation reported.
struct Entry {
    fs::path dir;       // <cache>/<key>
    fs::path builtAt;   // the installation's folder when it was built
    std::vector<std::pair<std::string, std::string>> columns;  // database file (relative), TABLE.COLUMN
    std::vector<std::string> files;                            // other files (relative) that name it
    std::vector<std::pair<std::int64_t, double>> companies;    // entries, seconds
    double seconds = 0;
};

inline void save(const Entry& e) {
    std::ostringstream s;
    s << "builtAt " << e.builtAt.string() << "\n" << "seconds " << e.seconds << "\n";
    for (const auto& [f, c] : e.columns) s << "column " << f << " " << c << "\n";
    for (const auto& f : e.files) s << "file " << f << "\n";
    for (const auto& [n, t] : e.companies) s << "company " << n << " " << t << "\n";
    writeText(e.dir / "entry.txt", s.str());
}

inline Entry load(const fs::path& dir) {
    Entry e;
    e.dir = dir;
    std::istringstream in(readFile(dir / "entry.txt"));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream w(line);
        std::string what;
        w >> what;
        std::string rest;
        std::getline(w >> std::ws, rest);
        std::istringstream r(rest);
        if (what == "builtAt") e.builtAt = rest;
        else if (what == "seconds") r >> e.seconds;
        else if (what == "column") {
            std::string f, c;
            r >> f >> c;
            e.columns.emplace_back(f, c);
        } else if (what == "file") e.files.push_back(rest);
        else if (what == "company") {
            std::int64_t n = 0;
            double t = 0;
            r >> n >> t;
            e.companies.emplace_back(n, t);
        }
    }
    if (e.builtAt.empty()) throw std::runtime_error("damaged cache entry " + dir.string());
    return e;
}

// Builds the installation into folder (the cache entry while it is made) and writes its record,
// entry.txt, last: an entry without one is not whole.
inline void build(const fs::path& folder, demo::Options o) {
    o.dir = folder / "demo";
    o.log = nullptr;
    demo::Installation inst = demo::createInstallation(o);
    Entry e;
    e.dir = folder;
    e.builtAt = inst.dir;
    e.seconds = inst.seconds;
    for (const auto& p : inst.companies) e.companies.emplace_back(p.entries, p.seconds);
    const std::string root = inst.dir.string();
    for (const auto& f : fs::recursive_directory_iterator(inst.dir)) {
        if (!f.is_regular_file()) continue;
        const std::string rel = fs::relative(f.path(), inst.dir).string();
        if (f.path().extension() == ".fdb") {
            for (const auto& c : placesOf(f.path(), root)) e.columns.emplace_back(rel, c);
        } else if (readFile(f.path()).find(root) != std::string::npos) {
            e.files.push_back(rel);
        }
    }
    // The data place 0 is named after its folder when that fits in 40 bytes (build-databases):
    // a copy cannot rename it, so the cache is built where it never fits.
    if (text::toCp932(inst.sysDir.string()).size() <= 40) throw std::runtime_error("demo cache folder too short: " + root);
    save(e);
}

// Copies the entry into dir and moves every name of the folder it was built in to dir.
inline demo::Installation copyTo(const Entry& e, const demo::Options& o, const fs::path& dir) {
    fs::copy(e.dir / "demo", dir, fs::copy_options::recursive);
    const std::string from = e.builtAt.string(), to = dir.string();
    for (const auto& f : e.files) writeText(dir / f, replaced(readFile(dir / f), from, to));
    std::string lastFile;
    std::unique_ptr<db::Attachment> a;
    std::unique_ptr<db::Transaction> tr;
    auto finish = [&] {
        if (tr) tr->commit();
        tr.reset();
        if (a) a->disconnect();
        a.reset();
    };
    for (const auto& [file, place] : e.columns) {
        if (file != lastFile) {
            finish();
            a = std::make_unique<db::Attachment>((dir / file).string(), dbOptions());
            tr = std::make_unique<db::Transaction>(*a);
            tr->start();
            lastFile = file;
        }
        const std::string table = place.substr(0, place.find('.')), col = place.substr(place.find('.') + 1);
        db::Statement q(*tr, "UPDATE " + quoted(table) + " SET " + quoted(col) + " = REPLACE(" + quoted(col) +
                                 ", CAST(:FROM AS VARCHAR(1000)), CAST(:TO AS VARCHAR(1000))) WHERE POSITION(CAST(:FROM AS VARCHAR(1000)) IN " +
                                 quoted(col) + ") > 0");
        q.setString("FROM", from).setString("TO", to);
        q.execute();
    }
    finish();

    demo::Installation inst;
    inst.dir = dir;
    inst.programDir = dir / "program";
    inst.commonDir = dir / "common";
    inst.documentsDir = dir / "documents";
    inst.registryFile = dir / "registry.ini";
    inst.dataRoot = inst.commonDir / demo::HomeDirName;
    inst.sysDir = inst.dataRoot / "data";
    inst.settingsFile = inst.dataRoot / (std::string(demo::AppShortName) + ".ini");
    inst.serverTempDir = inst.sysDir / demo::ServerTempDirName;
    inst.operators = o.operators;
    inst.seconds = e.seconds;
    std::vector<demo::Company> companies = o.companies.empty() ? demo::demoCompanies() : o.companies;
    for (std::size_t i = 0; i < companies.size(); ++i) {
        char four[16];
        std::snprintf(four, sizeof four, "%04d", companies[i].rec);
        demo::CompanyPlace p{companies[i], inst.sysDir / four, 0, 0};
        if (i < e.companies.size()) p.entries = e.companies[i].first, p.seconds = e.companies[i].second;
        inst.companies.push_back(std::move(p));
    }
    return inst;
}

}  // namespace democache_detail

// The build's cache of demo installations (RENDO_TEST_DB_CACHE names another folder).
inline std::filesystem::path demoCacheDir() { return testCacheDir() / "demo"; }

// demo::createInstallation(o) as a copy of a cached build. The benchmark company and companies
// whose entries come from a generator are built directly, as is a folder so short that the data
// place would be named after it.
inline demo::Installation demoInstallation(const demo::Options& o) {
    namespace fs = std::filesystem;
    namespace d = democache_detail;
    bool cacheable = !o.large && !o.dir.empty();
    for (const auto& c : o.companies) cacheable = cacheable && !c.entrySource;
    const fs::path dir = o.dir.empty() ? fs::path() : fs::absolute(o.dir).lexically_normal();
    if (cacheable && text::toCp932((dir / "common" / demo::HomeDirName / "data").string()).size() <= 40) cacheable = false;
    std::error_code ec;
    if (cacheable && fs::exists(dir) && !(fs::is_directory(dir) && fs::is_empty(dir))) cacheable = false;
    if (!cacheable) return demo::createInstallation(o);

    const fs::path schema = o.schemaDir.empty() ? demo::defaultSchemaDir() : o.schemaDir;
    demo::Options full = o;
    if (full.companies.empty()) full.companies = demo::demoCompanies();
    const std::string key = d::keyOf(full, schema);
    const fs::path entry = cachedFolder(
        "demo", key, [&](const fs::path& folder) { d::build(folder, full); },
        [](const fs::path& folder) { return fs::exists(folder / "entry.txt"); });
    const d::Entry e = d::load(entry);
    if (fs::exists(dir)) fs::remove(dir);  // empty: the copy creates it with the entry's mode
    try {
        return d::copyTo(e, full, dir);
    } catch (const std::exception& x) {
        fs::remove_all(dir, ec);
        throw demo::DemoError(std::string("copying the demo installation: ") + x.what());
    }
}

}  // namespace testsupport
