#pragma once
// The boxes of taking shared data out and putting it back (TDataSentakuListCtl::GetKyoyuData and
// PutKyoyuData in kyoyudata.cpp): the operator lines that name who holds a shared data set.
#include "dataselect/datainfo.h"
#include "dataselect/datalistrec.h"

#include <string>
#include <vector>

namespace kyoyu {

inline constexpr const char* InUseText = "共有データは現在使用されています。";
inline constexpr const char* DamagedText =
    "共有サーバー上のデータが破損しているため、共有データの取得を中止します。\r"
    "データのバックアップを行っている場合は、適正な方法で破損前の状態へ戻して下さい。";
inline constexpr const char* UnreachableText =
    "共有サーバーが起動していない、接続が切断されている または 共有サーバー上のデータ領域が削除された可能性があります。";

// "【データフォルダ】", the folder, "【オペレータ】", the holder's code (left out when there is
// none), "【オペレータ名】" and the holder's name, each value behind a full-width space.
std::vector<std::string> OperatorLines(const std::string& folder, const dataselect::TDataInfomationRec& info);
// The box "選択データの状態" (one OK button, red text, centred on the screen).
void ShowStateBox(const std::string& text, const std::vector<std::string>& details);
// The shared folder is marked taken out by this installation's operator and the working copy in
// local carries the mark too: a take-out of this installation that is under way, cut short, or
// done. (A mark that names no installation, of an earlier version, is judged by the working copy
// alone, as it was.)
bool HeldByWorkingCopy(const std::string& share, const std::string& local);
// The shared folder's mark names this installation and operator but the working copy in local
// is not marked taken out: a take-out cut between its two marks (nothing copied yet), or a
// put-back cut after everything had landed. Neither leaves anything to ask.
bool HeldWithoutWorkingCopy(const std::string& share, const std::string& local);
// Ends what such a put-back (or take-out) left: the share's split data sets that the copy no
// longer has and that this installation marked go, and the share is free again. True when the
// share was in that state.
bool EndLandedRelease(const TDataSentakuRec& row);

}  // namespace kyoyu
