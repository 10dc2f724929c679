/*
 * Builds a complete demo installation on disk and can register, unregister or remove it.
 * createInstallation drives the build: it checks the options, writes the folders and settings
 * files, and runs one build script per company in parallel. It then moves the shared databases up
 * from the first company's folder and fills the system database and each company in turn. Within a
 * company the master data is committed before the journal, and the counts for its ini file are
 * taken last. A failed build is cleared away and reported as a DemoError.
 */
#include "tools/demo/lib/demobuild.h"

#include "db/serverlogin.h"

#include "db/attachment.h"
#include "db/error.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "platform/atomicfile.h"
#include "platform/currency.h"
#include "platform/inifile.h"
#include "platform/registry.h"
#include "platform/servershare.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <map>
#include <set>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

// POSIX leaves this declaration to the program; spawnChild copies the environment from it.
extern char** environ;

namespace fs = std::filesystem;

namespace demo {

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

void say(const Options& o, const std::string& line) {
    // std::endl flushes, so progress shows at once even during a long build. A null log means
    // silence.
    if (o.log) *o.log << line << std::endl;
}

// Pads to at least four digits: 7 gives "0007", while 12345 stays as it is. Company folders and
// build logs are named with it.
std::string four(int n) {
    char b[16];
    std::snprintf(b, sizeof b, "%04d", n);
    return b;
}

Currency yen(std::int64_t v) { return Currency::fromUnits(v); }

// A file that cannot be opened yields an empty string, so waitAll can still report which child
// failed when there is no log.
std::string readWhole(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// ---------------------------------------------------------------- child processes

struct Child {
    // Set by posix_spawn; waitAll needs it to collect the process. The output file stays until the
    // caller removes it.
    pid_t pid = -1;
    std::string what;
    fs::path output;
};

// Starts a program with an argument vector (no shell); its output goes to a file. The databases
// are created as the user the installation connects with, so that this user owns them. They
// declare the server-side procedures in the plugin that RENDO_UDR_MODULE of the environment names,
// as schema/build-databases reads it: by default the product's (librendo_udr.so, which
// scripts/run-demo installs); the tests name their build's own.
Child spawnChild(const std::vector<std::string>& args, const fs::path& output, const std::string& what) {
    // The child gets a copy of the environment with the inherited login taken out. Merely
    // appending ISC_USER would leave two entries of that name, and which one counts would be up to
    // the child.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "ISC_USER=", 9) == 0 || std::strncmp(*e, "ISC_PASSWORD=", 13) == 0) continue;
        env.emplace_back(*e);
    }
    env.push_back(std::string("ISC_USER=") + DbUser);
    // argv and envp point into the strings of args and env. Both vectors must be complete before
    // the pointers are taken, because a later push_back could move the strings, and they must live
    // until posix_spawn returns.
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in this order in the child: standard output is opened on the file first and
    // then duplicated to standard error. The other way round, errors would go to the parent's
    // output.
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // With /dev/null as input, a tool that asks a question gets end of file instead of waiting for
    // an answer.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    Child c;
    c.what = what;
    c.output = output;
    // posix_spawn does not search PATH, so args[0] must be a path. It returns the error number
    // directly, which is why the message uses rc and not errno.
    int rc = posix_spawn(&c.pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw DemoError(what + ": " + args[0] + " cannot be started: " + std::strerror(rc));
    return c;
}

// Waits for every child; the first failure is reported with its output.
void waitAll(std::vector<Child>& children) {
    // The loop goes on after a failure, so that no child is still writing into the installation
    // when the caller clears it away. Later failures are not reported.
    std::string failure;
    for (Child& c : children) {
        int status = 0;
        // A signal can interrupt the wait before the child has ended; the empty loop just asks
        // again.
        while (waitpid(c.pid, &status, 0) < 0 && errno == EINTR) {
        }
        // A child ended by a signal counts as failed as well, since it has no exit status to
        // trust.
        if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0) && failure.empty())
            failure = c.what + " failed:\n" + readWhole(c.output);
    }
    if (!failure.empty()) throw DemoError(failure);
}

// ---------------------------------------------------------------- files

void writeAppInfo(const fs::path& programDir) {
    // Several names here are also fixed elsewhere in this code: vqacc.fdb is opened by
    // fillCompany, vqacc.ini is written by writeDataIni, and vqaccdef.fdb comes out of the build
    // script. Change them together.
    platform::IniFile ini(programDir / "AppInfo.ini");
    ini.setPrivate();  // it holds the database password
    platform::IniFile::Batch batch(ini);
    ini.writeString("Application", "OEM", "Zelmar");
    ini.writeString("Application", "Since", "2004-2025");
    ini.writeString("Application", "RegKey", "SOFTWARE\\Zelmar");
    ini.writeString("Application", "Ovu", "");
    ini.writeString("Application", "OvuAlias", "");
    ini.writeString("Application", "VerMajorDiff", "0");
    ini.writeString("Application", "VerMinorDiff", "0");
    ini.writeString("Application", "VerRevDiff", "0");
    ini.writeString("Application", "VerTest", "");
    ini.writeString("Application", "OptionBlind", "0");
    ini.writeString("Application", "SuitochoBlind", "0");
    ini.writeString("Application", "WebTesmirunServer", "");
    ini.writeString("Application", "MorlikaServer", "");
    ini.writeString("Company", "Name", "ゼルマー株式会社（デモ）");
    ini.writeString("Company", "ZipCode", "");
    ini.writeString("Company", "Addr", "");
    ini.writeString("Company", "TEL", "");
    ini.writeString("Company", "FAX", "");
    ini.writeString("Company", "Mail", "");
    ini.writeString("Company", "URL", "");
    ini.writeString("Zaimu", "AppName", AppShortName);
    ini.writeString("Zaimu", "AppTitle", "ゼルマー財務");
    ini.writeString("Zaimu", "AppTitle_CL", "ゼルマー財務 クライアント");
    ini.writeString("Zaimu", "RegKey", "Zaimu");
    ini.writeString("Zaimu", "HomeDir", HomeDirName);
    // The installation's database login: a settings file written afresh gets it.
    ini.writeString("Zaimu", "DbUser", DbUser);
    ini.writeString("Zaimu", "DbPassword", DbPassword);
    ini.writeString("Zaimu", "ShareDir", "ZaimuShare");
    ini.writeString("Zaimu", "ServerDir", "ZaimuData");
    ini.writeString("Zaimu", "ServerTempDir", ServerTempDirName);
    ini.writeString("Zaimu", "DataDefFile", "vqaccdef.fdb");
    ini.writeString("Zaimu", "DataFile", "vqacc.fdb");
    ini.writeString("Zaimu", "DataBackupFile", "vqacc.fbk");
    ini.writeString("Zaimu", "DataInitFile", "vqacc%d.fbk");
    ini.writeString("Zaimu", "DataIniFile", "vqacc.ini");
    ini.writeString("Zaimu", "DataListCnt", "120");
    ini.writeString("EChobo", "AppTitle", "電子帳簿");
    ini.writeString("EChobo", "DataDir", "ZelmarEChobo");
    ini.writeString("EChobo", "WriteDirFmt", "");
    ini.writeString("Tesmiran", "AppTitle", "経営テスミル");
    ini.writeString("Tesmiran", "RegKey", "Tesmiran");
    ini.writeString("Tesmiran", "HomeDir", "Zelmar/Tesmiran");
    ini.writeString("Suitocho", "AppTitle", "現金出納帳");
    ini.writeString("Suitocho", "RegKey", "Suitocho");
    ini.writeString("Suitocho", "DataDir", "cb_data");
    ini.writeString("Suitocho", "DataBackupFile", "cbdata.fbk");
    ini.writeString("Menu", "DataCon", "データ通信");
    ini.writeString("Menu", "DataCon01", "データ送信");
    ini.writeString("Menu", "DataCon02", "データ受信");
    ini.writeString("Menu", "DataCon03", "通信設定");
    ini.writeString("Menu", "DataConOvu01", "データ保管");
    ini.writeString("Menu", "DataConOvu02", "データ取出");
    batch.commit();
}

