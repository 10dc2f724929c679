#pragma once
// The data-check hook of this tool (DataKensyouProc): validates a company database and marks a
// damaged data set, in the data list (DATA_STATUS 1) and in its settings file (status 10).
#include <string>

struct TValidateResult;  // core/datamodule.h

namespace linkage {

inline constexpr const char* kDataDamagedMessage =
    "データ検証の結果、このデータは破損している恐れがあります。\rデータのバックアップを行っている場合は、"
    "適正な方法で破損前の状態へ戻して下さい。\rご不明な点がございましたら、お問い合わせ先をご確認の上ご連絡下さい。";

// 1 when the company database of the folder validated cleanly, else 0 (SystemDef.DataDamaged is
// then 1). host empty or "127.0.0.1" validates on this computer. Unless silent the damage is
// shown. Errors while marking are swallowed. A check that could not run marks nothing and gives
// 1, so that the caller goes on; unless silent the clerk is told why it could not run.
int LinkageDataKensyou(const std::string& host, const std::string& folder, bool silent);

// The text that tells the clerk why the data could not be checked.
std::string NotCheckedMessage(const TValidateResult& r);

}  // namespace linkage
