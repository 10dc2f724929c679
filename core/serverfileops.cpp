// File operations of the data module: on the own file system in stand-alone mode, through the
// system database's server procedures FILEOPERATION and DIRECTORYTEST in the server modes.
#include "core/accrecord.h"
#include "core/datamodule.h"
#include "core/dberror.h"
#include "core/shellfileops.h"
#include "core/sysfolders.h"
#include "platform/text.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Mode 0 is handled by the methods themselves. Any number other than 0, 1 and 2 makes them return
// false without touching a disk or a database.
bool serverMode(int mode) { return mode == 1 || mode == 2; }

}  // namespace

bool TDM::DExist(const std::string& path, int mode) {
    if (mode == 0) {
        std::error_code ec;
        // The error_code overload turns a path that cannot be examined into false instead of an
        // exception.
        return !path.empty() && fs::is_directory(path, ec);
    }
    return serverMode(mode) && ServerFileOperation("DExist", path, "");
}

bool TDM::MkDir(const std::string& path, int mode) {
    if (mode == 0) return ForceFolder(path);
    return serverMode(mode) && ServerFileOperation("MkDir", path, "");
}

bool TDM::RmDir(const std::string& path, int mode, bool toRecycleBin) {
    if (mode == 0) return ShFileOpDelete(path, FO_DELETE, toRecycleBin, true);
    // toRecycleBin counts only in mode 0; the server procedure receives just the mode word and the
    // path.
    return serverMode(mode) && ServerFileOperation("RmDir", path, "");
}

bool TDM::FExist(const std::string& path, int mode) {
    if (mode == 0) {
        std::error_code ec;
        return !path.empty() && fs::is_regular_file(path, ec);
    }
    return serverMode(mode) && ServerFileOperation("FExist", path, "");
}

bool TDM::FDel(const std::string& path, int mode, bool toRecycleBin) {
    if (mode == 0) return ShFileOpDelete(path, FO_DELETE, toRecycleBin, true);
    return serverMode(mode) && ServerFileOperation("FDel", path, "");
}

// In mode 0, why is set only when the rename, the copy or the removal fails. An empty name or a
// source that is not a regular file returns false and leaves it unchanged, and the server modes do
// not use it.
bool TDM::FMove(const std::string& source, const std::string& target, int mode, std::error_code* why) {
    if (mode == 0) {
        std::error_code ec;
        if (source.empty() || target.empty() || !fs::is_regular_file(source, ec)) return false;
        fs::rename(source, target, ec);
        // Another file system (a save onto another disk): the source goes once its copy is whole.
        if (ec == std::errc::cross_device_link && FileCopy(source, target, ec)) fs::remove(source, ec);
        // After a copy to another file system ec holds the result of FileCopy or, if that
        // succeeded, of removing the source. A source that cannot be removed therefore gives false
        // although the target is complete.
        if (ec && why) *why = ec;
        return !ec;
    }
    if (!serverMode(mode)) return false;
    // The source goes only after its copy is in place.
    if (!ServerFileOperation("FCopy", source, target)) return false;
    // The copy is not taken back if this fails, so false can leave the file in both places.
    return ServerFileOperation("FDel", source, "");
}

bool TDM::FCopy(const std::string& source, const std::string& target, int mode) {
    if (mode == 0) return ShFileOpCopy(source, target, FO_COPY);
    return serverMode(mode) && ServerFileOperation("FCopy", source, target);
}

bool TDM::ServerFileOperation(const std::string& mode, const std::string& path1, const std::string& path2) {
    // A missing answer becomes false here, so a false from DExist or FExist does not prove that
    // the item is absent. ServerFileQuery keeps the two cases apart.
    return ServerFileQuery(mode, path1, path2).value_or(false);
}

