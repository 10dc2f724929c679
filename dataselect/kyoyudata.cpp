// Taking a shared data set out of its area into the local working folder and putting it back.
#include "dataselect/kyoyudata.h"

#include "controls/TMessageInfoRec.h"
#include "core/accrecord.h"
#include "core/fileutil.h"
#include "core/messages.h"
#include "core/shellfileops.h"
#include "core/textroutines.h"
#include "dataselect/TDataSentakuListCtl.h"
#include "dataselect/cutpoint.h"
#include "dataselect/datacollation.h"
#include "dataselect/folderrules.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace kyoyu {

std::vector<std::string> OperatorLines(const std::string& folder, const dataselect::TDataInfomationRec& info) {
    std::vector<std::string> lines{"【データフォルダ】", "　" + folder, "", "【オペレータ】"};
    if (info.ShareOpKey > 0) {
        const std::int32_t groupKey = SystemDef.GroupID * 10000;
        lines.push_back("　" + std::to_string(groupKey > 0 ? info.ShareOpKey % groupKey : info.ShareOpKey));
    }
    lines.insert(lines.end(), {"", "【オペレータ名】", "　" + info.ShareOpName});
    return lines;
}

void ShowStateBox(const std::string& text, const std::vector<std::string>& details) {
    controls::TMessageInfoRec box;
    controls::InitMessageInfoRec(box);
    box.Kind = 1;
    box.Caption = "選択データの状態";
    box.MainText = text;
    box.MainColor = 0x0000FF;
    box.AgreeCaption.clear();
    box.Position = controls::poScreenCenter;
    box.Details = details;
    controls::ShowMessageBox(box);
}

}  // namespace kyoyu

namespace {

bool holdsDatabase(const std::string& folder) {
    std::error_code ec;
    return !folder.empty() && fs::exists(JoinPath(folder, DataFile), ec);
}

std::vector<std::string> subFolders(const std::string& folder) { return GetDataSubFolders(folder, false); }

// The sibling folder of path named prefix + its name.
std::string sibling(const std::string& path, const char* prefix) {
    const fs::path p(StripTrailingSeparator(path));
    return (p.parent_path() / (std::string(prefix) + p.filename().string())).string();
}

void removeQuietly(const std::string& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
}

// Puts target in the place of the copy at staged: the old folder is moved aside first and
// comes back when the new one cannot take its place.
bool swapIn(const std::string& staged, const std::string& target) {
    std::error_code ec;
    const std::string aside = sibling(target, ".old-");
    removeQuietly(aside);
    const bool hadOld = fs::exists(target, ec);
    if (hadOld) {
        fs::rename(target, aside, ec);
        if (ec) return false;
    }
    dataselect::CutPoint("put.aside");
    fs::rename(staged, target, ec);
    if (ec) {
        if (hadOld) fs::rename(aside, target, ec);
        return false;
    }
    removeQuietly(aside);
    return true;
}

// What a put-back that ended in a crash left in the shared parent: its copies (".put-") go, a
// child moved aside whose place is taken again goes, and one whose place is empty comes back.
void clearStaleStaging(const TDataSentakuRec& row) {
    std::vector<std::string> named;
    for (const std::string& staging : GetStagingFolders(row.PASNAME)) {
        const std::string name = LastPathComponent(staging);
        const bool put = name.rfind(".put-", 0) == 0, old = name.rfind(".old-", 0) == 0;
        if (!put && !old) continue;
        if (old) {
            // A child moved aside whose place is empty (a put-back cut between its two renames)
            // takes its place again; one that cannot is the share's only copy and is named.
            const std::string child = JoinPath(row.PASNAME, name.substr(5));
            std::error_code ec;
            if (!fs::exists(child, ec)) {
                fs::rename(staging, child, ec);
                if (ec) named.push_back(staging);
                continue;
            }
        }
        removeQuietly(staging);
    }
    if (named.empty()) return;
    std::vector<std::string> lines{"【作業フォルダ】"};
    for (const std::string& n : named) lines.push_back("　" + n);
    kyoyu::ShowStateBox("共有データ領域に前回の処理で残った作業フォルダがあります。\r内容を確認して下さい。", lines);
}

// The share is marked taken by the very working copy of this row: a take-out of ours that was
// cut short (the row was never marked taken) or that failed half-way.
bool heldByOurCopy(dataselect::TDataInfomation& info, const TDataSentakuRec& row) {
    dataselect::TDataInfomationRec share;
    dataselect::TDataInfomation::ClearDataInfoRec(share);
    info.GetDataInfo(row.PASNAME, share);
    return share.ShareStatus == 2 && !info.IsTakenByAnother(row.PASNAME, row.LOCALPATH);
}

// Gives back what a take-out of this row marked: the share and its children become free, the
// local children go, and the local copy is no taken one.
void undoTakeOut(dataselect::TDataInfomation& info, TDataSentakuRec& row) {
    for (TDataListRec& child : row.CHILDLIST) {
        dataselect::TDataInfomationRec c;
        dataselect::TDataInfomation::ClearDataInfoRec(c);
        info.GetDataInfo(child.PASNAME, c);
        if (c.ShareStatus == 2 && c.ShareOpKey == SystemDef.OpKey) info.SetShareStatus(child.PASNAME, 1);
    }
    for (const std::string& sub : subFolders(row.LOCALPATH))
        if (holdsDatabase(sub)) ShFileOpDelete(sub, FO_DELETE, false, true);
    info.SetShareStatus(row.PASNAME, 1);
    info.SetShareStatus(row.LOCALPATH, 1);
}

}  // namespace

