// System-database update step 0.3.2: the system operator (group 10000, operator 1) of the
// electronic books.
//
// The operator gets a random password instead of a fixed initial digit. It is set after the
// script with a bound parameter, so that it never stands in a script or in isql's log, and it is
// written once to the initial-password file of the log folder (owner only), from where the
// installer shows it and removes it.
#include "core/accrecord.h"
#include "db/statement.h"
#include "dbupdate/systemstep.h"
#include "dbupdate/updatescript.h"
#include "dbupdate/updatesteps.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <sys/random.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace w7SystemDbUpdate032 {

void Describe(TDbUpdateListRec& r) {
    r.Major = 0;
    r.Minor1 = 3;
    r.Minor2 = 2;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 0;
    r.Title = "電子帳簿用ユーザーの追加";
    r.Description = "電子帳簿用ユーザーを追加します。";
}

namespace {

// Twelve characters of an alphabet without look-alikes (no 0/O, 1/l/I).
std::string randomPassword() {
    static constexpr char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    constexpr unsigned kSize = sizeof kAlphabet - 1;
    std::string pw;
    while (pw.size() < 12) {
        unsigned char b[32];
        ssize_t n = ::getrandom(b, sizeof b, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "getrandom");
        }
        for (ssize_t i = 0; i < n && pw.size() < 12; ++i)
            if (b[i] < 256 / kSize * kSize) pw += kAlphabet[b[i] % kSize];  // no modulo bias
    }
    return pw;
}

// Written under a temporary name with mode 0600 and renamed, so that no other user ever reads it.
void writePasswordFile(const std::string& password) {
    const fs::path file = dbupdate::InitialPasswordFile();
    fs::create_directories(file.parent_path());
    fs::path tmp = file;
    tmp += ".tmp";
    fs::remove(tmp);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "open " + tmp.string());
    const std::string content = "GROUPID=10000\nOPCODE=1\nOPNAME=システムユーザー\nPASWORD=" + password + "\n";
    const bool ok = ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    const bool closed = ::close(fd) == 0;
    if (!ok || !closed) {
        fs::remove(tmp);
        throw std::runtime_error("cannot write " + tmp.string());
    }
    fs::rename(tmp, file);
}

}  // namespace

int UpdateProc() {
    const int r = dbupdate::RunInlineStep(
        0, {0, 3, 2}, false,
        {"INSERT INTO OPERATOR(GROUPID,OPCODE,OPNAME,JOBLEVEL,PASWORD,DATAPAS,JIMUSHO,OKINIIRI,KANSA)\r\n"
         "VALUES(10000,1,'システムユーザー',9,'','',0,0,0);",
         "COMMIT;"});
    if (r != kStepOk) return r;
    return dbupdate::RunSystemPostWork([](db::Statement& sql) {
        const std::string password = randomPassword();
        sql.setSql("UPDATE OPERATOR SET PASWORD=:PASWORD WHERE GROUPID=10000 AND OPCODE=1");
        sql.setString("PASWORD", password);
        sql.execute();
        writePasswordFile(password);
    });
}

}  // namespace w7SystemDbUpdate032
