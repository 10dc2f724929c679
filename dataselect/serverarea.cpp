/*
 * Keeps the list of data areas below a mapped drive's share folder and lets an operator copy,
 * paste, add and delete them. SetDrive fixes the share root, Load fills Rows from the list
 * control, and Filter picks the positions to show. StateTest reads a folder's status into
 * LastInfo, and RowFromInfo turns that into a row, so the two run as a pair before WriteBackRow
 * stores the result. A copy is taken in one call and pasted in a later one; between them the
 * source folder carries status 6, which Paste or CancelCopy sets back to 1.
 */
#include "dataselect/serverarea.h"

#include "dataselect/TCloudShareIO.h"

#include "controls/TMessageInfoRec.h"
#include "core/accrecord.h"
#include "core/datamodule.h"
#include "core/datetext.h"
#include "core/messages.h"
#include "core/shellfileops.h"
#include "core/sysfolders.h"
#include "core/textroutines.h"
#include "dataselect/cutpoint.h"
#include "dataselect/datacollation.h"
#include "dataselect/folderrules.h"
#include "dataselect/kyoyudata.h"
#include "platform/drivemap.h"
#include "platform/text.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The error_code form makes a failed lookup, such as a drive that has gone away, read as "no
// database" instead of throwing.
bool holdsDatabase(const std::string& folder) {
    std::error_code ec;
    return !folder.empty() && fs::exists(JoinPath(folder, DataFile), ec);
}

bool folderExists(const std::string& folder) {
    std::error_code ec;
    return !folder.empty() && fs::is_directory(folder, ec);
}

// Only the first "%s" is replaced, and the value is inserted as plain text, so a percent sign
// inside it does no harm. A pattern without "%s" comes back unchanged.
std::string formatted(const char* pattern, const std::string& value) {
    std::string s(pattern);
    const auto at = s.find("%s");
    if (at != std::string::npos) s.replace(at, 2, value);
    return s;
}

// path lies inside folder (or is it).
bool inside(const std::string& path, const std::string& folder) {
    // Both paths are resolved first, so links and ".." cannot hide an overlap. The character after
    // the common part must be a separator: "/s/a1/x" lies inside "/s/a1", while "/s/a10" does not,
    // although it begins with the same text.
    std::error_code ec;
    const std::string p = fs::weakly_canonical(path, ec).string();
    const std::string f = fs::weakly_canonical(folder, ec).string();
    return p == f || (p.size() > f.size() && p.compare(0, f.size(), f) == 0 && p[f.size()] == '/');
}

// Puts the prefix before the last path part: "/s/a01" with ".old-" gives "/s/.old-a01". The
// trailing separator has to go first, since the filename of "/s/a01/" is empty. Staying in the
// same parent folder lets Paste swap folders by rename instead of copying.
std::string siblingOf(const std::string& folder, const char* prefix) {
    const fs::path p(StripTrailingSeparator(folder));
    return (p.parent_path() / (std::string(prefix) + p.filename().string())).string();
}

// Errors are dropped, and a path that does not exist is no error. A caller that depends on the
// folder being gone notices only when its next step fails.
void removeQuietly(const std::string& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
}

// Without a data module this answers false, and the cloud-share branches of copy, paste and delete
// are skipped.
bool cloudUse() { return DM && DM->IsCloudShareUse(false); }

}  // namespace

// ConnectKind is copied from ConnectMode here and again in Load, StateTest and SetShareState, so a
// mode changed after construction still reaches the helpers.
TServerAreaList::TServerAreaList() {
    ListCtl.ServerList = 1;
    ListCtl.ConnectKind = ConnectMode;
    Info.ConnectKind = ConnectMode;
    dataselect::TDataInfomation::ClearDataInfoRec(LastInfo);
}

// Offers only the drives whose folder contains ShareDir. The display text joins letter and folder,
// for example "S: (/mnt/s)".
std::vector<ServerDrive> TServerAreaList::FindDrives() {
    std::vector<ServerDrive> out;
    for (const platform::MappedDrive& d : platform::mappedDrives()) {
        if (!folderExists((d.folder / ShareDir).string())) continue;
        out.push_back({d.letter, std::string(1, d.letter) + ": (" + d.folder.string() + ")", d.folder.string()});
    }
    return out;
}

