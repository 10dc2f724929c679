#pragma once
// The boxes of taking shared data out and putting it back (TDataSentakuListCtl::GetKyoyuData and
// PutKyoyuData in kyoyudata.cpp): the operator lines that name who holds a shared data set.
#include "dataselect/datainfo.h"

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
// The shared folder is marked taken out by the working copy in local: a take-out of this
// installation that is under way, cut short, or done.
bool HeldByWorkingCopy(const std::string& share, const std::string& local);

}  // namespace kyoyu
