/*
 * Reads and writes typed settings in three tables of the company database, all through the data
 * module's IBTransactionDAT. Plain settings are stored as text and converted by RegTextToValue and
 * RegValueToText, while pictures and memos are stored as bytes. Reading a plain setting can also
 * write, because a missing row is inserted with the caller's default. Work passed to
 * lockretry::run may run more than once, so it must give the same result when repeated. The yes/no
 * questions at the end build on GetMsdHoukokuValue and share its effect on the transaction.
 */
#include "core/settingstables.h"

#include "core/datamodule.h"
#include "core/lockretry.h"
#include "platform/date.h"
#include "platform/folders.h"
#include "platform/text.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

// Turns a call made before the data module exists into an exception instead of a null dereference.
TDM& dm() {
    if (!DM) throw std::logic_error("the data module does not exist");
    return *DM;
}

// The match is exact: "jpg" in lower case is not a picture type, so funcPutAccRegBlob would store
// NULL for it.
bool isPictureType(const std::string& t) { return t == "画像" || t == "BMP" || t == "JPG"; }

// CR, LF and CR LF each end one line, and a break at the very end adds no empty line. "a\r\n\nb"
// gives "a", "" and "b"; "a\n" gives just "a".
std::vector<std::string> splitLines(std::string_view s) {
    std::vector<std::string> lines;
    std::string cur;
    bool pending = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(cur);
            cur.clear();
            pending = false;
            if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
        } else {
            cur += c;
            pending = true;
        }
    }
    if (pending) lines.push_back(cur);
    return lines;
}

// Applying this twice changes nothing more, so the memo can pass through it both when stored and
// when read. "a\nb" becomes "a\r\nb\r\n", and an empty text stays empty.
std::string asCrLfLines(std::string_view text) {
    std::string out;
    for (const auto& l : splitLines(text)) out += l + "\r\n";
    return out;
}

std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A code of 0 would read as success, so ENOENT stands in when the stream left errno unset.
    if (!in) throw std::system_error(errno ? errno : ENOENT, std::generic_category(), "cannot read " + path);
    std::ostringstream ss;
    // An empty file inserts nothing and sets the fail bit on ss, not on in, so it gives an empty
    // string and no error.
    ss << in.rdbuf();
    if (in.bad()) throw std::system_error(EIO, std::generic_category(), "cannot read " + path);
    return ss.str();
}

// A new private file in the private temporary folder; returns its path.
std::string writePrivateTempFile(const std::string& extension, std::string_view bytes) {
    const Date now = Date::now();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d", now.year(), now.month(), now.day(), now.hour(),
                  now.minute(), now.second());
    std::string name = (platform::tempDir() / ("accreg-" + std::string(stamp) + "-XXXXXX" + extension)).string();
    // The suffix length tells mkstemps that the six X stand before the extension, for ".jpg" 4
    // characters from the end. It overwrites them in place, so name holds the real path
    // afterwards.
    int fd = ::mkstemps(name.data(), static_cast<int>(extension.size()));  // mode 0600
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot create a file in the temporary folder");
    std::size_t done = 0;
    // One write may take only part of the bytes. The loop goes on from done, and a call
    // interrupted by a signal is repeated.
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // The error is kept first because close and unlink can overwrite errno.
            int err = errno;
            ::close(fd);
            ::unlink(name.c_str());
            throw std::system_error(err, std::generic_category(), "cannot write " + name);
        }
        done += static_cast<std::size_t>(n);
    }
    // A write error may show up only at close, so this too removes the file, and no path to an
    // incomplete picture is returned.
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(name.c_str());
        throw std::system_error(err, std::generic_category(), "cannot write " + name);
    }
    return name;
}

}  // namespace

