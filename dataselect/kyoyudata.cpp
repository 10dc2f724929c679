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
#include "dataselect/gassandata.h"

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
bool heldByOurCopy(const TDataSentakuRec& row) { return kyoyu::HeldByWorkingCopy(row.PASNAME, row.LOCALPATH); }

// A mark of this operator's on a folder that the undone take-out left: being pasted into
// (STATUS 7) and taken out (this installation's mark only: the same operator at another
// computer holds a claim of his own).
void clearOurMarks(dataselect::TDataInfomation& info, const std::string& folder) {
    dataselect::TDataInfomationRec c;
    dataselect::TDataInfomation::ClearDataInfoRec(c);
    if (!info.GetDataInfo(folder, c)) return;
    if (c.Status == dsPasting && c.OpKey == SystemDef.OpKey) info.SetDataStatus(folder, 1);
    if (dataselect::TDataInfomation::IsOwnShareMark(c)) info.SetShareStatus(folder, 1);
}

// The end of a put-back whose copies have all landed: the share's split data sets that the copy
// no longer has go (only those this installation marked taken out: one the copy never received
// is not its to remove), and the share is free again. Run again on what a put-back cut here
// left, it ends it. A copy without its database (a working folder gone or never filled) has
// given nothing up: the share keeps every split data set, given back.
void finishPutBack(dataselect::TDataInfomation& info, const std::string& share, const std::string& local) {
    const bool landed = holdsDatabase(local);
    for (const std::string& sub : subFolders(share)) {
        if (!holdsDatabase(sub) || holdsDatabase(JoinPath(local, LastPathComponent(sub)))) continue;
        if (!landed) {
            clearOurMarks(info, sub);
            continue;
        }
        dataselect::TDataInfomationRec c;
        dataselect::TDataInfomation::ClearDataInfoRec(c);
        info.GetDataInfo(sub, c);
        if (dataselect::TDataInfomation::IsOwnShareMark(c)) ShFileOpDelete(sub, FO_DELETE, false, false);
    }
    // Free only now that the parent and every child have landed.
    info.ReleaseShare(share, local);
}

// Gives back what a take-out of this row marked: the share and its children become free, the
// local children go, and the local copy is no taken one.
void undoTakeOut(dataselect::TDataInfomation& info, TDataSentakuRec& row) {
    // The share's own sub-folders, not the list's children: a take-out cut short may have
    // marked a child the list does not name yet.
    for (const std::string& sub : subFolders(row.PASNAME))
        if (holdsDatabase(sub)) clearOurMarks(info, sub);
    for (const std::string& sub : subFolders(row.LOCALPATH))
        if (holdsDatabase(sub)) ShFileOpDelete(sub, FO_DELETE, false, true);
    clearOurMarks(info, row.PASNAME);
    info.ReleaseShare(row.PASNAME, row.LOCALPATH);
    dataselect::TDataInfomationRec local;
    dataselect::TDataInfomation::ClearDataInfoRec(local);
    if (info.GetDataInfo(row.LOCALPATH, local) && local.Status == dsPasting) info.SetDataStatus(row.LOCALPATH, 1);
}

}  // namespace

bool kyoyu::HeldByWorkingCopy(const std::string& share, const std::string& local) {
    if (share.empty() || local.empty()) return false;
    dataselect::TDataInfomation info;
    dataselect::TDataInfomationRec work;
    dataselect::TDataInfomation::ClearDataInfoRec(work);
    info.GetDataInfo(local, work);
    if (info.IsTakenByAnother(share, local)) return false;
    const dataselect::TDataInfomationRec& rec = info.DataInfo;
    return rec.ShareStatus == 2 && work.ShareStatus == 2 && work.ShareOpKey == rec.ShareOpKey;
}

bool kyoyu::HeldWithoutWorkingCopy(const std::string& share, const std::string& local) {
    if (share.empty() || local.empty()) return false;
    dataselect::TDataInfomation info;
    dataselect::TDataInfomationRec rec, work;
    dataselect::TDataInfomation::ClearDataInfoRec(rec);
    dataselect::TDataInfomation::ClearDataInfoRec(work);
    info.GetDataInfo(share, rec);
    if (rec.ShareInstallation.empty() || !dataselect::TDataInfomation::IsMarkOfThisInstallation(rec)) return false;
    info.GetDataInfo(local, work);
    return work.ShareStatus != 2;
}