// ShareRoot is cleared before the lookup, so an empty or unmapped letter leaves it empty. Load
// then lists nothing and AddArea creates nothing.
void TServerAreaList::SetDrive(const std::string& letter) {
    DriveLetter = letter;
    ShareRoot.clear();
    if (letter.empty()) return;
    if (auto root = platform::driveRoot(letter[0])) ShareRoot = (*root / ShareDir).string();
}

// Rows and Shown are emptied together because Shown holds positions in Rows. With rebuild 1 every
// listed row is read again from its folder and written back; with other values the stored list is
// taken as it is.
void TServerAreaList::Load(int rebuild, bool descending, std::uint8_t sortKey) {
    ListCtl.ConnectKind = ConnectMode;
    Info.ConnectKind = ConnectMode;
    Rows.clear();
    Shown.clear();
    if (ShareRoot.empty()) return;
    // An area that a paste cut short between its two renames left only moved aside comes back
    // before the areas are listed; one that cannot is named.
    std::vector<std::string> named;
    // The staging folder's name leads back to its area: ".old-a01" without its first five
    // characters is "a01". Where that area holds a database again nothing is recovered, so a
    // finished paste is not undone by a leftover folder.
    for (const std::string& staging : GetStagingFolders(ShareRoot)) {
        const std::string name = LastPathComponent(staging);
        if (name.rfind(".old-", 0) != 0 || holdsDatabase(JoinPath(ShareRoot, name.substr(5)))) continue;
        for (const std::string& n : datacollation::RecoverInterruptedCopy(JoinPath(ShareRoot, name.substr(5)), false))
            named.push_back(n);
    }
    if (!named.empty()) {
        std::vector<std::string> lines{"【作業フォルダ】"};
        for (const std::string& n : named) lines.push_back("　" + n);
        kyoyu::ShowStateBox("前回の処理で退避されたデータを元の場所に戻せませんでした。\r内容を確認して下さい。", lines);
    }
    ListCtl.ServerExecute(rebuild, ShareRoot, 0, descending, sortKey);
    Rows = ListCtl.ParentRows();
    if (rebuild == 1) {
        for (TDataSentakuRec& row : Rows) {
            // StateTest must come before RowFromInfo because it fills LastInfo. The damage result
            // is kept aside, as RowFromInfo does not set DATA_STATUS.
            const bool damaged = StateTest(row.PASNAME, false, false) == 10;
            RowFromInfo(row);
            if (damaged) row.DATA_STATUS = 1;
            WriteBackRow(row);
            int position = 0;
            for (TDataListRec& child : row.CHILDLIST) {
                const bool childDamaged = StateTest(child.PASNAME, false, false) == 10;
                RowFromInfo(child);
                if (childDamaged) child.DATA_STATUS = 1;
                // RowFromInfo has just overwritten GASSAN with the folder's own value. It is set
                // back to GassanChild before WriteBackRow, which chooses between the child and the
                // parent record by that field. REC ties the child to its parent, and ROWNO counts
                // from 1 within that parent.
                child.REC = row.REC;
                child.ROWNO = ++position;
                child.GASSAN = GassanChild;
                WriteBackRow(child);
            }
        }
    }
    Filter();
}

// Shown keeps positions, not copies, in the order of Rows. It has to be built again after Rows or
// Conditions change.
void TServerAreaList::Filter() {
    Shown.clear();
    for (std::size_t i = 0; i < Rows.size(); ++i)
        if (isParentKind(Rows[i].GASSAN) && PassesConditions(Conditions, Rows[i])) Shown.push_back(static_cast<std::int32_t>(i));
}

