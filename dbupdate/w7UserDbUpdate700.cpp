// Company-database update step 7.0.0: the data set's password moves to the scrambled settings key
// "データパスワードV2", then the files of folder 700 (layout C).
#include "core/accrecord.h"
#include "core/appinfo.h"
#include "core/scramblerkey.h"
#include "core/settingstables.h"
#include "core/textcipher.h"
#include "core/textroutines.h"
#include "db/statement.h"
#include "dbupdate/filesteps.h"
#include "dbupdate/updatesteps.h"

#include <stdexcept>

namespace w7UserDbUpdate700 {

void Describe(TDbUpdateListRec& r) {
    r.Major = 7;
    r.Minor1 = 0;
    r.Minor2 = 0;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 1;
    r.Title = AppInfo.Zaimu.AppTitle + "１５のデータ形式に変換 他";
    r.Description = "１）" + AppInfo.Zaimu.AppTitle + "１５のデータ形式に変換します。\r"
                    "２）「個人／農業」体系を新たに追加し、青色申告決算書（農業所得用）を作成します。";
    if (OemType == 1 || OemType == 2) r.Description += "\r３）個別原価管理機能を新たに追加します。";
}

int UpdateProc() {
    // Reading, deleting and writing share the one transaction of the work.
    dbupdate::CompanyWorkBefore([](db::Statement&) {
        TRegValue old;
        funcGetAccReg("基本設定", "データパスワード", "文字", old, "");
        const std::string password = TrimZenSpace(old.asString());
        funcDelAccReg("基本設定", "データパスワード");
        if (password.empty()) return;
        TEasyEncodeInfo info;
        // The key word is the installation's setting (its value is the product family's word).
        info.KeyWord = ScramblerKeyWord();
        EasyEncodeInit(info);
        info.TargetLength = 8;
        info.Count = 8;
        info.PlainText = password;
        EasyEncode(info);
        // The scrambler keeps up to eight letters and digits: a password it would shorten or
        // empty is not moved, and the whole step goes back with the plain key in its place.
        TEasyEncodeInfo check;
        check.KeyWord = info.KeyWord;
        EasyEncodeInit(check);
        check.TargetLength = 8;
        check.Count = 8;
        check.CodedText = info.CodedText;
        if (!EasyDecode(check) || check.PlainText != password)
            throw std::runtime_error("データパスワードを変換できないため、データの更新を中止します。\r"
                                     "データパスワードは英数字8文字以内で設定して下さい。");
        funcPutAccReg("基本設定", "データパスワードV2", "文字", TRegValue(info.CodedText));
    });
    return dbupdate::RunFileStep({7, 0, 0}, dbupdate::CurrentStepFacts());
}

}  // namespace w7UserDbUpdate700