int TDataSentakuListCtl::GetKyoyuData(TDataSentakuRec& row, int silent) {
    if (row.PASNAME.empty() || row.LOCALPATH.empty()) return 0;
    dataselect::TDataInfomation info;
    info.ConnectKind = ConnectKind;
    dataselect::TDataInfomationRec rec;
    dataselect::TDataInfomation::ClearDataInfoRec(rec);
    if (!info.GetDataInfo(row.PASNAME, rec) && !isFreeName(row.ENTTEXT)) {
        if (silent != 1) kyoyu::ShowStateBox(kyoyu::UnreachableText, {"【共有データパス】", row.PASNAME});
        return 0;
    }
    bool damaged = rec.Status == 10;
    if (rec.Shougou.empty()) rec.Shougou = row.ENTTEXT.empty() ? std::string(FreeAreaName) : row.ENTTEXT;
    if (rec.DataListName.empty()) rec.DataListName = row.ENTTEXT.empty() ? std::string(FreeAreaName) : row.ENTTEXT;
    row.UPDATE_LOCK = rec.UpdateLock;
    row.READ_ONLY = rec.ReadOnly;
    row.GASSAN = rec.GassanKbn;
    SetDataListRecordFromInfo(rec, row);
    row.ENTTEXT = rec.DataListName;
    row.DISPNAME = row.ENTTEXT;
    row.KYOYULOCK = 0;
    UpdateDataListRecord(row, 0, true);
    DeleteDataListChildRecord(row, true);

    const bool merged = row.GASSAN == GassanMerged || row.GASSAN == GassanMergedBranch;
    if (!damaged && merged) {
        // A child that a put-back cut between its two renames left only moved aside comes back
        // before the children are counted; one that cannot is named.
        std::vector<std::string> named;
        for (const std::string& staging : GetStagingFolders(row.PASNAME)) {
            const std::string name = LastPathComponent(staging);
            if (name.rfind(".old-", 0) != 0 || holdsDatabase(JoinPath(row.PASNAME, name.substr(5)))) continue;
            for (const std::string& n : datacollation::RecoverInterruptedCopy(JoinPath(row.PASNAME, name.substr(5)), false))
                named.push_back(n);
        }
        if (!named.empty()) {
            std::vector<std::string> lines{"【作業フォルダ】"};
            for (const std::string& n : named) lines.push_back("　" + n);
            kyoyu::ShowStateBox("前回の処理で退避されたデータを元の場所に戻せませんでした。\r内容を確認して下さい。", lines);
        }
        row.CHILDCNT = 0;
        row.CHILDLIST.clear();
        int position = 0;
        for (const std::string& sub : subFolders(row.PASNAME)) {
            ++position;  // numbered among all sub-folders, also those without a data set
            if (!holdsDatabase(sub)) continue;
            dataselect::TDataInfomationRec childInfo;
            info.GetDataInfo(sub, childInfo);
            if (childInfo.Status == 10) damaged = true;
            TDataListRec child;
            InitDataListRecord(child, sub);
            child.REC = row.REC;
            child.ROWNO = position;
            child.NETDRIVE = row.NETDRIVE;
            child.UPDATE_LOCK = row.UPDATE_LOCK;
            child.READ_ONLY = row.READ_ONLY;
            child.GASSAN = GassanChild;
            child.LOCALPATH = LocalPathOf(child, SystemDef.SysDir);
            SetDataListRecordFromInfo(childInfo, child);
            child.KYOYULOCK = 0;
            UpdateDataListRecord(child, 0, true);
            row.CHILDLIST.push_back(child);
            ++row.CHILDCNT;
        }
    }
    if (damaged) {
        kyoyu::ShowStateBox(kyoyu::DamagedText, kyoyu::OperatorLines(row.PASNAME, rec));
        return -1;
    }

    // A take-out of ours cut short holds the share with nobody working on it: its operator
    // completes it (taken out again from the start) or undoes it.
    if (heldByOurCopy(info, row)) {
        const bool complete =
            silent == 1 || ui::askYesNo("前回の共有データの取得が完了していません。\r"
                                        "取得をやり直しますか？\r"
                                        "（[いいえ]を選ぶと、取得を取り消して共有データを保管状態に戻します。）");
        undoTakeOut(info, row);
        if (!complete) return 0;
    }

    const int result = info.GetShareData(row.PASNAME, row.LOCALPATH, silent == 1);
    if (result == 0) {
        try {
            info.SetShareStatus(row.PASNAME, 1);
        } catch (const std::exception&) {
        }
        return 0;
    }
    if (result == -1) {
        const dataselect::TDataInfomationRec holder = info.DataInfo;
        // What arrived is a copy for reading: it must never pass for the taken one.
        info.SetShareStatus(row.LOCALPATH, 1);
        kyoyu::ShowStateBox(holder.Status == 10 ? kyoyu::DamagedText : kyoyu::InUseText,
                            kyoyu::OperatorLines(row.PASNAME, holder));
    }
    if (merged) {
        for (const std::string& sub : subFolders(row.LOCALPATH))
            if (holdsDatabase(sub)) ShFileOpDelete(sub, FO_DELETE, false, true);
        const TDataListRec* failed = nullptr;
        for (TDataListRec& child : row.CHILDLIST) {
            if (!holdsDatabase(child.PASNAME)) continue;
            const std::string local = JoinPath(row.LOCALPATH, LastPathComponent(child.PASNAME));
            dataselect::CutPoint("kyoyu.child");
            int got = 0;
            try {
                got = info.GetShareData(child.PASNAME, local, silent == 1);
            } catch (...) {
                // The share is given back before the error reaches the caller.
                if (result == 1) undoTakeOut(info, row);
                throw;
            }
            if (got != 1) {
                failed = &child;
                break;
            }
            child.LOCALPATH = local;
        }
        // The data set is taken out only with every child: one that did not arrive gives the
        // share back whole, so that the put-back never meets a child this copy lacks.
        if (failed && result == 1) {
            const std::string path = failed->PASNAME;
            undoTakeOut(info, row);
            if (silent != 1)
                kyoyu::ShowStateBox("共有データ（分散データ）を取得できなかったため、共有データの取得を中止します。",
                                    {"【共有データパス】", path});
            return 0;
        }
        for (TDataListRec& child : row.CHILDLIST) {
            if (!holdsDatabase(child.LOCALPATH)) continue;
            child.KYOYULOCK = result == 1 ? 1 : 0;
            UpdateDataListRecord(child, 0, true);
        }
    }
    dataselect::CutPoint("kyoyu.mark");
    // The row is marked taken last: a take-out cut before here is found again by its share.
    row.KYOYULOCK = result == 1 ? 1 : 0;
    UpdateDataListRecord(row, 0, true);
    return result;
}