// Answers the folder's status and leaves its details in LastInfo. Without a database the answer is
// 0 with a warning if warn is set, otherwise 1, so an empty area passes as a paste target or for
// deletion but not as a copy source. With show set, a box explains a status other than 1 and 10;
// status 10, damaged data, is left to the caller.
int TServerAreaList::StateTest(const std::string& folder, bool warn, bool show) {
    Info.ConnectKind = ConnectMode;
    if (!holdsDatabase(folder)) {
        dataselect::TDataInfomation::ClearDataInfoRec(LastInfo);
        if (!warn) return 1;
        ui::showWarning("このフォルダには財務データがありません。\r");
        return 0;
    }
    std::error_code ec;
    // A folder with a database but no ini file gets one first, so that GetDataInfo has something
    // to read.
    if (!fs::exists(dataselect::TDataInfomation::IniFilePath(folder), ec)) Info.RefreshIniFile(folder, "");
    Info.GetDataInfo(folder, LastInfo);
    const int status = LastInfo.Status;
    if (show && status != 1 && status != 10) {
        controls::TMessageInfoRec box;
        controls::InitMessageInfoRec(box);
        box.Kind = 1;
        box.Caption = "選択データの状態";
        box.MainText = "このデータは" + GetDataStatusName(status) + "のため処理が行えません。";
        box.MainColor = 0x0000FF;
        // OpKey carries the group in its upper digits, and the box shows only the operator's part:
        // with group 2, key 20015 is shown as 15.
        box.Details = {"【データフォルダ】", "　" + folder, "", "【オペレータ】",
                       "　" + std::to_string(LastInfo.OpKey - 10000 * SystemDef.GroupID), "", "【オペレータ名】",
                       "　" + LastInfo.OpName};
        controls::ShowMessageBox(box);
    }
    return status;
}

// Reads LastInfo, so the folder meant must be the last one tested. REC, ROWNO, PASNAME and
// DATA_STATUS are left alone, which lets Load and Paste refresh a row without losing its place in
// the list.
void TServerAreaList::RowFromInfo(TDataListRec& row) const {
    const dataselect::TDataInfomationRec& i = LastInfo;
    row.GROUPID = SystemDef.GroupID;
    row.DATACODE = i.Code;
    row.ENTTEXT = i.DataListName.empty() ? std::string(FreeAreaName) : i.DataListName;
    // An area that bears the free name shows no company name, even if its folder still records
    // one.
    row.SHOUGOU = isFreeName(i.DataListName) ? std::string() : i.Shougou;
    row.NENDO = i.Nendo;
    row.DATATYPE = i.DataKbn;
    row.CODETYPE = i.CodeKbn;
    row.TANTOU = i.Tanto;
    row.VER_MAJOR = i.VerMajor;
    row.VER_MINOR1 = i.VerMinor1;
    row.VER_MINOR2 = i.VerMinor2;
    row.VER_TEXT = i.VerText;
    row.UPDATE_LOCK = i.UpdateLock;
    row.GASSAN = i.GassanKbn;
    row.CLOUD = i.CloudShare;
    row.READ_ONLY = i.ReadOnly;
    row.KIKAN = i.Kishu + " ～ " + i.Kimatu;
    row.KISHU = StrToDateFixed(i.Kishu);
    row.KIMATU = StrToDateFixed(i.Kimatu);
    // Locked only when status 3 comes with an operator key; status 3 with key 0 leaves the row
    // unlocked.
    row.DATALOCK = i.Status == 3 && i.OpKey != 0 ? 1 : 0;
    row.DISPNAME = row.ENTTEXT;
}

void TServerAreaList::EmptyAreaRow(TDataListRec& row) {
    row = TDataListRec{};
    row.GROUPID = SystemDef.GroupID;
    row.ENTTEXT = std::string(FreeAreaName);
    row.NENDO = 0;
    row.KIKAN = "～";
    row.NETDRIVE = 1;
    row.DISPNAME = row.ENTTEXT;
}