void writeRegistry(const fs::path& file) {
    platform::Registry reg(file);
    // Version 12.0.0 and the type 20版 are repeated in writeDataIni and in the DATALIST rows of
    // fillSystem; the three places have to agree.
    const char* key = "SOFTWARE\\Zelmar\\Zaimu12";
    reg.writeString(platform::RegistryRoot::LocalMachine, key, "Product", "ゼルマー財務");
    reg.writeString(platform::RegistryRoot::LocalMachine, key, "Version", "12.0.0");
    reg.writeString(platform::RegistryRoot::LocalMachine, key, "Type", "20版");
}

// The application settings file as its default writer leaves it, stand-alone, with the system
// folder of the installation; its server section names the server on this computer, which
// opens the same folder.
void writeSettingsFile(const fs::path& file, const fs::path& sysDir) {
    platform::IniFile ini(file);
    ini.setPrivate();  // it holds the database password
    platform::IniFile::Batch batch(ini);
    ini.writeString("APPLICATION", "TOP", "0");
    ini.writeString("APPLICATION", "LEFT", "0");
    ini.writeString("APPLICATION", "WIDTH", "1024");
    ini.writeString("APPLICATION", "HEIGHT", "738");
    ini.writeString("APPLICATION", "CONNECT", "0");
    // Both sections name the same folder and login and differ only in the host: empty for LOCAL,
    // localhost for SERVER. So changing the connection mode still leads to the same data.
    for (const char* section : {"LOCAL", "SERVER"}) {
        bool local = std::string(section) == "LOCAL";
        ini.writeString(section, "HOSTNAME", local ? "" : "localhost");
        ini.writeString(section, "GOGLOBAL", "NO");
        ini.writeString(section, "GROUP", "NO");
        ini.writeString(section, "SYSDIR", sysDir.string());
        ini.writeString(section, "USER", DbUser);
        ini.writeString(section, "PASSWORD", DbPassword);
    }
    batch.commit();
}

// siwake leaves out entries marked as deleted and totalSiwake includes them, so the first is at
// most as large as the second.
struct DataCounts {
    int sitenCnt = 0, bumonCnt = 0;
    std::int64_t siwake = 0, totalSiwake = 0;
};

// Repeats in a text file what fillMasters puts into ACCDEF1 and fillSystem into DATALIST, plus the
// counts taken from the finished database. A new company attribute may have to go into all three.
void writeDataIni(const fs::path& folder, const Company& c, const DataCounts& n) {
    platform::IniFile ini(folder / "vqacc.ini");
    platform::IniFile::Batch batch(ini);
    ini.writeInteger("DATASTS", "STATUS", 1);
    ini.writeInteger("DATASTS", "SHARE_STATUS", 1);
    ini.writeInteger("DATASTS", "UPDATE_LOCK", 0);
    ini.writeInteger("DATASTS", "READ_ONLY", 0);
    ini.writeString("DATAINFO", "DATALISTNAME", c.listName);
    ini.writeString("DATAINFO", "CODE", c.code);
    ini.writeInteger("DATAINFO", "DATAKBN", c.dataType);
    ini.writeInteger("DATAINFO", "CODEKBN", c.codeType);
    ini.writeString("DATAINFO", "SHOUGOU", c.name);
    ini.writeString("DATAINFO", "KANA", c.kana);
    ini.writeInteger("DATAINFO", "NENDO", c.nendo);
    ini.writeString("DATAINFO", "KISHU", c.kishu.toString());
    ini.writeString("DATAINFO", "KIMATU", c.kimatu.toString());
    ini.writeInteger("DATAINFO", "TANTO", 0);
    ini.writeInteger("DATAINFO", "SITEN", c.siten);
    ini.writeInteger("DATAINFO", "SITENCNT", n.sitenCnt);
    ini.writeInteger("DATAINFO", "BUMON", c.bumon);
    ini.writeInteger("DATAINFO", "BUMONCNT", n.bumonCnt);
    ini.writeInteger("DATAINFO", "SIWAKE", n.siwake);
    ini.writeInteger("DATAINFO", "TOTALSIWAKE", n.totalSiwake);
    ini.writeString("DATAINFO", "VERSION1", "12.0.0");
    ini.writeString("DATAINFO", "VERSION2", "20版");
    ini.writeInteger("DATAINFO", "GASSANKBN", 0);
    ini.writeInteger("DATAINFO", "USEMYNUMBER", 0);
    ini.writeInteger("DATAINFO", "CLOUD_SHARE", 0);
    batch.commit();
}

// ---------------------------------------------------------------- databases

db::AttachmentOptions dbOptions() {
    return db::AttachmentOptions().setUser(DbUser).setPassword(DbPassword);
}

void exec(db::Transaction& tr, const std::string& sql) {
    db::Statement q(tr, sql);
    q.execute();
}

// Writes the operators and the list of companies in one transaction, so either all of it is there
// or none. It needs the system database already moved to its final place.
void fillSystem(const Installation& inst, const std::vector<CompanyPlace>& places) {
    db::Attachment att(inst.systemDatabase().string(), dbOptions());
    db::Transaction tr(att);
    tr.start();
    // The group row comes with the newly built database and is only renamed here; if it were
    // absent, the UPDATE would change nothing and raise no error.
    exec(tr, "UPDATE USERGROUP SET GROUPNAME = 'デモグループ' WHERE GROUPID = 10000");
    db::Statement op(tr,
                     "INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME, JOBLEVEL, PASWORD, DATAPAS, JIMUSHO, "
                     "OKINIIRI, KANSA, MYNUMBER_ADM, SHONIN) "
                     "VALUES (:GROUPID, :OPCODE, :OPNAME, :JOBLEVEL, :PASWORD, '', :JIMUSHO, 0, 0, :ADM, 0)");
    // One prepared statement serves all the rows. A parameter keeps its place in the statement
    // between executions, so the loop sets each one anew.
    for (const Operator& o : inst.operators) {
        op.setInt("GROUPID", GroupId).setInt("OPCODE", o.code).setString("OPNAME", o.name);
        op.setInt("JOBLEVEL", o.level).setString("PASWORD", o.password);
        // Level 9 is the administrator's level: it gets both rights, and grantOperators gives it
        // no facility licences.
        op.setInt("JIMUSHO", o.level == 9 ? 1 : 0).setInt("ADM", o.level == 9 ? 1 : 0);
        op.execute();
    }
    db::Statement dl(tr,
                     "INSERT INTO DATALIST (REC, GROUPID, ENTTEXT, SHOUGOU, PASNAME, NETDRIVE, DATATYPE, CODETYPE, "
                     "NENDO, KISHU, KIMATU, DATALOCK, TANTOU, VER_MAJOR, VER_MINOR1, VER_MINOR2, VER_TEXT, KYOYULOCK, "
                     "UPDATE_LOCK, GASSAN, DATACODE, DATA_STATUS, CLOUD, READ_ONLY) "
                     "VALUES (:REC, :GROUPID, :ENTTEXT, :SHOUGOU, :PASNAME, 0, :DATATYPE, :CODETYPE, :NENDO, :KISHU, "
                     ":KIMATU, 0, 0, 12, 0, 0, '20版', 0, 0, 0, :DATACODE, 0, 0, 0)");
    for (const CompanyPlace& p : places) {
        const Company& c = p.company;
        dl.setInt("REC", c.rec).setInt("GROUPID", GroupId).setString("ENTTEXT", c.listName);
        // The folder is stored as a full path, so an installation that is moved afterwards no
        // longer matches its own list.
        dl.setString("SHOUGOU", c.name).setString("PASNAME", p.folder.string());
        dl.setInt("DATATYPE", c.dataType).setInt("CODETYPE", c.codeType).setInt("NENDO", c.nendo);
        dl.setDate("KISHU", c.kishu).setDate("KIMATU", c.kimatu).setString("DATACODE", c.code);
        dl.execute();
    }
    tr.commit();
}