int TDataSentakuListCtl::PutKyoyuData(TDataSentakuRec& row, int silent) {
    if (row.PASNAME.empty() || row.LOCALPATH.empty()) return 0;
    dataselect::TDataInfomation info;
    info.ConnectKind = ConnectKind;
    if (info.IsTakenByAnother(row.PASNAME, row.LOCALPATH)) {
        kyoyu::ShowStateBox(info.DataInfo.Status == 10 ? kyoyu::DamagedText : kyoyu::InUseText,
                            kyoyu::OperatorLines(row.PASNAME, info.DataInfo));
        return -1;
    }
    // The children travel first, each into a staging folder beside its place: the share is
    // changed only once every copy has arrived, and a child is replaced only by a whole copy.
    const bool merged = row.GASSAN == GassanMerged || row.GASSAN == GassanMergedBranch;
    struct Staged {
        TDataListRec* child;
        std::string staging;
    };
    std::vector<Staged> staged;
    auto dropStaged = [&] {
        for (const Staged& s : staged) {
            removeQuietly(s.staging);
            info.SetShareStatus(s.child->LOCALPATH, 2);
        }
    };
    if (merged) clearStaleStaging(row);
    if (merged) {
        for (TDataListRec& child : row.CHILDLIST) {
            if (!holdsDatabase(child.LOCALPATH)) continue;
            const std::string staging = sibling(child.PASNAME, ".put-");
            removeQuietly(staging);
            info.SetShareStatus(child.LOCALPATH, 1);
            staged.push_back({&child, staging});
            if (!ShFileOpCopy(JoinPath(child.LOCALPATH, "*"), staging, FO_COPY)) {
                dropStaged();
                return 0;
            }
        }
    }
    const int result = info.PutShareData(row.PASNAME, row.LOCALPATH, silent == 1);
    if (result != 1) {
        dropStaged();
        if (result == -1)
            kyoyu::ShowStateBox(info.DataInfo.Status == 10 ? kyoyu::DamagedText : kyoyu::InUseText,
                                kyoyu::OperatorLines(row.PASNAME, info.DataInfo));
        return result;
    }
    std::vector<std::string> kept;
    bool swapped = true;
    for (const Staged& s : staged) {
        if (!swapped || !swapIn(s.staging, s.child->PASNAME)) {
            swapped = false;
            removeQuietly(s.staging);
            continue;
        }
        info.SetDataStatus(s.child->PASNAME, 1);
        s.child->KYOYULOCK = 0;
        UpdateDataListRecord(*s.child, 0, true);
        kept.push_back(StripTrailingSeparator(s.child->PASNAME));
    }
    // The row says stored only once every child is back: a put-back cut or failed before that
    // stays this copy's, and its operator puts it back again.
    if (!swapped) {
        info.SetShareStatus(row.LOCALPATH, 2);
        info.SetShareStatus(row.PASNAME, 2);
        return 0;
    }
    row.KYOYULOCK = 0;
    UpdateDataListRecord(row, 0, true);
    // Child folders of the share that this copy no longer has go last, and only when every
    // child of the copy took its place; a child that never went out with this copy (the share
    // does not mark it taken) is not the copy's to remove.
    if (swapped)
    for (const std::string& sub : subFolders(row.PASNAME)) {
        if (!holdsDatabase(sub)) continue;
        bool ours = false;
        for (const std::string& k : kept) ours = ours || k == StripTrailingSeparator(sub);
        if (ours) continue;
        dataselect::TDataInfomationRec c;
        dataselect::TDataInfomation::ClearDataInfoRec(c);
        info.GetDataInfo(sub, c);
        if (c.ShareStatus == 2) ShFileOpDelete(sub, FO_DELETE, false, false);
    }
    return result;
}