bool kyoyu::EndLandedRelease(const TDataSentakuRec& row) {
    if (!HeldWithoutWorkingCopy(row.PASNAME, row.LOCALPATH)) return false;
    dataselect::TDataInfomation info;
    finishPutBack(info, row.PASNAME, row.LOCALPATH);
    return true;
}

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
    const TDataSentakuRec before = row;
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
    const bool merged = row.GASSAN == GassanMerged || row.GASSAN == GassanMergedBranch;
    if (damaged) {
        UpdateDataListRecord(row, 0, true);
        DeleteDataListChildRecord(row, true);
        kyoyu::ShowStateBox(kyoyu::DamagedText, kyoyu::OperatorLines(row.PASNAME, rec));
        return -1;
    }

    // A take-out of ours cut short holds the share with nobody working on it: its operator
    // completes it (taken out again from the start) or undoes it.
    if (heldByOurCopy(row)) {
        const bool complete =
            silent == 1 || ui::askYesNo("前回の共有データの取得が完了していません。\r"
                                        "取得をやり直しますか？\r"
                                        "（[いいえ]を選ぶと、取得を取り消して共有データを保管状態に戻します。）");
        undoTakeOut(info, row);
        if (!complete) return 0;
    } else if (kyoyu::HeldWithoutWorkingCopy(row.PASNAME, row.LOCALPATH)) {
        // The share is this installation's but its copy is not the one taken out: a take-out cut
        // before it copied anything, or a put-back that landed whole. Nothing to ask: the release
        // is ended and the share taken out as if free.
        finishPutBack(info, row.PASNAME, row.LOCALPATH);
    }

    // The share is claimed before anything is copied or listed: a second installation finds it
    // taken, and one that comes second takes nothing and leaves its list as it was.
    const int claimed = info.ClaimShare(row.PASNAME, row.LOCALPATH, silent == 1);
    if (claimed != 1) {
        const dataselect::TDataInfomationRec holder = info.DataInfo;
        row = before;
        if (claimed == -1)
            kyoyu::ShowStateBox(holder.Status == 10 ? kyoyu::DamagedText : kyoyu::InUseText,
                                kyoyu::OperatorLines(row.PASNAME, holder));
        return claimed;
    }
    try {
        UpdateDataListRecord(row, 0, true);
        DeleteDataListChildRecord(row, true);
        if (merged) {
            // A child that a put-back cut between its two renames left only moved aside comes
            // back before the children are counted; one that cannot is named.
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
            info.ReleaseShare(row.PASNAME, row.LOCALPATH);
            kyoyu::ShowStateBox(kyoyu::DamagedText, kyoyu::OperatorLines(row.PASNAME, rec));
            return -1;
        }
        dataselect::CutPoint("kyoyu.claimed");
        if (info.CopyClaimedShare(row.PASNAME, row.LOCALPATH) != 1) return 0;  // the claim went back
        if (merged) {
            for (const std::string& sub : subFolders(row.LOCALPATH))
                if (holdsDatabase(sub)) ShFileOpDelete(sub, FO_DELETE, false, true);
            const TDataListRec* failed = nullptr;
            for (TDataListRec& child : row.CHILDLIST) {
                if (!holdsDatabase(child.PASNAME)) continue;
                const std::string local = JoinPath(row.LOCALPATH, LastPathComponent(child.PASNAME));
                dataselect::CutPoint("kyoyu.child");
                if (info.GetShareData(child.PASNAME, local, silent == 1) != 1) {
                    failed = &child;
                    break;
                }
                child.LOCALPATH = local;
            }
            // The data set is taken out only with every child: one that did not arrive gives the
            // share back whole, so that the put-back never meets a child this copy lacks.
            if (failed) {
                const std::string path = failed->PASNAME;
                undoTakeOut(info, row);
                if (silent != 1)
                    kyoyu::ShowStateBox("共有データ（分散データ）を取得できなかったため、共有データの取得を中止します。",
                                        {"【共有データパス】", path});
                return 0;
            }
            for (TDataListRec& child : row.CHILDLIST) {
                if (!holdsDatabase(child.LOCALPATH)) continue;
                child.KYOYULOCK = 1;
                UpdateDataListRecord(child, 0, true);
            }
        }
    } catch (const std::exception&) {
        // The share is given back before the error reaches the caller.
        undoTakeOut(info, row);
        throw;
    }
    dataselect::CutPoint("kyoyu.mark");
    // The row is marked taken last: a take-out cut before here is found again by its share.
    row.KYOYULOCK = 1;
    UpdateDataListRecord(row, 0, true);
    return 1;
}