void funcGetAccReg(const std::string& group, const std::string& code, const std::string& typeName, TRegValue& value,
                   const std::string& defaultText) {
    db::Transaction& tr = dm().IBTransactionDAT;
    std::string text;
    // Two clerks opening a company for the first time insert the same default row: the one that
    // comes second reads the other's row (the work runs again) instead of failing on the key.
    lockretry::run(tr, [&] {
        db::Statement q(tr, "SELECT ATYPE,ATEXT FROM ACCREG WHERE AGROUP=:AGROUP AND ACODE=:ACODE ");
        q.setString("AGROUP", group).setString("ACODE", code);
        q.execute();
        if (q.fetch()) {
            text = q.field("ATEXT").asString();
            q.close();
        } else {
            q.close();
            // Both branches set text, so a second run that finds the other clerk's row replaces
            // the default left here by the first.
            text = defaultText;
            db::Statement ins(tr, "INSERT INTO ACCREG(AGROUP,ACODE,ATYPE,ATEXT) VALUES(:AGROUP,:ACODE,:ATYPE,:ATEXT)");
            ins.setString("AGROUP", group).setString("ACODE", code).setString("ATYPE", typeName).setString("ATEXT", text);
            ins.execute();
        }
    });
    // The caller's typeName decides the conversion, not the ATYPE in the row. It runs outside the
    // retried work, so a failing conversion does not repeat the database work.
    value = RegTextToValue(text, typeName, TRegTable::AccReg);
}

void funcPutAccReg(const std::string& group, const std::string& code, const std::string& typeName,
                   const TRegValue& value) {
    db::Transaction& tr = dm().IBTransactionDAT;
    // A value without a text form is stored as an empty text, not as NULL.
    const std::string text = RegValueToText(value, typeName, TRegTable::AccReg).value_or(std::string());
    // A row another clerk inserted after the count is updated when the work runs again.
    lockretry::run(tr, [&] {
        db::Statement count(tr, "SELECT COUNT(AGROUP) AS RECCNT FROM ACCREG\nWHERE (AGROUP=:AGROUP) AND (ACODE=:ACODE)");
        count.setString("AGROUP", group).setString("ACODE", code);
        count.execute();
        const bool exists = count.fetch() && count.field("RECCNT").asInt() != 0;
        count.close();
        db::Statement put(tr, exists ? "UPDATE ACCREG SET ATEXT=:ATEXT\nWHERE AGROUP=:AGROUP AND ACODE=:ACODE"
                                     : "INSERT INTO ACCREG(AGROUP,ACODE,ATYPE,ATEXT)\nVALUES(:AGROUP,:ACODE,:ATYPE,:ATEXT)");
        put.setString("AGROUP", group).setString("ACODE", code);
        // The UPDATE has no ATYPE parameter, so it is bound for the insert alone.
        if (!exists) put.setString("ATYPE", typeName);
        put.setString("ATEXT", text);
        put.execute();
    });
}

// Deleting amounts to a reset: the next funcGetAccReg for this key creates the row again with its
// own default. A missing row is no error here.
void funcDelAccReg(const std::string& group, const std::string& code) {
    db::Transaction& tr = dm().IBTransactionDAT;
    db::TransactionGuard guard(tr);
    db::Statement del(tr, "DELETE FROM ACCREG\nWHERE (AGROUP=:AGROUP) AND (ACODE=:ACODE)");
    del.setString("AGROUP", group).setString("ACODE", code);
    del.execute();
    guard.commit();
}

void funcGetAccRegBlob(const std::string& group, const std::string& key, const std::string& /*typeName*/,
                       TRegValue& value) {
    db::Transaction& tr = dm().IBTransactionDAT;
    db::TransactionGuard guard(tr);
    db::Statement q(tr, "SELECT FGROUP,FKEY,FTYPE,FVALUE FROM ACCREG_BLOB_BINARY\nWHERE FGROUP=:FGROUP AND FKEY=:FKEY");
    q.setString("FGROUP", group).setString("FKEY", key);
    q.execute();
    if (q.fetch()) {
        // The stored type decides what the object is.
        const std::string storedType = q.field("FTYPE").asStringTrimmed();
        // Type and bytes are taken out of the row before the statement is closed; the file is
        // written afterwards.
        const std::string bytes = q.field("FVALUE").asBytes();
        q.close();
        if (isPictureType(storedType)) {
            value = TRegValue(writePrivateTempFile(storedType == "JPG" ? ".jpg" : ".bmp", bytes));
        } else if (storedType == "メモ") {
            // The memo is stored in code page 932. funcPutAccRegBlob converts the other way, so
            // the two must stay a pair.
            value = TRegValue(asCrLfLines(text::fromCp932(bytes)));
        }
    }
    guard.commit();
}