// The departments a facility keeps an account in.
std::vector<std::string> departmentsOf(const Company& c, const std::string& facility, const Account& a) {
    // The result has at least one element; a single blank stands for "no department". Suppose the
    // pairs are (1,A), (1,B) and (2,C): facility 1 gets A and B, and facility 3 gets the blank.
    // Without any pairs, each facility has all the departments.
    if (!a.departments || c.departments.empty()) return {" "};
    std::vector<std::string> r;
    if (!c.facilityDepartments.empty()) {
        for (const auto& [f, b] : c.facilityDepartments)
            if (f == facility) r.push_back(b);
        if (r.empty()) r.push_back(" ");
        return r;
    }
    for (const Department& d : c.departments) r.push_back(d.code);
    return r;
}

// Works in the caller's transaction and commits nothing, so an exception from the check at the end
// leaves none of these rows committed.
void fillMasters(db::Transaction& tr, const Company& c) {
    // The row with REC 1 already exists in a newly built database and is updated. :KISHU appears
    // twice in the statement, and one setDate fills both KISHU and KAISI.
    db::Statement def(tr,
                      "UPDATE ACCDEF1 SET ENTTEXT = :ENTTEXT, SCODE1 = :SCODE1, SHOUGOU = :SHOUGOU, SKANA = :SKANA, "
                      "DATATYPE = :DATATYPE, CODETYPE = :CODETYPE, NENDO = :NENDO, KISHU = :KISHU, KIMATU = :KIMATU, "
                      "KAISI = :KISHU, ZKISHU = :ZKISHU, ZZKISHU = :ZZKISHU, KAISINO = 1, SIME = 99, "
                      "BUMON = :BUMON, SITEN = :SITEN, SISCNT = :SISCNT, BUMCNT = :BUMCNT WHERE REC = 1");
    def.setString("ENTTEXT", c.listName).setString("SCODE1", c.code).setString("SHOUGOU", c.name);
    def.setString("SKANA", c.kana).setInt("DATATYPE", c.dataType).setInt("CODETYPE", c.codeType);
    def.setInt("NENDO", c.nendo).setDate("KISHU", c.kishu).setDate("KIMATU", c.kimatu);
    // The starts of the two preceding years: 2024-04-01 gives 2023-04-01 and 2022-04-01.
    def.setDate("ZKISHU", c.kishu.addMonths(-12)).setDate("ZZKISHU", c.kishu.addMonths(-24));
    def.setInt("BUMON", c.bumon).setInt("SITEN", c.siten);
    def.setInt("SISCNT", static_cast<int>(c.facilities.size()));
    def.setInt("BUMCNT", static_cast<int>(c.departments.size()));
    def.execute();

    // A facility code may already be present in the new database, so a match is updated instead of
    // failing. The other master tables use a plain INSERT and expect codes that are not there yet.
    db::Statement fac(tr, "UPDATE OR INSERT INTO SISETUMST (SCODE, SNAME, MB_JIGYOU) VALUES (:SCODE, :SNAME, :J) "
                          "MATCHING (SCODE)");
    for (const Facility& f : c.facilities) {
        fac.setString("SCODE", f.code).setString("SNAME", f.name).setInt("J", f.jigyou);
        fac.execute();
    }
    db::Statement sg(tr, "INSERT INTO SISETUGROUP (GCODE, GNAME) VALUES (:G, :N)");
    db::Statement sgl(tr, "INSERT INTO SISETUGROUPLIST (GCODE, SCODE) VALUES (:G, :S)");
    // The group row is written before its member rows, and the same holds for the department
    // groups below.
    for (const CodeGroup& g : c.facilityGroups) {
        sg.setString("G", g.code).setString("N", g.name);
        sg.execute();
        for (const auto& m : g.members) {
            sgl.setString("G", g.code).setString("S", m);
            sgl.execute();
        }
    }
    db::Statement dep(tr, "INSERT INTO BUMONMST (BCODE, BNAME) VALUES (:B, :N)");
    for (const Department& d : c.departments) {
        dep.setString("B", d.code).setString("N", d.name);
        dep.execute();
    }
    db::Statement dg(tr, "INSERT INTO GROUPMST (GCODE, GNAME) VALUES (:G, :N)");
    db::Statement dgl(tr, "INSERT INTO GROUPLIST (GCODE, BCODE) VALUES (:G, :B)");
    for (const CodeGroup& g : c.departmentGroups) {
        dg.setString("G", g.code).setString("N", g.name);
        dg.execute();
        for (const auto& m : g.members) {
            dgl.setString("G", g.code).setString("B", m);
            dgl.execute();
        }
    }
    db::Statement sb(tr, "INSERT INTO SISETUBUM (SCODE, BCODE) VALUES (:S, :B)");
    for (const auto& [f, b] : c.facilityDepartments) {
        sb.setString("S", f).setString("B", b);
        sb.execute();
    }

    // Collected beforehand because each KAMOKUMST row has to say whether the account has
    // sub-accounts: ○ if so, － if not.
    std::set<std::string> withSubs;
    for (const SubAccount& s : c.subAccounts) withSubs.insert(s.kcode);
    const bool medical = c.kind == CompanyKind::Medical;
    db::Statement acc(tr,
                      "INSERT INTO KAMOKUMST (KCODE, USERCODE, REC, GROUPM0, GROUPM1, GROUPM2, GROUPR1, GROUPR2, "
                      "GROUPM3, KNAME, USE, DAC, HOJOSW, BPFLG, EXT1_A4, EXT1_A3, EXT1_KS) "
                      "VALUES (:KCODE, :USERCODE, :REC, :M0, :M1, :M2, :R1, :R2, :M3, :KNAME, 1, :DAC, :HOJOSW, "
                      ":BPFLG, :A4, :A3, :KS)");
    // REC is the position in the chart, counted from 1, so reordering the accounts renumbers them.
    // The three accountLine vectors run parallel to accounts and need an element for each index.
    for (std::size_t i = 0; i < c.accounts.size(); ++i) {
        const Account& a = c.accounts[i];
        acc.setString("KCODE", a.kcode).setString("USERCODE", a.userCode).setInt("REC", static_cast<int>(i) + 1);
        acc.setString("M0", a.groupM0).setString("M1", a.groupM1).setString("M2", a.groupM2);
        // A medical company repeats its M1 and M2 groups in the R and M3 columns; the other kinds
        // store NULL there. Both branches set all three, because the statement still holds the
        // values of the previous account.
        if (medical) {
            acc.setString("R1", a.groupM1).setString("R2", a.groupM2).setString("M3", a.groupM1);
        } else {
            acc.setNull("R1").setNull("R2").setNull("M3");
        }
        acc.setString("KNAME", a.name).setInt("DAC", a.kind);
        acc.setString("HOJOSW", withSubs.count(a.kcode) ? "○" : "－").setString("BPFLG", a.bs() ? "B" : "P");
        acc.setInt("A4", c.accountLineA4[i]).setInt("A3", c.accountLineA3[i]).setInt("KS", c.accountLineKS[i]);
        acc.execute();
    }
    db::Statement sub(tr, "INSERT INTO HOJOMST (KCODE, HCODE, HNAME, REC, BPFLG) VALUES (:K, :H, :N, :REC, :BP)");
    // Numbers the sub-accounts through the whole company and does not start again at each account.
    int subRec = 0;
    for (const SubAccount& s : c.subAccounts) {
        const Account* a = c.accountByKcode(s.kcode);
        sub.setString("K", s.kcode).setString("H", s.hcode).setString("N", s.name).setInt("REC", ++subRec);
        // A sub-account whose account is not in the chart is treated as a P account.
        sub.setString("BP", a && a->bs() ? "B" : "P");
        sub.execute();
    }
    db::Statement sp(tr, "INSERT INTO ACCDEF2 (KCODE, KNAME, KGROUP, HYOUJYUN) VALUES (:K, :N, :G, 1)");
    for (const auto& [name, kcode] : c.specialAccounts) {
        const Account* a = c.accountByKcode(kcode);
        sp.setString("K", kcode).setString("N", name).setString("G", a ? a->groupM1 : std::string());
        sp.execute();
    }
    // SQL cannot take a table name as a parameter, so it is joined into the text; the callers pass
    // fixed names only. The three print-line tables share these columns.
    auto lines = [&](const char* table, const std::vector<PrintLine>& ls) {
        std::string sql = std::string("INSERT INTO ") + table + " (REC, KGROUP, SUBREC, KNAME1) VALUES (:R, :G, :S, :N)";
        db::Statement q(tr, sql);
        for (const PrintLine& l : ls) {
            q.setInt("R", l.rec).setString("G", l.kgroup).setInt("S", l.subrec).setString("N", l.name);
            q.execute();
        }
    };
    lines("EXTERA4", c.linesA4);
    lines("EXTERA3", c.linesA3);
    lines("EXTERKS", c.linesKS);

    // Opening-balance rows of every facility, account, sub-account and department the chart
    // keeps, with the openings and the common department's allocation factors.
    std::map<std::string, std::vector<std::string>> subsOf;
    for (const SubAccount& s : c.subAccounts) subsOf[s.kcode].push_back(s.hcode);
    std::map<std::string, std::int64_t> openings;
    // The separators keep neighbouring codes apart: without them, 1 with 11 and 11 with 1 would
    // give the same key. The check at the end compares these same strings.
    auto key = [](const std::string& f, const std::string& k, const std::string& h, const std::string& b) {
        return f + "|" + k + "|" + h + "|" + b;
    };
    // Several openings for the same place add up: 100 and 50 give 150. For the allocations below,
    // a repeated key keeps the last percentage.
    for (const Opening& o : c.openings) openings[key(o.facility, o.kcode, o.hcode, o.bcode)] += o.amount;
    std::map<std::string, int> shares;
    for (const Allocation& al : c.allocations) shares[al.kcode + "|" + al.bcode] = al.percent;
    // Builds the column names HAIBUN01 to HAIBUN16, with the leading zero for 1 to 9. The value
    // list repeats :F sixteen times, so a single set gives all these columns the same factor.
    std::string haibun;
    for (int p = 1; p <= 16; ++p) haibun += (p < 10 ? ", HAIBUN0" : ", HAIBUN") + std::to_string(p);
    std::string values;
    for (int p = 1; p <= 16; ++p) values += ", :F";
    db::Statement sz(tr, "INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE, KAISIZAN" + haibun +
                             ") VALUES (:S, :K, :H, :B, :Z" + values + ")");
    std::set<std::string> written;
    for (const std::string& f : c.figureFacilities()) {
        for (const Account& a : c.accounts) {
            // The blank is the account's own row, beside those of its sub-accounts. An account
            // with two sub-accounts and three departments therefore gets 3 * 3 = 9 rows in each
            // facility.
            std::vector<std::string> hs{" "};
            for (const auto& h : subsOf[a.kcode]) hs.push_back(h);
            for (const std::string& b : departmentsOf(c, f, a)) {
                for (const std::string& h : hs) {
                    std::string k = key(f, a.kcode, h, b);
                    auto it = openings.find(k);
                    auto share = shares.find(a.kcode + "|" + b);
                    // The factor belongs to the account as a whole, so only the row without a
                    // sub-account carries it; the sub-account rows and departments without an
                    // allocation get 0.
                    int factor = h == " " && share != shares.end() ? share->second : 0;
                    sz.setString("S", f).setString("K", a.kcode).setString("H", h).setString("B", b);
                    sz.setCurrency("Z", yen(it == openings.end() ? 0 : it->second));
                    sz.setCurrency("F", yen(factor));
                    sz.execute();
                    written.insert(k);
                }
            }
        }
    }
    // An opening whose facility, account, sub-account or department has no row would otherwise
    // vanish silently and leave the books out of balance. Zero amounts are checked too.
    for (const auto& [k, v] : openings)
        if (!written.count(k)) throw DemoError("demo data: an opening balance outside the chart: " + k);
}