int TDataSentakuListCtl::PutKyoyuData(TDataSentakuRec& row, int silent) {
    if (row.PASNAME.empty() || row.LOCALPATH.empty()) return 0;
    dataselect::TDataInfomation info;
    info.ConnectKind = ConnectKind;
    const bool merged = row.GASSAN == GassanMerged || row.GASSAN == GassanMergedBranch;
    if (merged) {
        // What a split-data add killed before its move left beside the children goes first.
        TGassanDataCtl::RemoveAbandonedAdds(row.LOCALPATH);
        // A split data set that the copy holds in a folder its list does not name (a list cut
        // short, a folder put there by hand) is neither stored nor given up: the put-back stops
        // and names it, rather than take the share's child of that name away.
        std::vector<std::string> unlisted;
        for (const std::string& sub : subFolders(row.LOCALPATH)) {
            if (!holdsDatabase(sub)) continue;
            bool listed = false;
            for (const TDataListRec& child : row.CHILDLIST)
                listed = listed || LastPathComponent(StripTrailingSeparator(child.PASNAME)) == LastPathComponent(sub);
            if (!listed) unlisted.push_back(sub);
        }
        if (!unlisted.empty()) {
            std::vector<std::string> lines{"【フォルダ】"};
            for (const std::string& f : unlisted) lines.push_back("　" + f);
            kyoyu::ShowStateBox("分散データとして登録されていないフォルダがあるため、共有データの保管を中止します。\r"
                                "内容を確認して下さい。",
                                lines);
            return 0;
        }
    }
    // The share is held from the first copy to the last: no take-out starts in between and
    // finds the new parent with the old children.
    const int held = info.HoldShareForPutBack(row.PASNAME, row.LOCALPATH);
    if (held == -1) {
        kyoyu::ShowStateBox(info.DataInfo.Status == 10 ? kyoyu::DamagedText : kyoyu::InUseText,
                            kyoyu::OperatorLines(row.PASNAME, info.DataInfo));
        return -1;
    }
    if (held == 0) {
        std::vector<std::string> lines{"【共有データパス】", row.PASNAME};
        if (!info.ShareLockFailure.empty()) lines.insert(lines.end(), {"", "【ロックファイル】", info.ShareLockFailure});
        kyoyu::ShowStateBox("共有データの状態を書き込めないため、共有データの保管を中止します。", lines);
        return 0;
    }
    // A put-back that fails leaves the copy taken out; a share it did not hold before goes
    // back home, never marked by a copy that did not hold it.
    auto failed = [&] {
        info.SetShareStatus(row.LOCALPATH, 2);
        if (held == 2) info.SetShareStatus(row.PASNAME, 1);
        return 0;
    };
    // The children travel first, each into a staging folder beside its place: the share is
    // changed only once every copy has arrived, and a child is replaced only by a whole copy.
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
    if (merged) {
        clearStaleStaging(row);
        for (TDataListRec& child : row.CHILDLIST) {
            if (!holdsDatabase(child.LOCALPATH)) continue;
            const std::string staging = sibling(child.PASNAME, ".put-");
            removeQuietly(staging);
            info.SetShareStatus(child.LOCALPATH, 1);
            staged.push_back({&child, staging});
            if (!ShFileOpCopy(JoinPath(child.LOCALPATH, "*"), staging, FO_COPY)) {
                dropStaged();
                return failed();
            }
        }
    }
    if (!info.CopyBackToShare(row.PASNAME, row.LOCALPATH, silent == 1)) {
        dropStaged();
        return failed();
    }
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
    }
    // The row says stored only once every child is back: a put-back cut or failed before that
    // stays this copy's, and its operator puts it back again.
    if (!swapped) {
        info.SetShareStatus(row.LOCALPATH, 2);
        info.SetShareStatus(row.PASNAME, 2);
        return 0;
    }
    // Everything has landed: the copy is no longer the one taken out. A put-back cut from here
    // on leaves the share marked by this installation and a copy that is no taken one; the next
    // refresh or take-out here ends it and asks nothing.
    info.SetShareStatus(row.LOCALPATH, 1);
    row.KYOYULOCK = 0;
    UpdateDataListRecord(row, 0, true);
    dataselect::CutPoint("put.landed");
    // Child folders of the share that this copy no longer has go last, and only when every
    // child of the copy took its place.
    finishPutBack(info, row.PASNAME, row.LOCALPATH);
    return 1;
}