void funcPutAccRegBlob(const std::string& group, const std::string& key, const std::string& typeName,
                       const std::string& value) {
    // The object is prepared before the database is touched: a file that cannot be read changes nothing.
    std::optional<std::string> object;
    if (isPictureType(typeName)) object = readWholeFile(value);
    else if (typeName == "メモ") object = text::toCp932(asCrLfLines(value));

    db::Transaction& tr = dm().IBTransactionDAT;
    lockretry::run(tr, [&] {
        db::Statement count(
            tr, "SELECT COUNT(FGROUP) AS RECCNT FROM ACCREG_BLOB_BINARY\nWHERE (FGROUP=:FGROUP) AND (FKEY=:FKEY)");
        count.setString("FGROUP", group).setString("FKEY", key);
        count.execute();
        const bool exists = count.fetch() && count.field("RECCNT").asInt() != 0;
        count.close();
        db::Statement put(tr, exists ? "UPDATE ACCREG_BLOB_BINARY SET FTYPE=:FTYPE,FVALUE=:FVALUE\nWHERE FGROUP=:FGROUP AND FKEY=:FKEY"
                                     : "INSERT INTO ACCREG_BLOB_BINARY(FGROUP,FKEY,FTYPE,FVALUE)\nVALUES(:FGROUP,:FKEY,:FTYPE,:FVALUE)");
        // Unlike funcPutAccReg, an update also replaces the type. The reader goes by the stored
        // type, so a picture saved over a memo would otherwise be read as text.
        put.setString("FGROUP", group).setString("FKEY", key).setString("FTYPE", typeName);
        // An empty picture file or memo is still an object, of 0 bytes; only other type names
        // leave it unset.
        if (object) put.setBytes("FVALUE", *object);
        else put.setNull("FVALUE");
        put.execute();
    });
}

void GetMsdHoukokuValue(const std::string& group, const std::string& code, const std::string& typeName,
                        TRegValue& value, const std::string& defaultText) {
    db::Transaction& tr = dm().IBTransactionDAT;
    std::string text;
    try {
        // A default row another clerk inserted meanwhile is read when the work runs again.
        lockretry::run(tr, [&] {
            db::Statement q(tr, "SELECT MDTEXT1 FROM MSD_HOUKOKU WHERE MDGROUP=:MDGROUP AND MDCODE=:MDCODE ");
            q.setString("MDGROUP", group).setString("MDCODE", code);
            q.execute();
            if (q.fetch()) {
                text = q.field("MDTEXT1").asString();
                q.close();
            } else {
                q.close();
                text = defaultText;
                db::Statement ins(tr, "INSERT INTO MSD_HOUKOKU(MDGROUP,MDCODE,MDTYPE,MDTEXT1) VALUES(:MDGROUP,:MDCODE,:MDTYPE,:MDTEXT1)");
                ins.setString("MDGROUP", group).setString("MDCODE", code).setString("MDTYPE", typeName).setString("MDTEXT1", text);
                ins.execute();
            }
        });
        // This reader ends the company transaction whoever started it.
        if (tr.isActive()) tr.commit();
    } catch (...) {
        // This undoes the whole transaction, including changes the caller made in it before the
        // call. The original error is then passed on.
        if (tr.isActive()) tr.rollback();
        throw;
    }
    // The transaction has ended by now, so a default row stays inserted even if this conversion
    // fails.
    value = RegTextToValue(text, typeName, TRegTable::MsdHoukoku);
}

namespace {

// Since this goes through GetMsdHoukokuValue, even a simple question may insert a row and ends an
// open transaction.
std::string msdText(const char* code, const char* defaultText) {
    TRegValue v;
    GetMsdHoukokuValue("法人概要", code, "文字", v, defaultText);
    return v.asString();
}

}  // namespace

// Makes one to three reads and stops at the first match. With no rows yet, both codes are created
// empty and the answer is false. Each read commits the company transaction, so asking in the
// middle of a larger unit of work would commit that work early.
bool IsZaidanTokuteiHoujin() {
    if (msdText("財団社団", "") == "財団") return true;
    if (msdText("医療法人", "") == "社会") return true;
    return msdText("医療法人", "") == "特定";
}

// A missing row is created as "無" and so answers false.
bool IsKikinAri() { return msdText("基金", "無") == "有"; }