// The journal through the journal writer's procedure, as the accounting program writes it.
std::int64_t writeEntries(db::Transaction& tr, const Company& c, int opKey) {
    // Looked up by user code, since that is what the entries carry. The pointers refer to
    // c.accounts, which must not change while they are in use.
    std::map<std::string, const Account*> byUser;
    for (const Account& a : c.accounts) byUser[a.userCode] = &a;
    std::map<std::string, std::string> subName;
    for (const SubAccount& s : c.subAccounts) subName[s.kcode + "|" + s.hcode] = s.name;
    std::map<std::string, std::string> deptName;
    for (const Department& d : c.departments) deptName[d.code] = d.name;

    std::string sql = "SELECT NEWREC FROM SP_SIWAKE_INS(:HIZUKE, :MNUM, :KESSAN, 0, 0, 0, 0, :SCODE";
    // Appends the same run of parameters twice, first with the prefix L_ for debit and then with
    // R_ for credit. The procedure takes its arguments by position, so neither the order of the
    // names nor that of the constants between them may change.
    for (const char* s : {"L", "R"}) {
        std::string p = std::string(":") + s + "_";
        sql += ", " + p + "KGROUP, " + p + "KCODE, " + p + "HCODE, " + p + "BCODE, " + p + "KNAME, " + p + "HNAME, " +
               p + "BNAME, " + p + "TAXCODE, " + p + "TAXUH, " + p + "TAXDC, " + p + "NUK, " + p + "ZEI, " + p +
               "RIT, 0";
    }
    sql += ", :KINGAKU, :ZEIGAKU, 0, 1, 0, 0, 0, :TEKTEXT, 0, '', 0, 0, 0, 0, 0, NULL, '', '', '', 0, 0, 0, 0, 0, "
           ":OPNCODE)";
    db::Statement q(tr, sql);
    std::int64_t count = 0;
    c.forEachEntry([&](const Entry& e) {
        q.setDate("HIZUKE", e.date).setInt("MNUM", e.period).setInt("KESSAN", e.kessan);
        q.setString("SCODE", e.facility);
        // Fills one side of the entry and is called for both before the statement runs. An unknown
        // account stops the build, while a missing sub-account or department only leaves its name
        // empty.
        auto side = [&](const std::string& p, const Side& s, std::int64_t net, std::int64_t tax) {
            auto it = byUser.find(s.userCode);
            if (it == byUser.end()) throw DemoError("demo data: unknown account " + s.userCode);
            const Account& a = *it->second;
            auto sn = subName.find(a.kcode + "|" + s.hcode);
            auto dn = deptName.find(s.bcode);
            // The procedure receives the user code as KCODE, whereas bulkLoadEntries stores the
            // internal code directly in the table.
            q.setString(p + "KGROUP", a.groupM1).setString(p + "KCODE", s.userCode).setString(p + "HCODE", s.hcode);
            q.setString(p + "BCODE", s.bcode).setString(p + "KNAME", a.name);
            q.setString(p + "HNAME", sn == subName.end() ? std::string() : sn->second);
            q.setString(p + "BNAME", dn == deptName.end() ? std::string() : dn->second);
            q.setInt(p + "TAXCODE", s.taxCode).setInt(p + "TAXUH", s.taxUh).setInt(p + "TAXDC", s.taxDc);
            q.setCurrency(p + "NUK", yen(net)).setCurrency(p + "ZEI", yen(tax));
            // The rate is passed for taxUh 1 and 2; for other values it is 0.
            q.setInt(p + "RIT", s.taxUh == 1 || s.taxUh == 2 ? e.rate : 0);
        };
        side("L_", e.debit, e.debitNet(), e.debitTax());
        side("R_", e.credit, e.creditNet(), e.creditTax());
        q.setCurrency("KINGAKU", yen(e.amount)).setCurrency("ZEIGAKU", yen(e.tax));
        q.setString("TEKTEXT", e.text).setInt("OPNCODE", opKey);
        q.execute();
        // A selectable procedure in Firebird does its work as its rows are fetched, so the cursor
        // is read to the end although the new number is not needed.
        while (q.fetch()) {
        }
        ++count;
    });
    return count;
}