// Stores the row in the server list and copies its name and two flags to the folder's ini file.
// The row passed in may be changed: without a database its data fields are reset and only
// position, name, path and the child mark survive.
bool TServerAreaList::WriteBackRow(TDataListRec& row) {
    if (!holdsDatabase(row.PASNAME) && !row.ENTTEXT.empty()) {
        TDataListRec empty;
        EmptyAreaRow(empty);
        empty.REC = row.REC;
        empty.ROWNO = row.ROWNO;
        empty.GASSAN = row.GASSAN == GassanChild ? GassanChild : 0;
        empty.ENTTEXT = row.ENTTEXT;
        empty.DISPNAME = row.ENTTEXT;
        empty.PASNAME = row.PASNAME;
        row = empty;
    }
    row.NETDRIVE = 1;
    const bool child = row.GASSAN == GassanChild;
    const bool stored = child ? ListCtl.UpdateServerDataListChildRecord(row, 1, true) : ListCtl.UpdateServerDataListRecord(row, 1, true);
    // With the record stored but no folder present, there is no place for the ini values, and the
    // answer is still true.
    if (!stored || !folderExists(row.PASNAME)) return stored;
    Info.WriteIniValue(row.PASNAME, "DATAINFO", false, row.ENTTEXT, "DATALISTNAME");
    Info.WriteIniValue(row.PASNAME, "DATASTS", false, std::to_string(row.UPDATE_LOCK), "UPDATE_LOCK");
    Info.WriteIniValue(row.PASNAME, "DATASTS", false, std::to_string(row.READ_ONLY), "READ_ONLY");
    return true;
}

// Answers 2 or 1 only; a stored value other than 2 counts as 1.
int TServerAreaList::ShareStateOf(const std::string& folder) {
    dataselect::TDataInfomationRec rec;
    dataselect::TDataInfomation::ClearDataInfoRec(rec);
    Info.GetDataInfo(folder, rec);
    return rec.ShareStatus == 2 ? 2 : 1;
}

// Writes only when the stored value differs, and answers whether it wrote. The raw value is
// compared, so a stored 0 is still replaced by 1 although ShareStateOf already reports 1. A state
// other than 1 or 2 changes nothing.
bool TServerAreaList::SetShareState(const std::string& folder, int state) {
    Info.ConnectKind = ConnectMode;
    dataselect::TDataInfomationRec rec;
    dataselect::TDataInfomation::ClearDataInfoRec(rec);
    Info.GetDataInfo(folder, rec);
    if ((state == 2 && rec.ShareStatus != 2) || (state == 1 && rec.ShareStatus != 1)) {
        Info.SetShareStatus(folder, static_cast<std::uint8_t>(state));
        return true;
    }
    return false;
}

// An area without a database is passed over, so Paste can mark and unmark an empty target without
// checking it first.
void TServerAreaList::setStatus(const std::string& folder, int status) {
    if (holdsDatabase(folder)) Info.SetDataStatus(folder, static_cast<std::uint8_t>(status));
}

// ---------------------------------------------------------------- copy and paste

int TServerAreaList::TakeCopySource(int index) {
    if (index < 0 || index >= static_cast<int>(Rows.size())) return 0;
    const TDataSentakuRec& row = Rows[static_cast<std::size_t>(index)];
    CopyCloudFolder.clear();
    if (cloudUse() && row.CLOUD == 1) {
        // A cloud-share source must first be received into a local folder, which Paste later
        // copies from. If there is no local path, no receiver or no received folder, the copy is
        // refused before any status is changed.
        const std::string local = ListCtl.GetServerLocalPath(row.PASNAME, row.GASSAN);
        if (local.empty() || !ReceiveCloudSource) return 0;
        CopyCloudFolder = ReceiveCloudSource(local);
        if (CopyCloudFolder.empty()) return 0;
    }
    // Only status 1 may be copied. Damaged data, allowed as a paste target, is refused here.
    if (StateTest(row.PASNAME, true, true) != 1) return 0;
    CopyFolder = row.PASNAME;
    // The row is copied by value, so Paste writes the name, code and flags as they stood when the
    // copy was taken.
    CopyRow = row;
    CopyIndex = index;
    CopyName = TrimZenSpace(FixLeftStr(row.ENTTEXT + "～コピー", 40));
    // Marked last, after every check has passed, so a refused copy leaves no status 6 behind.
    setStatus(CopyFolder, 6);
    CopyPending = true;
    return 1;
}

void TServerAreaList::CancelCopy() {
    if (CopyPending) setStatus(CopyFolder, 1);
    CopyPending = false;
}

