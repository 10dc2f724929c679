/*
 * Loads code-system files into USERCODE rows and repairs the kinds of rows already stored.
 * ImportFile reads and splits the file, collects its lines by blob in a TCodeTaikeiRec2, checks
 * the product kind and only then hands the record to UpDateRecored, which writes the row in one
 * statement. Creating a TCodeTaikeiIO already touches the database, since the constructor runs
 * KubunSyufuku, so DM and its transaction must be ready by then. Text is CP932 in files and blobs
 * and is converted at those borders.
 */
#include "core/codetaikeiio.h"

#include "core/accrecord.h"
#include "core/appinfo.h"
#include "core/datamodule.h"
#include "core/dberror.h"
#include "core/messages.h"
#include "core/mojibunkatu.h"
#include "db/error.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "platform/text.h"

#include <cerrno>
#include <charconv>
#include <fstream>
#include <sstream>
#include <system_error>

namespace {

int toIntOr0(const std::string& s) {
    int v = 0;
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, v);
    // The whole text must be a number: "12" gives 12, while "12x", " 12" and an empty text give 0.
    // Callers use 0 as "no valid kind or type".
    return ec == std::errc() && p == end ? v : 0;
}

std::string readWholeFile(const std::filesystem::path& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    // A failed open need not set errno, so ENOENT stands in to keep the exception from carrying
    // code 0.
    if (!in) throw std::system_error(errno ? errno : ENOENT, std::generic_category(), fileName.string());
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) throw std::system_error(EIO, std::generic_category(), fileName.string());
    return ss.str();
}

// Lines at CR LF, LF or CR; a break at the very end starts no line.
std::vector<std::string> splitLines(const std::string& s) {
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(std::move(line));
            line.clear();
            // Skips the LF of a CR LF pair, which would otherwise add an empty line after each
            // line.
            if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

// Rebuilds the stored form from decoded lines. Each line gets its CR LF, including the last,
// whatever line ends the file had; no lines give an empty blob.
std::string blobText(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += text::toCp932(l) + "\r\n";
    return out;
}

void reportFailure(const char* source, const char* message, const std::exception& e) {
    // Database errors go through HandleDbError with the source name; for other exceptions the
    // what() text becomes the detail of the message.
    if (auto* dbe = dynamic_cast<const db::Error*>(&e))
        HandleDbError(*dbe, source, message);
    else
        ShowDetailMsg(message, e.what(), ui::MsgKind::Error);
}

}  // namespace

TCodeTaikeiIO::TCodeTaikeiIO() { KubunSyufuku(); }

int TCodeTaikeiIO::BlobOfKind(int kind) {
    if (kind >= 1 && kind <= 8) return kind;
    if (kind == 21 || kind == 22) return 2;
    if (kind >= 31 && kind <= 34) return 3;
    if (kind == 71) return 7;
    return 0;
}

bool TCodeTaikeiIO::ImportFile(const std::filesystem::path& fileName, std::int32_t recNo) {
    TCodeTaikeiRec2 rec;
    rec.RecNo = recNo;
    TMojiBunkatu splitter;
    splitter.Delimiter = ',';
    // Splitting works on the raw bytes before decoding. This cannot cut a character, because the
    // second byte of a CP932 pair is never CR or LF.
    for (const std::string& raw : splitLines(readWholeFile(fileName))) {
        const std::string line = text::fromCp932(raw);
        splitter.Execute(line);
        const int kind = toIntOr0(splitter.GetItem(0));
        const int blob = BlobOfKind(kind);
        if (blob == 0) continue;
        if (kind == 1) {
            rec.Name = splitter.GetItem(1);
            rec.DataType = toIntOr0(splitter.GetItem(2));
            rec.CodeType = toIntOr0(splitter.GetItem(3));
            // A shorter header leaves SeihinKubun as it is, normally the "-" of the record's
            // default, and the check below then judges that value.
            if (splitter.Count >= 6) rec.SeihinKubun = splitter.GetItem(5);
        }
        // The decoded line is kept whole, kind included, so a stored blob can be split again the
        // same way, as KubunSyufuku does with INIDAT1. Blobs count from 1, the array from 0.
        rec.IniDat[static_cast<std::size_t>(blob - 1)].push_back(line);
    }
    std::string message;
    // The check waits until all lines are read, since the header may stand anywhere in the file. A
    // refused file has changed nothing in the database.
    if (!CheckSeihinKubun(rec.SeihinKubun, message)) {
        ui::showInformation(message);
        return false;
    }
    return UpDateRecored(rec);
}