// The result has three states: true and false are the procedure's answer, nullopt means that none
// was obtained. The mode is compared in upper case, so "DExist" is sent as "DEXIST" and goes to
// DIRECTORYTEST, while "FCopy" goes to FILEOPERATION, the one that takes a second path.
std::optional<bool> TDM::ServerFileQuery(const std::string& mode, const std::string& path1, const std::string& path2) {
    const std::string m = text::asciiUpper(mode);
    const bool fileMode = m == "FEXIST" || m == "FCOPY" || m == "FDEL";
    const bool folderMode = m == "DEXIST" || m == "MKDIR" || m == "RMDIR";
    if (!fileMode && !folderMode) return std::nullopt;
    if (text::trim(path1).empty()) return std::nullopt;
    if (m == "FCOPY" && text::trim(path2).empty()) return std::nullopt;

    ScopedDefConnection connection(*this);
    if (!connection.connected()) return std::nullopt;
    std::string message = "サーバーへのファイル操作(" + m + ")に失敗しました。";
    try {
        db::TransactionGuard guard(IBTransactionDEF);
        db::Statement q(IBTransactionDEF, fileMode ? "SELECT WBOOL FROM FILEOPERATION(:MODE,:FILEPATH1,:FILEPATH2)"
                                                   : "SELECT WBOOL FROM DIRECTORYTEST(:MODE,:FILEPATH1)");
        q.setString("MODE", m).setString("FILEPATH1", path1);
        if (fileMode) q.setString("FILEPATH2", path2);
        q.execute();
        // No row, or a WBOOL other than 1, is an answer of false, not a missing answer.
        const bool result = q.fetch() && q.field("WBOOL").asInt() == 1;
        q.close();
        guard.commit();
        return result;
    } catch (const db::Error& e) {
        // The server's procedures name the file that lists their data roots.
        const std::string& t = e.statusText();
        // A status text with ": refused: /x/a does not lie below" and "the data roots are listed
        // in /y/roots)" gives /x/a as the refused folder and /y/roots as the file to name. These
        // marks must match the wording the procedures send; if the end mark or the file part is
        // absent, path1 or kServerDataRootsFile is shown.
        const std::string listedIn = "the data roots are listed in ";
        const std::string refusedMark = ": refused: ";
        if (const std::size_t mark = t.find(refusedMark); mark != std::string::npos) {
            std::string source = kServerDataRootsFile;
            if (const std::size_t at = t.find(listedIn); at != std::string::npos) {
                const std::size_t from = at + listedIn.size();
                source = t.substr(from, t.find(')', from) - from);
            }
            const std::size_t from = mark + refusedMark.size();
            const std::size_t end = t.find(" does not lie below", from);
            const std::string refused = end == std::string::npos ? path1 : t.substr(from, end - from);
            message += "\rサーバーのデータルートの外にあるフォルダは使用できません。\r" + refused +
                       "\rデータルートはサーバーの " + source + " に指定します。";
        }
        HandleDbError(e, "TDM.ServerFileOperation", message);
    } catch (const std::exception& e) {
        ShowDetailMsg(message, e.what(), ui::MsgKind::Error);
    }
    return std::nullopt;
}

// An empty result can mean a blank path, no connection, no row or a failed query; the caller
// cannot tell which.
std::string TDM::ServerLongToShortFileName(const std::string& path) {
    if (text::trim(path).empty()) return {};
    ScopedDefConnection connection(*this);
    if (!connection.connected()) return {};
    const char* message = "サーバーからのファイル名の変換(LongToShort)に失敗しました。";
    try {
        db::TransactionGuard guard(IBTransactionDEF);
        db::Statement q(IBTransactionDEF, "SELECT SHORTNAME FROM LONGTOSHORTFILENAME(:LONGNAME)");
        q.setString("LONGNAME", path);
        q.execute();
        std::string result = q.fetch() ? q.field("SHORTNAME").asString() : std::string();
        q.close();
        guard.commit();
        return result;
    } catch (const db::Error& e) {
        HandleDbError(e, "TDM.ServerLongToShortFileName", message);
    } catch (const std::exception& e) {
        ShowDetailMsg(message, e.what(), ui::MsgKind::Error);
    }
    return {};
}