// Answers 1 to go on and 0 to stop. A missing target folder is created, and a target without a
// database has nothing to compare and passes. Otherwise differences in company, period or entry
// count are listed, and the user has to agree to them.
int TServerAreaList::CompareCheck(const std::string& operation, const std::string& source, const std::string& target) {
    if (TrimZenSpace(source).empty()) {
        ui::showWarning(formatted("%s処理元のデータパスが不正です。", operation) + "\r");
        return 0;
    }
    if (TrimZenSpace(target).empty()) {
        ui::showWarning(formatted("%s処理先のデータパスが不正です。", operation) + "\r");
        return 0;
    }
    if (!folderExists(target)) return ForceFolder(target) ? 1 : 0;
    if (!holdsDatabase(target)) return 1;
    dataselect::TDataInfomationRec from, to;
    Info.GetDataInfo(source, from);
    Info.GetDataInfo(target, to);
    std::vector<std::string> lines;
    auto pair = [&](const char* title, const std::string& a, const std::string& b) {
        lines.push_back(title);
        lines.push_back("　【" + operation + "元】：" + a);
        lines.push_back("　【" + operation + "先】：" + b);
        lines.push_back("");
    };
    if (from.Shougou != to.Shougou) pair("会社名に違いがありました。", from.Shougou, to.Shougou);
    if (from.Kishu != to.Kishu) pair("期首に違いがありました。", from.Kishu, to.Kishu);
    if (from.Kimatu != to.Kimatu) pair("期末に違いがありました。", from.Kimatu, to.Kimatu);
    // Only a loss is reported: pasting 320 entries over 500 is listed, 500 over 320 is not.
    if (to.TotalSiwake > from.TotalSiwake)
        pair("仕訳件数(修正・削除仕訳含む)が減っています。", FormatAmount(from.TotalSiwake) + " 件", FormatAmount(to.TotalSiwake) + " 件");
    if (lines.empty()) return 1;
    controls::TMessageInfoRec box;
    controls::InitMessageInfoRec(box);
    box.Kind = 2;
    box.Caption = "データ照合チェックの結果";
    box.MainText = "以下の項目に違いが検出されました。";
    box.MainColor = 0x0000FF;
    box.Details = lines;
    box.AgreeCaption = formatted("データ%s処理の続行に同意します。", operation);
    return controls::ShowMessageBox(box) == ui::mrOk ? 1 : 0;
}