// A bulk load: the journal's two lines per entry go straight into SIWAKE while the total
// triggers are inactive; SP_SIWAKE_REPAIR then builds every total from the valid lines.
std::int64_t bulkLoadEntries(db::Attachment& att, const Company& c, int opKey, const Options& o) {
    // Needs the master data committed and no other writer on the database, as the triggers are
    // switched off for everyone. Unknown account codes surface as an exception from at() below.
    std::map<std::string, const Account*> byUser;
    for (const Account& a : c.accounts) byUser[a.userCode] = &a;
    // The changed trigger state stays in the database until it is reversed. Both the normal way
    // out and the catch block therefore switch the two triggers on again before going on.
    att.executeImmediate("ALTER TRIGGER SIWAKE_AFTER_INSERT INACTIVE");
    att.executeImmediate("ALTER TRIGGER SIWAKE_AFTER_UPDATE INACTIVE");
    std::int64_t count = 0;
    try {
        db::Transaction tr(att);
        tr.start();
        db::Statement q(tr,
                        "INSERT INTO SIWAKE (REC, SWKREC, SWKNO, DELFLG, TAISHAKU, HIZUKE, MNUM, KESSAN, SDAYNUM, "
                        "SCODE, SITREC, KGROUP, KCODE, HCODE, BCODE, KNAME, TAXCODE, TAXUH, TAXDC, NUK, ZEI, RIT, "
                        "R_KGROUP, R_KCODE, R_HCODE, R_BCODE, R_KNAME, R_TAXCODE, R_TAXUH, R_TAXDC, R_NUK, R_ZEI, "
                        "R_RIT, KINGAKU, ZEIGAKU, TEKTEXT, RTIME, OPCODE) "
                        "VALUES (:REC, :SWK, :SWK, 0, :TAI, :HIZUKE, :MNUM, :KESSAN, :SDAY, :SCODE, :SWK, :KG, :K, :H, "
                        ":B, :KN, :TC, :TU, :TD, :NUK, :ZEI, :RIT, :RKG, :RK, :RH, :RB, :RKN, :RTC, :RTU, :RTD, "
                        ":RNUK, :RZEI, :RRIT, :KINGAKU, :ZEIGAKU, :TEKTEXT, CURRENT_TIMESTAMP, :OP)");
        // Numbers the entries within a day, whatever their facility: the third entry of a date
        // gets SDAYNUM 3. Both lines of the entry share that number.
        std::map<int, int> dayNumbers;
        auto started = Clock::now();
        c.forEachEntry([&](const Entry& e) {
            ++count;
            const Account* d = byUser.at(e.debit.userCode);
            const Account* r = byUser.at(e.credit.userCode);
            int sday = ++dayNumbers[e.date.serial()];
            // Writes the debit line (1) and then the credit line (2). Each carries its own side in
            // the plain columns and the opposite side in the R_ columns, so the two rows mirror
            // each other while amount, tax and text are the same.
            for (int tai = 1; tai <= 2; ++tai) {
                const Side& own = tai == 1 ? e.debit : e.credit;
                const Side& other = tai == 1 ? e.credit : e.debit;
                const Account* oa = tai == 1 ? d : r;
                const Account* ra = tai == 1 ? r : d;
                std::int64_t ownNet = tai == 1 ? e.debitNet() : e.creditNet(), ownTax = tai == 1 ? e.debitTax() : e.creditTax();
                std::int64_t othNet = tai == 1 ? e.creditNet() : e.debitNet(), othTax = tai == 1 ? e.creditTax() : e.debitTax();
                // Two consecutive RECs per entry: entry 5 gets 9 for its debit line and 10 for its
                // credit line, both with SWKREC 5.
                q.setInt64("REC", 2 * count - (tai == 1 ? 1 : 0)).setInt64("SWK", count).setInt("TAI", tai);
                q.setDate("HIZUKE", e.date).setInt("MNUM", e.period).setInt("KESSAN", e.kessan).setInt("SDAY", sday);
                q.setString("SCODE", e.facility);
                q.setString("KG", oa->groupM1).setString("K", oa->kcode).setString("H", own.hcode).setString("B", own.bcode);
                q.setString("KN", oa->name).setInt("TC", own.taxCode).setInt("TU", own.taxUh).setInt("TD", own.taxDc);
                q.setCurrency("NUK", yen(ownNet)).setCurrency("ZEI", yen(ownTax)).setInt("RIT", own.taxUh ? e.rate : 0);
                q.setString("RKG", ra->groupM1).setString("RK", ra->kcode).setString("RH", other.hcode);
                q.setString("RB", other.bcode).setString("RKN", ra->name).setInt("RTC", other.taxCode);
                q.setInt("RTU", other.taxUh).setInt("RTD", other.taxDc).setCurrency("RNUK", yen(othNet));
                q.setCurrency("RZEI", yen(othTax)).setInt("RRIT", other.taxUh ? e.rate : 0);
                q.setCurrency("KINGAKU", yen(e.amount)).setCurrency("ZEIGAKU", yen(e.tax));
                q.setString("TEKTEXT", e.text).setInt("OP", opKey);
                q.execute();
            }
            // Committing every 100,000 entries, that is 200,000 lines, keeps the open transaction
            // small. The retaining commit leaves the transaction usable, so the prepared statement
            // goes on working.
            if (count % 100000 == 0) {
                tr.commitRetaining();
                say(o, "  " + std::to_string(count) + " entries written (" +
                           std::to_string(static_cast<int>(secondsSince(started))) + " s)");
            }
        });
        tr.commit();
    } catch (...) {
        // The load's transaction was local to the try block and has already been destroyed here,
        // so it no longer stands in the way of changing the triggers.
        att.executeImmediate("ALTER TRIGGER SIWAKE_AFTER_INSERT ACTIVE");
        att.executeImmediate("ALTER TRIGGER SIWAKE_AFTER_UPDATE ACTIVE");
        throw;
    }
    att.executeImmediate("ALTER TRIGGER SIWAKE_AFTER_INSERT ACTIVE");
    att.executeImmediate("ALTER TRIGGER SIWAKE_AFTER_UPDATE ACTIVE");

    auto repairStart = Clock::now();
    db::Transaction tr(att);
    tr.start();
    // The journal writer numbers on after the loaded entries.
    {
        // GEN_ID adds count to the present value of each generator: after 1,000 loaded entries
        // both stand 1,000 higher. Generators lie outside transaction control, so a rollback would
        // not take this back. The call is evaluated while the row is fetched, hence the loop
        // below.
        db::Statement g(tr, "SELECT GEN_ID(SIWAKE_REC_GEN, CAST(:N AS BIGINT)), GEN_ID(SIWAKE00_GEN, CAST(:N AS BIGINT)) "
                            "FROM RDB$DATABASE");
        g.setInt64("N", count);
        g.execute();
        while (g.fetch()) {
        }
    }
    db::Statement rp(tr, "SELECT RPCNT FROM SP_SIWAKE_REPAIR");
    rp.execute();
    // Each row overwrites the value, so the RPCNT of the last row remains and is the one compared
    // below.
    std::int64_t lines = 0;
    while (rp.fetch()) lines = rp.field("RPCNT").asInt64();
    tr.commit();
    // Each entry made two lines, so 1,000 entries must give 2,000. A difference means that the
    // repair did not count some of the loaded lines, and the totals could not be relied on.
    if (lines != 2 * count)
        throw DemoError("SP_SIWAKE_REPAIR totalled " + std::to_string(lines) + " lines of " + std::to_string(2 * count));
    say(o, "  totals rebuilt by SP_SIWAKE_REPAIR in " + std::to_string(static_cast<int>(secondsSince(repairStart))) + " s");
    return count;
}