bool TCodeTaikeiIO::UpDateRecored(const TCodeTaikeiRec2& rec) {
    // Also catches a file without a header line, whose record still has an empty name and zero
    // types. No message is shown here.
    if (rec.Name.empty() || rec.DataType == 0 || rec.CodeType == 0) return false;
    const char* message = "コード体系の更新に失敗しました。";
    db::TransactionGuard guard(DM->IBTransactionDEF);
    try {
        db::Statement s(DM->IBTransactionDEF,
                        "UPDATE USERCODE SET NAME=:NAME,DATATYPE=:DATATYPE,CODETYPE=:CODETYPE,"
                        "\nINIDAT1=:INIDAT1,INIDAT2=:INIDAT2,INIDAT3=:INIDAT3,INIDAT4=:INIDAT4,INIDAT5=:INIDAT5,"
                        "INIDAT6=:INIDAT6,INIDAT7=:INIDAT7,INIDAT8=:INIDAT8"
                        "\nWHERE RECNO=:RECNO");
        s.setString("NAME", rec.Name);
        s.setInt("DATATYPE", rec.DataType);
        s.setInt("CODETYPE", rec.CodeType);
        // All eight blobs are written each time, so a kind absent from the file empties its blob
        // instead of leaving lines of the previous code system.
        for (int n = 1; n <= 8; ++n)
            s.setBytes("INIDAT" + std::to_string(n), blobText(rec.IniDat[static_cast<std::size_t>(n - 1)]));
        s.setInt("RECNO", rec.RecNo);
        s.execute();
        if (s.rowsAffected() == 0) {
            // No such slot: nothing was stored, which the installer must not take for success.
            guard.rollback();
            ShowDetailMsg(message, "RECNO=" + std::to_string(rec.RecNo), ui::MsgKind::Error);
            return false;
        }
        guard.commit();
        return true;
    } catch (const std::exception& e) {
        guard.rollback();
        reportFailure("TCodeTaikeiIO.UpDateRecored", message, e);
        return false;
    }
}

void TCodeTaikeiIO::KubunSyufuku() {
    db::TransactionGuard guard(DM->IBTransactionDEF);
    try {
        struct Row {
            std::int32_t recNo;
            std::string header;
        };
        std::vector<Row> rows;
        {
            db::Statement q(DM->IBTransactionDEF, "SELECT RECNO,INIDAT1 FROM USERCODE\nWHERE DATATYPE=1 AND CODETYPE=1");
            q.execute();
            while (q.fetch()) rows.push_back({q.field("RECNO").asInt(), text::fromCp932Lossy(q.field("INIDAT1").asBytes())});
        }
        db::Statement u(DM->IBTransactionDEF, "UPDATE USERCODE SET DATATYPE=:DATATYPE,CODETYPE=:CODETYPE\nWHERE RECNO=:RECNO");
        TMojiBunkatu splitter;
        splitter.Delimiter = ',';
        for (const Row& row : rows) {
            // Line ends separate items as blanks do, so items 0 to 3 come from the header line.
            splitter.Execute(row.header);
            const int dataType = toIntOr0(splitter.GetItem(2));
            const int codeType = toIntOr0(splitter.GetItem(3));
            // The header confirms data type 1, so the row is right as stored. An updated row gets
            // another data type and no longer matches the SELECT on later runs.
            if (dataType == 1) continue;
            u.setInt("DATATYPE", dataType);
            u.setInt("CODETYPE", codeType);
            u.setInt("RECNO", row.recNo);
            u.execute();
        }
        // One commit covers all the rows; an exception at any row takes the way below to the
        // rollback.
        guard.commit();
    } catch (const std::exception& e) {
        guard.rollback();
        reportFailure("TCodeTaikeiIO.KubunSyufuku", "コード体系の区分修復に失敗しました。", e);
    }
}

bool TCodeTaikeiIO::CheckSeihinKubun(const std::string& kind, std::string& message) {
    // The two parts are joined without a separator, and the kind must equal the joined text
    // exactly, including case.
    const std::string own = AppInfo.Application.OEM + AppInfo.Application.VerTest;
    bool ok = false;
    switch (OemType) {
    // Edition 0 alone also accepts an empty kind; editions 1 and 2 insist on their own.
    case 0: ok = kind.empty() || kind == own; break;
    case 1:
    case 2: ok = kind == own; break;
    default: message.clear(); return false;
    }
    if (!ok)
        message = "このプログラムでは、該当のデータ（製品区分）を処理することが出来ません。" + AppInfo.Zaimu.AppTitle +
                  "以外で作成されたデータの可能性があります。";
    return ok;
}