// Once past the first check, every way out goes through finish, which frees the source and ends
// the pending copy. After a refused or failed paste the copy must therefore be taken again.
bool TServerAreaList::Paste(int index) {
    if (!CopyPending || index < 0 || index >= static_cast<int>(Rows.size())) return false;
    TDataSentakuRec& target = Rows[static_cast<std::size_t>(index)];
    const std::string source = CopyFolder;
    const std::string folder = target.PASNAME;
    auto finish = [&](bool done) {
        setStatus(source, 1);
        CopyPending = false;
        return done;
    };
    if (StripTrailingSeparator(folder) == StripTrailingSeparator(source)) return finish(false);
    if (cloudUse() && target.CLOUD == 1) {
        ui::showInformation("クラウドシェアデータのため貼り付け処理は行えません。");
        return finish(false);
    }
    const int s = StateTest(folder, false, true);
    if (s != 1 && s != 10) return finish(false);
    if (s == 10) {
        controls::TMessageInfoRec box;
        controls::InitMessageInfoRec(box);
        box.Kind = 0;
        box.Caption = "確認";
        box.MainText = "このデータは破損データのため、データ間の照合チェックは行わずにコピーを行います。";
        box.Details = {"よろしいですか？"};
        if (controls::ShowMessageBox(box) != ui::mrOk) return finish(false);
    } else if (CompareCheck("貼り付け", source, folder) != 1) {
        return finish(false);
    }
    // Either folder inside the other: the copy would overwrite what it reads, and replacing the
    // target would take the source with it. Refused before anything changes.
    if (inside(folder, source) || inside(source, folder)) {
        ui::showError("貼付先にコピー元のパスが含まれています。処理を中断します。");
        return finish(false);
    }
    setStatus(folder, 7);
    // The copy goes into a staging folder beside the target, which takes the target's place only
    // when it arrived whole: a failed copy leaves the target as it was.
    const std::string staging = siblingOf(folder, ".paste-");
    removeQuietly(staging);
    // For failures after the target was marked 7: clears the staging folder and sets the target
    // back to 1 before finish frees the source.
    auto fail = [&] {
        removeQuietly(staging);
        setStatus(folder, 1);
        return finish(false);
    };
    // A cloud-share source is copied from its received copy, without the source's cloud-share
    // line (a copy must not claim the source's area).
    std::string copyFrom = source;
    if (cloudUse() && CopyRow.CLOUD == 1 && !CopyCloudFolder.empty()) {
        copyFrom = CopyCloudFolder;
        TCloudShareIO cloud;
        if (!cloud.ClearSetting(SystemDef.HostName, copyFrom)) return fail();
        if (DM->fnAccDatConnected(SystemDef.HostName, copyFrom, true)) DM->fnAccDatDisconnected(copyFrom, true, false);
    }
    if (!ShFileOpCopy(JoinPath(copyFrom, "*"), staging, FO_COPY)) return fail();
    std::error_code ec;
    const std::string aside = siblingOf(folder, ".old-");
    // A leftover folder of that name with files in it would make the rename below fail.
    removeQuietly(aside);
    fs::rename(folder, aside, ec);
    if (ec) return fail();
    dataselect::CutPoint("area.aside");
    // Between the two renames the area exists only under its ".old-" name. A stop at this point is
    // what Load repairs the next time it lists the share.
    fs::rename(staging, folder, ec);
    if (ec) {
        // The former target goes back to its own name before fail runs, because fail sets the
        // status in that folder.
        fs::rename(aside, folder, ec);
        return fail();
    }
    removeQuietly(aside);

    // The target's former children went with its folder.
    if (!target.CHILDLIST.empty() || target.GASSAN == GassanMerged || target.GASSAN == GassanMergedBranch) {
        TDataListRec all = target;
        all.GASSAN = 0;
        ListCtl.DeleteServerDataListChildRecord(all, true);
        target.CHILDLIST.clear();
        target.CHILDCNT = 0;
    }
    // The source stood at status 6 while it was copied, so the new folder can arrive with that
    // mark and is set to 1 here.
    Info.SetDataStatus(folder, 1);
    dataselect::TDataInfomationRec info;
    dataselect::TDataInfomation::ClearDataInfoRec(info);
    Info.GetDataInfo(folder, info);
    // The values recorded when the copy was taken replace those read from the new folder. The list
    // name is CopyName, which tells the copy from its source.
    info.Shougou = CopyRow.SHOUGOU;
    info.Code = CopyRow.DATACODE;
    info.DataListName = CopyName;
    info.UpdateLock = CopyRow.UPDATE_LOCK;
    info.GassanKbn = CopyRow.GASSAN;
    info.ReadOnly = CopyRow.READ_ONLY;
    Info.WriteIniFile(folder, "DATAINFO", info);
    Info.SetShareStatus(folder, 1);

    // RowFromInfo reads only LastInfo, so the new details are placed there. Status 1 makes the row
    // come out unlocked.
    LastInfo = info;
    LastInfo.Status = 1;
    RowFromInfo(target);
    // A damaged target has now been replaced whole, and RowFromInfo would leave its old damage
    // mark standing.
    target.DATA_STATUS = 0;
    WriteBackRow(target);
    const bool parentKind = CopyRow.GASSAN == GassanMerged || CopyRow.GASSAN == GassanMergedBranch;
    // CopyIndex dates from the time of the copy, so its range and the row's kind are checked again
    // before its children are used.
    if (parentKind && CopyIndex >= 0 && CopyIndex < static_cast<int>(Rows.size())) {
        const TDataSentakuRec& from = Rows[static_cast<std::size_t>(CopyIndex)];
        if (from.GASSAN == GassanMerged || from.GASSAN == GassanMergedBranch) {
            for (TDataListRec child : from.CHILDLIST) {
                child.REC = target.REC;
                const std::string old = StripTrailingSeparator(from.PASNAME);
                // Moves a child's path from the source to the target: with source "/s/a01" and
                // target "/s/a02", "/s/a01/b" becomes "/s/a02/b". A child stored elsewhere keeps
                // its path. The loop works on copies, so the source's children stay unchanged.
                if (child.PASNAME.compare(0, old.size(), old) == 0) child.PASNAME = StripTrailingSeparator(folder) + child.PASNAME.substr(old.size());
                ListCtl.UpdateServerDataListChildRecord(child, 1, true);
                target.CHILDLIST.push_back(child);
            }
            target.CHILDCNT = static_cast<std::int32_t>(target.CHILDLIST.size());
        }
    }
    return finish(true);
}