DataCounts countData(db::Attachment& att, const Company& c) {
    db::Transaction tr(att);
    tr.start();
    DataCounts n;
    // Looking at TAISHAKU = 1 alone counts the debit line of an entry and not its credit line, so
    // the result is entries, not lines.
    db::Statement q(tr,
                    "SELECT (SELECT COUNT(*) FROM SISETUMST WHERE SCODE <> ''), (SELECT COUNT(*) FROM BUMONMST WHERE "
                    "BCODE <> ''), (SELECT COUNT(*) FROM SIWAKE WHERE TAISHAKU = 1 AND DELFLG = 0), (SELECT COUNT(*) "
                    "FROM SIWAKE WHERE TAISHAKU = 1) FROM RDB$DATABASE");
    q.execute();
    if (q.fetch()) {
        // A company that does not use facilities or departments reports 0, even if the master
        // table holds rows.
        n.sitenCnt = c.siten > 0 ? q.field(0).asInt() : 0;
        n.bumonCnt = c.bumon > 0 ? q.field(1).asInt() : 0;
        n.siwake = q.field(2).asInt64();
        n.totalSiwake = q.field(3).asInt64();
    }
    tr.commit();
    return n;
}

// A restricted operator may use a company only through a default facility that it holds a licence
// for: the company's first facility that keeps figures.
void grantOperators(db::Transaction& tr, const Company& c, const Installation& inst) {
    db::Statement def(tr, "INSERT INTO OPDEFSISETU (OPCODE, SCODE) VALUES (:OPCODE, :SCODE)");
    db::Statement lic(tr, "INSERT INTO OPLICENSE (OPCODE, SCODE) VALUES (:OPCODE, :SCODE)");
    // Level 9 is left out, as are operators whose list does not name this company. front()
    // requires the company to have at least one facility that keeps figures.
    for (const Operator& op : inst.operators) {
        if (op.level == 9 || std::find(op.companies.begin(), op.companies.end(), c.rec) == op.companies.end())
            continue;
        const std::string facility = c.figureFacilities().front();
        // Joins group and operator code into one number: group 7 with code 11 gives 70011. Codes
        // must stay below 10000, or they would run into the next group. fillCompany forms its key
        // in the same way.
        const int opKey = GroupId * 10000 + op.code;
        def.setInt("OPCODE", opKey).setString("SCODE", facility);
        def.execute();
        lic.setInt("OPCODE", opKey).setString("SCODE", facility);
        lic.execute();
    }
}

// Master data first, then the journal, then the counts. The entry number and the time are left in
// place for the caller to report.
void fillCompany(CompanyPlace& place, const Installation& inst, const Options& o) {
    auto started = Clock::now();
    const Company& c = place.company;
    // The journal is written in the name of the first operator; with no operators the code part is
    // 0.
    const int opKey = GroupId * 10000 + (inst.operators.empty() ? 0 : inst.operators.front().code);
    db::Attachment att((place.folder / "vqacc.fdb").string(), dbOptions());
    {
        // Committed and closed before the journal starts, because both ways of writing it use
        // transactions of their own and could not see uncommitted accounts.
        db::Transaction tr(att);
        tr.start();
        fillMasters(tr, c);
        grantOperators(tr, c, inst);
        tr.commit();
    }
    if (c.bulkLoad) {
        place.entries = bulkLoadEntries(att, c, opKey, o);
    } else {
        db::Transaction tr(att);
        tr.start();
        place.entries = writeEntries(tr, c, opKey);
        tr.commit();
    }
    DataCounts n = countData(att, c);
    // Closed before the ini file is written, so that the file describes a database nothing here is
    // still working on.
    att.disconnect();
    writeDataIni(place.folder, c, n);
    place.seconds = secondsSince(started);
}

