/*
 * Decides whether a paste or restore may overwrite a data folder, and does the file work around
 * it: staging, moving into place and clearing up after a cut-off run. CheckDestination is the
 * gate: it looks at the folder, applies the merged-kind rule and hands over to CompareDataInfo,
 * which shows what DifferenceLines found and asks for agreement. The new database is staged below
 * the target, MoveStagedDatabase puts it in place, and GassanKubunToWrite with WriteGassanKubunTo
 * then settle the merged kind stored in it. RecoverInterruptedCopy and ClearAbandonedMark undo
 * what a killed run left, and leave alone a folder whose mark is held in heldmarks.
 */
#include "dataselect/datacollation.h"

#include "controls/TMessageInfoRec.h"
#include "core/TMessage2InfoRec.h"
#include "core/datamodule.h"
#include "core/datetext.h"
#include "core/heldmarks.h"
#include "core/messages.h"
#include "core/regvalue.h"
#include "core/settingstables.h"
#include "core/accrecord.h"
#include "core/textroutines.h"
#include "dataselect/datalistrec.h"
#include "platform/inifile.h"
#include "platform/text.h"

#include <filesystem>

namespace datacollation {

namespace {

// Text that does not parse as a date is shown as it is stored, so the operator still sees what
// differs.
std::string dateText(const std::string& stored) {
    const Date d = StrToDateFixed(stored);
    if (d.isNull()) return stored;
    return FormatDateText("yyyy/mm/dd", EraTextSign, d, SystemDef.Reserve4Bit10 == 1);
}

// Puts a comma before each group of three digits counted from the right: 1234567 has 7 digits, so
// commas go in at i = 1 and i = 4, giving 1,234,567. The test i > 0 keeps 123456 from starting
// with a comma, and the sign is added last so that it does not count as a digit.
std::string grouped(std::int64_t n) {
    std::string digits = std::to_string(n < 0 ? -n : n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return n < 0 ? "-" + out : out;
}

// One filled field of the three is enough to count as information; only a record blank in all of
// them is refused.
bool noInfo(const TDataInfomationRec& r) {
    return TrimZenSpace(r.Shougou).empty() && TrimZenSpace(r.Kishu).empty() && TrimZenSpace(r.Kimatu).empty();
}

}  // namespace

// The suffix is added before the cut, so a long name loses the suffix and not its own end: 36
// bytes of name leave room for "～コ" only, and a name of 40 bytes comes back without it.
std::string CopyName(const std::string& entText) {
    return TrimZenSpace(text::cutToBytes(entText + "～コピー", 40));
}

// The kinds, as the warning box in CheckDestination names them, are 0 ordinary, 10 split, 1 merged
// and 2 merged head-and-branch data. Equal merged kinds pass (1 onto 1, 2 onto 2), and a
// destination of kind 0 or 10 takes any source.
bool IsForbiddenGassan(int source, int destination) {
    const bool merged = destination == 1 || destination == 2;
    if ((source == 0 || source == 10) && merged) return true;
    if (source == 1 && destination == 2) return true;
    if (source == 2 && destination == 1) return true;
    return false;
}

std::vector<std::string> DifferenceLines(const std::string& label, const TDataInfomationRec& source,
                                         const TDataInfomationRec& destination, bool noteChildrenRemoved) {
    std::vector<std::string> lines;
    auto pair = [&](const std::string& a, const std::string& b) {
        lines.push_back("　【" + label + "元】：" + a);
        lines.push_back("　【" + label + "先】：" + b);
    };
    if (source.Shougou != destination.Shougou) {
        lines.push_back("会社名に違いがありました。");
        pair(source.Shougou, destination.Shougou);
        if (noteChildrenRemoved) lines.push_back("　注）" + label + "を続行した場合は配下の分散データは削除されます。");
    }
    // The period is compared as stored text and formatted only for display, so the same day stored
    // in two spellings counts as a difference.
    if (source.Kishu != destination.Kishu) {
        lines.push_back("期首に違いがありました。");
        pair(dateText(source.Kishu), dateText(destination.Kishu));
    }
    if (source.Kimatu != destination.Kimatu) {
        lines.push_back("期末に違いがありました。");
        pair(dateText(source.Kimatu), dateText(destination.Kimatu));
    }
    // Only a loss of entries is reported: a source of 900 over a destination of 1,200 gives the
    // lines, 1,200 over 900 gives none.
    if (source.TotalSiwake < destination.TotalSiwake) {
        lines.push_back("仕訳件数(修正・削除仕訳含む)が減っています。");
        pair(grouped(source.TotalSiwake) + " 件", grouped(destination.TotalSiwake) + " 件");
    }
    return lines;
}

// Both records must carry information before they are compared; otherwise two blank ones would
// show no difference and pass. Without differences no box appears and beforeBox is not called, so
// a progress window stays open.
int CompareDataInfo(const std::string& label, const TDataInfomationRec& source, const TDataInfomationRec& destination,
                    const std::function<void()>& beforeBox) {
    auto refuse = [&](const std::string& text) {
        if (beforeBox) beforeBox();
        ui::showWarning(text + "\r");
        return 0;
    };
    if (noInfo(source)) return refuse(label + "処理元のデータ情報が不正です。");
    if (noInfo(destination)) return refuse(label + "処理先のデータ情報が不正です。");
    // The note about removed split data sets belongs to a stand-alone restore onto a merged
    // destination; a paste or a server mode does not get it.
    const bool note = ConnectMode == 0 && label == "復元" && (destination.GassanKbn == 1 || destination.GassanKbn == 2);
    const std::vector<std::string> lines = DifferenceLines(label, source, destination, note);
    if (lines.empty()) return 1;
    if (beforeBox) beforeBox();
    controls::TMessageInfoRec box;
    controls::InitMessageInfoRec(box);
    box.Kind = 2;
    box.Caption = "データ照合チェックの結果";
    box.MainText = "以下の項目に違いが検出されました。";
    box.Details = lines;
    box.AgreeCaption = "データ" + label + "処理の続行に同意します。";
    // Any way of leaving the box other than OK counts as a refusal.
    return controls::ShowMessageBox(box) == ui::mrOk ? 1 : 0;
}

// The tests run from cheap to costly, and each early return means that nothing is left to collate.
// The caller must stop on 0; the operator has not always seen a box from here in that case, since
// a folder that could not be created returns 0 directly.
int CheckDestination(const std::string& label, const TDataInfomationRec& source, const std::string& destination,
                     int connectMode, const std::function<void()>& beforeBox) {
    if (TrimZenSpace(destination).empty()) {
        if (beforeBox) beforeBox();
        ui::showWarning(label + "先のデータパスが不正です。\r");
        return 0;
    }
    // A missing folder is created here, so a later stop of the paste or restore leaves an empty
    // folder behind.
    if (!DM->DExist(destination, connectMode)) return DM->MkDir(destination, connectMode) ? 1 : 0;
    if (!DM->FExist(destination + "/" + DataFile, connectMode)) return 1;
    TDataInfomation info;
    info.ConnectKind = static_cast<std::uint8_t>(connectMode);
    info.RefreshIniFile(destination, "");
    TDataInfomationRec dest;
    TDataInfomation::ClearDataInfoRec(dest);
    info.GetDataInfo(destination, dest);
    // The kind rule comes before the collation because it is absolute: a forbidden pair must not
    // reach the box where the operator could agree to go on.
    if (IsForbiddenGassan(source.GassanKbn, dest.GassanKbn)) {
        if (beforeBox) beforeBox();
        controls::TMessageInfoRec box;
        controls::InitMessageInfoRec(box);
        box.Kind = 1;
        box.Caption = "警告";
        box.MainText = label + "先の合算データ区分が妥当ではありません。\rデータリストの空行を選んで処理を行って下さい。";
        box.Details = {"以下のパターンの復元（貼付）は禁止されています。", " ①通常データ       を 合算データ（合算本支店データ） へ",
                       " ②分散データ       を 合算データ（合算本支店データ） へ", " ③合算データ       を 合算本支店データ へ",
                       " ④合算本支店データ を 合算データ へ"};
        controls::ShowMessageBox(box);
        return 0;
    }
    return CompareDataInfo(label, source, dest, beforeBox);
}

// The row's kind decides over the source's, because the database just put in place still carries
// the kind of its source. For example s = 2, t = 2 with 3 children gives {2, 3}, s = 0, t = 10
// gives {10, 0}, and s = 10, t = 0 gives {0, 0}. Where the result is empty, as for s = 0, t = 0,
// the stored values stand. The server modes store 0 and 0 whatever the kinds are.
std::optional<std::pair<int, int>> GassanKubunToWrite(int connectMode, int s, int t, int destinationChildren) {
    if (connectMode == 1 || connectMode == 2) return std::pair{0, 0};
    const bool sMerged = s == 1 || s == 2, tMerged = t == 1 || t == 2;
    if (sMerged) {
        if (tMerged) return std::pair{t, destinationChildren};
        if (t == 10) return std::pair{10, 0};
        return std::nullopt;
    }
    if (s == 10) {
        if (t == 10) return std::nullopt;
        return std::pair{0, 0};
    }
    if (s == 0 && t == 10) return std::pair{10, 0};
    return std::nullopt;
}

// Kind and count are written through the shared company connection, so it has to be released on
// the failing path too; otherwise the folder would stay connected after the exception left here.
bool WriteGassanKubunTo(const std::string& host, const std::string& folder, int kind, int count) {
    if (kind == 0 || kind == 10) count = 0;
    if (!DM->fnAccDatConnected(host, folder, false)) return false;
    try {
        funcPutAccReg("基本設定", "合算データ区分", "整数", TRegValue(static_cast<std::int32_t>(kind)));
        funcPutAccReg("基本設定", "合算データ数", "整数", TRegValue(static_cast<std::int32_t>(count)));
    } catch (...) {
        DM->fnAccDatDisconnected(folder, true, true);
        throw;
    }
    DM->fnAccDatDisconnected(folder, true, true);
    return true;
}

std::string StagingFolder(const std::string& target) { return StripTrailingSeparator(target) + "/.restoring"; }

// The staging folder goes whether or not the move succeeded, so after false the staged copy is
// gone and the work has to start again from its source.
bool MoveStagedDatabase(const std::string& target, int connectMode) {
    const std::string staged = StagingFolder(target) + "/" + DataFile;
    const std::string database = StripTrailingSeparator(target) + "/" + DataFile;
    bool moved;
    if (connectMode == 0) {
        std::error_code ec;
        // Staging below the target normally keeps both paths on one volume, where a rename
        // replaces the old database in one step instead of copying over it.
        std::filesystem::rename(staged, database, ec);
        moved = !ec;
    } else {
        moved = DM->FMove(staged, database, connectMode);
    }
    RemoveStaging(target, connectMode);
    return moved;
}

void RemoveInterruptedWork(const std::string& folder, int connectMode) {
    const std::string partial = BackupTempFile(StripTrailingSeparator(folder));
    if (connectMode == 0) {
        // Not the file of a save that is still running.
        RemoveLeftBackupTemp(StripTrailingSeparator(folder));
    } else if (DM->FExist(partial, connectMode)) {
        DM->FDel(partial, connectMode, false);
    }
    RemoveStaging(folder, connectMode);
}

// Having no staging folder is normal here, and errors are not reported. Over the server the
// database is deleted before the folder, which has to be empty to be removed, and both are looked
// for first.
void RemoveStaging(const std::string& target, int connectMode) {
    const std::string staging = StagingFolder(target);
    if (connectMode == 0) {
        std::error_code ec;
        std::filesystem::remove_all(staging, ec);
        return;
    }
    if (DM->FExist(staging + "/" + DataFile, connectMode)) DM->FDel(staging + "/" + DataFile, connectMode, false);
    if (DM->DExist(staging, connectMode)) DM->RmDir(staging, connectMode, false);
}

// Two places are compared: the folder itself and the ".old-" folder beside it. When both hold a
// database the replacement was finished and the old one goes; when only the old one does, it is
// the last copy and is moved back.
std::vector<std::string> RecoverInterruptedCopy(const std::string& folder, bool cleanStaging) {
    namespace fs = std::filesystem;
    std::vector<std::string> named;
    // With a trailing separator filename() would be empty, and the names built from it below would
    // be wrong.
    const fs::path dst(StripTrailingSeparator(folder));
    const std::string name = dst.filename().string();
    if (name.empty()) return named;
    const fs::path aside = dst.parent_path() / (".old-" + name);
    std::error_code ec;
    const bool holds = fs::exists(dst / DataFile, ec);
    if (fs::exists(aside / DataFile, ec)) {
        if (holds) {
            fs::remove_all(aside, ec);
        } else {
            // An empty folder in its place (a free row) gives way; anything else is not ours.
            if (fs::is_directory(dst, ec) && fs::is_empty(dst, ec)) fs::remove(dst, ec);
            // A folder that still has something in it makes this rename fail; the former folder
            // then stays where it is and is reported to the caller.
            fs::rename(aside, dst, ec);
            if (ec) {
                named.push_back(aside.string());
            } else {
                // The paste that was cut is over: its copy of the source goes as well.
                fs::remove_all(dst.parent_path() / (".paste-" + name), ec);
                // The paste that moved it aside marked it as being pasted into: it is not any more.
                platform::IniFile ini(dst / DataIniFile);
                if (ini.readInteger("DATASTS", "STATUS", 1) == 7) {
                    // A failed write is passed over: the data is back in its place already, and
                    // only the mark remains.
                    try {
                        platform::IniFile::Batch batch(ini);
                        ini.writeInteger("DATASTS", "STATUS", 1);
                        batch.commit();
                    } catch (const std::exception&) {
                    }
                }
            }
        }
    } else if (fs::exists(aside, ec)) {
        // Without a database inside, the moved-aside folder is not a copy worth keeping.
        fs::remove_all(aside, ec);
    }
    // A run of this process that holds the folder's mark is still writing its staging.
    if (cleanStaging && !heldmarks::IsHeld(dst.string())) {
        fs::remove_all(dst.parent_path() / (".paste-" + name), ec);
        fs::remove(dst / (DataFile + ".paste"), ec);
        RemoveStaging(dst.string(), 0);
        ClearAbandonedMark(dst.string());
    }
    return named;
}

// Marks are held and looked up under the folder without its trailing separator, so "data/" and
// "data" mean the same mark.
void HoldCopyMark(const std::string& folder, const void* holder) { heldmarks::Hold(StripTrailingSeparator(folder), holder); }

void ReleaseCopyMark(const void* holder) { heldmarks::Release(holder); }

bool IsCopyMarkHeld(const std::string& folder) { return heldmarks::IsHeld(StripTrailingSeparator(folder)); }

// Only the three marks of a copy, save or restore are cleared; a data set in use keeps its status.
// A folder without a settings file is left before anything is written, so none is created for it.
bool ClearAbandonedMark(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path ini = fs::path(StripTrailingSeparator(folder)) / DataIniFile;
    if (folder.empty() || !fs::is_regular_file(ini, ec)) return false;
    int status = dsFree;
    try {
        status = platform::IniFile(ini).readInteger("DATASTS", "STATUS", 1);
    } catch (const std::exception&) {
        return false;  // a settings file that cannot be read is the business of the check that reads it
    }
    if (status != dsCopying && status != dsSaving && status != dsRestoring) return false;
    if (heldmarks::IsHeld(StripTrailingSeparator(folder))) return false;
    // What the killed save or restore left beside the data set goes with its mark: the partial
    // backup (unless a save of another program holds it) and the restore's staging folder.
    if (status != dsCopying) RemoveInterruptedWork(folder, 0);
    TDataInfomation info;
    info.ConnectKind = 0;
    // The mark goes last: if this run is cut during the clearing up, the mark still stands and the
    // next call finds the rest.
    return info.SetDataStatus(StripTrailingSeparator(folder), dsFree);
}

}  // namespace datacollation