// ---------------------------------------------------------------- add and delete

bool TServerAreaList::IsValidAreaName(const std::string& name) {
    // At most 10 bytes of letters, digits, "_" and "-". With dots and separators refused, a name
    // cannot leave the share root or collide with the ".old-" and ".paste-" folders.
    if (name.empty() || name.size() > 10) return false;
    // The unsigned char parameter matters: isalnum is undefined for negative values, which bytes
    // of Japanese text can have as plain char.
    return std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '-'; });
}

std::string TServerAreaList::NewAreaName() { return ListCtl.GetNewServerFolderName(ShareRoot, 1); }

// Answers the new folder's path, or an empty string when nothing was created. The limit counts all
// of Rows, including those the filter hides, and the name is trimmed and lowercased before it is
// checked.
std::string TServerAreaList::AddArea(const std::string& typed) {
    if (static_cast<int>(Rows.size()) >= MaxAreas) {
        ui::showWarning("これ以上の領域追加は行えません。(最大" + std::to_string(MaxAreas) + "件)");
        return {};
    }
    const std::string name = text::asciiLower(TrimZenSpace(typed));
    if (name.empty() || ShareRoot.empty()) return {};
    // Only a plain folder name directly below the share root.
    if (!IsValidAreaName(name)) {
        ui::showWarning("フォルダ名には半角英数字、\"_\"、\"-\"のみ使用できます。");
        return {};
    }
    const std::string folder = JoinPath(ShareRoot, name);
    if (fs::exists(folder)) {
        ui::showWarning("\"" + folder + "\"は既に作成されています。");
        return {};
    }
    if (!ForceFolder(folder)) {
        ui::showWarning("\"" + folder + "\"の作成に失敗しました。");
        return {};
    }
    TDataSentakuRec row;
    EmptyAreaRow(row);
    // The leading "::" is needed because the method NewAreaName hides the constant of the same
    // name inside the class.
    row.ENTTEXT = std::string(::NewAreaName);
    row.DISPNAME = row.ENTTEXT;
    row.PASNAME = folder;
    // The folder has no database yet, so WriteBackRow resets the row but keeps this name and path.
    // Shown does not contain the new row until Filter runs.
    WriteBackRow(row);
    Rows.push_back(row);
    return folder;
}

// Answers true only when the folder was deleted. Rows and the stored list are not touched here.
// Empty and damaged areas can be deleted too, since StateTest gives 1 and 10 for them.
bool TServerAreaList::DeleteArea(int index) {
    if (index < 0 || index >= static_cast<int>(Rows.size())) return false;
    const TDataSentakuRec& row = Rows[static_cast<std::size_t>(index)];
    if (cloudUse() && row.CLOUD == 1) {
        ui::showInformation("クラウドシェアデータのため削除処理は行えません。");
        return false;
    }
    const int s = StateTest(row.PASNAME, false, true);
    if (s != 1 && s != 10) return false;
    controls::TMessageInfoRec box;
    controls::InitMessageInfoRec(box);
    box.Kind = 2;
    box.Caption = "データの削除";
    box.MainText = "選択中のデータを削除します。";
    box.MainColor = 0x0000FF;
    box.Details = {"【データ名】", "　" + row.DISPNAME, "", "【会計期間】", "　" + row.KIKAN, "", "【データフォルダ】", "　" + row.PASNAME};
    box.AgreeCaption = "データの削除に同意します";
    if (controls::ShowMessageBox(box) != ui::mrOk) return false;
    if (!ShFileOpDelete(row.PASNAME, FO_DELETE, false, true)) {
        ui::showError("データの削除に失敗しました。\r削除処理を中止しました。");
        return false;
    }
    return true;
}