// A plain file of that name is neither, so createInstallation refuses it too.
bool emptyOrMissing(const fs::path& dir) {
    std::error_code ec;
    if (!fs::exists(dir, ec)) return true;
    if (!fs::is_directory(dir, ec)) return false;
    return fs::directory_iterator(dir, ec) == fs::directory_iterator();
}

}  // namespace

// Initialised before main starts and fixed from then on. Static initialisers of other source files
// must not use it, as their order relative to this one is undefined.
const std::string DbPassword = db::localServerPassword(DbUser);

std::vector<Operator> demoOperators(const std::string& adminPassword, const std::string& userPassword) {
    // The administrator's company list can stay empty because grantOperators passes over level 9.
    // The second operator may use only the company with REC 1. Both codes are above 9, as
    // createInstallation demands.
    return {{10, "デモ管理者", 9, adminPassword, {}}, {11, "デモ担当者", 1, userPassword, {1}}};
}

std::vector<Company> demoCompanies() {
    // The first one matters: its build also delivers the system and file-manager databases.
    return {corporationCompany(), soleProprietorCompany(), medicalCompany()};
}

fs::path dataRootEntry(const fs::path& sysDir) {
    // FNV-1a of the data folder: one file per installation.
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : sysDir.string()) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char name[64];
    // Sixteen hex digits between a fixed prefix and .conf, 32 characters in all.
    // removeStaleDataRoots recognises its files by this prefix and extension.
    std::snprintf(name, sizeof name, "rendo-demo-%016llx.conf", static_cast<unsigned long long>(h));
    return fs::path(DataRootsFolder) / name;
}

void removeStaleDataRoots() {
    std::error_code ec;
    // If the folder does not exist, the error code form of the iterator gives an empty range and
    // nothing happens.
    for (const fs::directory_entry& e : fs::directory_iterator(DataRootsFolder, ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("rendo-demo-", 0) != 0 || e.path().extension() != ".conf") continue;
        std::ifstream in(e.path());
        std::string line;
        bool listsAFolder = false, folderGone = false;
        while (std::getline(in, line)) {
            // Only lines with an absolute path count; comments and empty lines are passed over.
            if (line.empty() || line.front() != '/') continue;
            listsAFolder = true;
            std::error_code statError;
            // exists also returns false when the path cannot be examined, but then it sets the
            // error. Such a folder may still be there, so its entry is kept.
            if (!fs::exists(line, statError) && !statError) folderGone = true;
        }
        std::error_code removeError;
        // A file that lists no folder at all stays, since nothing shows that its installation is
        // gone.
        if (listsAFolder && folderGone) fs::remove(e.path(), removeError);
    }
}

namespace {

// Gives the database server's group the right to enter each folder from the data root up to the
// installation folder. It stops at the first failure and returns false; folders already changed
// stay changed.
bool letServerThrough(const Installation& inst) {
    const group* g = ::getgrnam(platform::DatabaseServerGroup);
    if (!g) return false;
    // Every folder from the installation's own down to the data root (its name has two parts).
    for (fs::path p = inst.dataRoot; !p.empty(); p = p.parent_path()) {
        struct stat st {};
        // lstat does not follow links, so a symbolic link in the chain ends the walk instead of
        // having its target changed.
        if (::lstat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
        // A folder of another group gives the server's group nothing that group had.
        mode_t mode = st.st_mode & 07777;
        // A folder of mode 0750 in another group changes group and drops to 0700, and the chmod
        // below makes it 0710. One already in the server's group keeps its 0750, which includes
        // the entry bit.
        if (st.st_gid != g->gr_gid) {
            if (::lchown(p.c_str(), static_cast<uid_t>(-1), g->gr_gid) != 0) return false;
            mode &= ~S_IRWXG;
        }
        if (::chmod(p.c_str(), mode | S_IXGRP) != 0) return false;
        // The installation folder is the last one handled. The second condition ends the loop at
        // the file system root, whose parent is itself.
        if (p == inst.dir || p == p.parent_path()) break;
    }
    return true;
}

}  // namespace

// Failure is not fatal: the result is an empty path, with the reason in why if the caller passed
// one. The entry file is written last, so a new one appears only after the folder has been shared.
// unregisterDataRoot accepts the empty path.
fs::path registerDataRoot(const Installation& inst, std::string* why) {
    const fs::path folder = DataRootsFolder;
    const fs::path file = dataRootEntry(inst.sysDir);
    try {
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec) throw std::system_error(ec, "cannot create " + folder.string());
        ::chmod(folder.c_str(), 0755);
        // Entries of demo installations that were removed since (rm -rf) go now.
        removeStaleDataRoots();
        // The server runs as its own user: it reaches the data folder through its group, and
        // passes through the installation's folders above it (entering, never listing them).
        if (!platform::shareWithDatabaseServer(inst.sysDir, true) || !letServerThrough(inst))
            throw std::runtime_error("cannot share " + inst.sysDir.string() + " with the group " +
                                     platform::DatabaseServerGroup + " of the database server");
        // Meant for others: the database server reads it as its own user.
        platform::writeFileAtomically(file, "# The data folder of the demo installation in " + inst.dir.string() + "\n" +
                                               inst.sysDir.string() + "\n",
                                      0644);
        return file;
    } catch (const std::exception& e) {
        if (why) *why = e.what();
        return {};
    }
}

void unregisterDataRoot(const fs::path& file) {
    std::error_code ec;
    if (!file.empty()) fs::remove(file, ec);
}

void removeInstallation(const fs::path& dir) {
    const fs::path d = fs::absolute(dir).lexically_normal();
    std::error_code ec;
    // Both marker files must be present before anything is deleted, so a mistyped folder is
    // refused and not wiped.
    if (!fs::exists(d / "program" / "AppInfo.ini", ec) || !fs::exists(d / "registry.ini", ec))
        throw DemoError(d.string() + " holds no demo installation");
    // The path has to be put together exactly as createInstallation forms sysDir, or the hash
    // would name a different entry.
    unregisterDataRoot(dataRootEntry(d / "common" / HomeDirName / "data"));
    fs::remove_all(d, ec);
    if (ec) throw DemoError("cannot remove " + d.string() + ": " + ec.message());
}

// The installation's init files: the templates of the web analysis dump, from RENDO_DEMO_INIT_DIR
// when set (a builder that cannot read the source tree), else the source tree's.
static void copyInitFiles(const fs::path& target) {
    // The environment comes first, where an empty variable counts as unset, then the folder
    // compiled in. With neither, nothing is copied and the build goes on; with a folder that lacks
    // a template, copy_file throws and the build fails.
    fs::path from;
    if (const char* env = std::getenv("RENDO_DEMO_INIT_DIR"); env && *env) from = env;
#ifdef RENDO_DEMO_INIT_DIR
    if (from.empty()) from = RENDO_DEMO_INIT_DIR;
#endif
    if (from.empty()) return;
    for (const char* name : {"tesmirun_empty_data.sql", "tesmirun_empty_index.sql"})
        fs::copy_file(from / name, target / name, fs::copy_options::overwrite_existing);
}

fs::path defaultSchemaDir() {
    // Same order as for the init files. The last resort is relative, so it depends on the folder
    // the program is started in.
    if (const char* env = std::getenv("RENDO_SCHEMA_DIR"); env && *env) return env;
#ifdef RENDO_DEMO_SCHEMA_DIR
    return RENDO_DEMO_SCHEMA_DIR;
#else
    return "schema";
#endif
}

// The checks come before the first change on disk, so a refused request leaves nothing behind.
// From the try block on, a failure removes what was made. Registering the data root is a separate
// step for the caller.
Installation createInstallation(const Options& o) {
    auto started = Clock::now();
    if (o.dir.empty()) throw DemoError("no folder given");
    for (const Operator& op : o.operators) {
        if (op.code <= 9) throw DemoError("operator codes must be above 9");
        if (op.password.empty() || op.password.size() > 16)
            throw DemoError("operator passwords need 1 to 16 characters");
    }
    // Made absolute because the path is stored in the settings file and the company list, and
    // programs that read them may run in another folder.
    const fs::path dir = fs::absolute(o.dir).lexically_normal();
    if (!emptyOrMissing(dir))
        throw DemoError(dir.string() + " is not empty: an existing installation is never overwritten");
    const fs::path schema = o.schemaDir.empty() ? defaultSchemaDir() : o.schemaDir;
    const fs::path buildScript = schema / "build-databases";
    // Tests for permission to execute, so a script that exists without it is refused here and not
    // only when it is started.
    if (access(buildScript.c_str(), X_OK) != 0) throw DemoError(buildScript.string() + " not found");

    Installation inst;
    inst.dir = dir;
    inst.programDir = dir / "program";
    inst.commonDir = dir / "common";
    inst.documentsDir = dir / "documents";
    inst.registryFile = dir / "registry.ini";
    inst.dataRoot = inst.commonDir / HomeDirName;
    inst.sysDir = inst.dataRoot / "data";
    inst.settingsFile = inst.dataRoot / (std::string(AppShortName) + ".ini");
    inst.serverTempDir = inst.sysDir / ServerTempDirName;
    inst.operators = o.operators;

    std::vector<Company> companies = o.companies.empty() ? demoCompanies() : o.companies;
    if (o.large) companies.push_back(largeCompany(o.largeAccounts, 10, o.largeEntries));
    // The companies are moved out of the local vector, which must not be read after this;
    // inst.companies holds them from now on.
    for (Company& c : companies) inst.companies.push_back({std::move(c), {}, 0, 0});
    // Company 3 lives in data/0003. Two companies with the same REC would share a folder, so the
    // numbers must be unique.
    for (CompanyPlace& p : inst.companies) p.folder = inst.sysDir / four(p.company.rec);

    // Must be asked before the folders are made, because the clean-up below needs to know whether
    // the top folder belonged to the caller.
    const bool existed = fs::exists(dir);
    std::error_code ec;
    try {
        // The installation's folders hold company data: their owner's alone whatever the umask
        // (registerDataRoot shares the data folder with the database server's group, where it may).
        platform::makeDataFolder(dir);
        for (const fs::path& p : {inst.programDir, dir / "print", dir / "help", dir / "sql", dir / "init",
                                  inst.documentsDir / HomeDirName, inst.dataRoot / "ini", inst.dataRoot / "log",
                                  inst.dataRoot / "temp", inst.sysDir})
            platform::makeDataFolder(p);
        // Client/server saves and restores pass the company's backup through it.
        platform::makeDataFolder(inst.serverTempDir);
        copyInitFiles(dir / "init");
        writeAppInfo(inst.programDir);
        writeRegistry(inst.registryFile);
        writeSettingsFile(inst.settingsFile, inst.sysDir);

        // The databases: the system and file-manager databases come with the first company's
        // build and move up into the system folder; the other companies are built alongside.
        say(o, "creating the databases");
        const fs::path work = inst.dataRoot / "temp";
        std::vector<Child> children;
        // The loop only starts the scripts, and they run side by side; nothing may touch their
        // databases before waitAll returns.
        for (std::size_t i = 0; i < inst.companies.size(); ++i) {
            const CompanyPlace& p = inst.companies[i];
            std::vector<std::string> args{buildScript.string(), "--kind", p.company.buildKind, "--kishu",
                                          p.company.kishu.toString()};
            // args.back() is the date at this point, so this has to run before further arguments
            // are added. 2024/04/01 becomes 2024-04-01.
            for (char& ch : args.back())
                if (ch == '/') ch = '-';
            // Exactly one build may create the shared databases. The others build only their
            // company's, or they would make the same files again.
            if (i == 0) {
                args.push_back("--sysdir");
                args.push_back(inst.sysDir.string());
            } else {
                args.push_back("--company-only");
            }
            args.push_back(p.folder.string());
            children.push_back(spawnChild(args, work / ("build-" + four(p.company.rec) + ".log"),
                                          "building the databases of " + p.folder.string()));
        }
        waitAll(children);
        const fs::path first = inst.companies.front().folder;
        // Possible only once the first build has finished, and needed before fillSystem, which
        // opens the system database at its new place.
        fs::rename(first / "vqaccdef.fdb", inst.systemDatabase());
        fs::rename(first / "vqfileman.fdb", inst.sysDir / "vqfileman.fdb");
        // The logs are of use only on failure, and then waitAll has already copied the text into
        // its exception.
        for (const Child& c : children) fs::remove(c.output, ec);

        say(o, "writing the system database");
        fillSystem(inst, inst.companies);
        // One company after another, by reference, so that the entry count and the time reach the
        // returned installation.
        for (CompanyPlace& p : inst.companies) {
            say(o, "writing " + p.company.name + " (" + p.folder.string() + ")");
            fillCompany(p, inst, o);
            char took[32];
            std::snprintf(took, sizeof took, "%.1f", p.seconds);
            say(o, "  " + std::to_string(p.entries) + " journal entries in " + took + " s");
        }
    } catch (const std::exception& e) {
        // Leave nothing half built: DIR was empty or missing before.
        if (existed) {
            for (const auto& entry : fs::directory_iterator(dir, ec)) fs::remove_all(entry.path(), ec);
        } else {
            fs::remove_all(dir, ec);
        }
        // A DemoError is passed on unchanged. Other standard exceptions, such as those of the
        // database or the file system, are wrapped so that callers need to catch one type only.
        if (dynamic_cast<const DemoError*>(&e)) throw;
        throw DemoError(e.what());
    }
    inst.seconds = secondsSince(started);
    return inst;
}

namespace {
// Inside single quotes a shell treats every character literally except the quote itself. For that
// one the string is closed, an escaped quote is added and the string is opened again: it's becomes
// 'it'\''s'.
std::string shellQuote(const std::string& s) {
    std::string r = "'";
    for (char ch : s) {
        if (ch == '\'') r += "'\\''";
        else r += ch;
    }
    return r + "'";
}
}  // namespace

// Lines for a shell to evaluate, which point the programs at this installation. The settings file
// needs no line of its own, as it lies below the common data folder.
std::vector<std::string> environmentLines(const Installation& inst) {
    return {
        "export RENDO_PROGRAM_DIR=" + shellQuote(inst.programDir.string()),
        "export RENDO_COMMON_DATA_DIR=" + shellQuote(inst.commonDir.string()),
        "export RENDO_DOCUMENTS_DIR=" + shellQuote(inst.documentsDir.string()),
        "export RENDO_REGISTRY_FILE=" + shellQuote(inst.registryFile.string()),
    };
}

}  // namespace demo
