// The signed-on operator's settings: SYSDEF, the operator's SYSREG values, SYSTEMINI rows 10 and
// 20, the sign-on record and the style strings of STYLECOLOR.
#include "core/accrecord.h"
#include "core/datamodule.h"
#include "core/dberror.h"
#include "core/fontpick.h"
#include "core/lockretry.h"
#include "core/systemini.h"
#include "core/textroutines.h"

#include <QFont>

#include <array>
#include <memory>
#include <stdexcept>

#include <initializer_list>
#include <string>
#include <utility>

namespace {

// These two words tell funcGetSysReg and funcPutSysReg whether a value is a number or text. Reads
// and writes share the constants, so a key is read with the same type word it was stored with.
const char* const kInteger = "整数";
const char* const kText = "文字";
// The text announces the end of the application, but the code here only shows it: fnGetSysDef then
// returns false and leaves the ending to its caller.
const char* const kGetFailed = "システム情報の取得に失敗しました。\rアプリケーションを終了します。";
const char* const kPutFailed = "システム情報の書き込みに失敗しました。\r現在のシステム設定は保存されません。";

// Editions 1 and 2 share one set of defaults and some SYSREG keys that the other editions neither
// read nor write. The two differ in one place here: the load forces AllSisetuSwitch to 1 for
// edition 2.
bool partnerEdition() { return OemType == 1 || OemType == 2; }

// SYSREG reads: a missing key is stored with its default; a failed read (reported by
// funcGetSysReg) leaves the default.
std::int32_t regInt(TDM& dm, const std::string& code, const std::string& def, std::int32_t key) {
    // The key decides whose value this is: the overload below passes the signed-on operator's key,
    // while fnGetSysDef passes a group key for the one value that operators of a group share.
    TRegValue v{def};
    dm.funcGetSysReg(code, kInteger, v, key, def);
    return v.asInt();
}
// Needs SystemDef.OpKey to be set already. The default goes through text because that is the form
// in which funcGetSysReg stores it for a missing key.
std::int32_t regInt(TDM& dm, const std::string& code, std::int32_t def) {
    return regInt(dm, code, std::to_string(def), SystemDef.OpKey);
}
std::string regText(TDM& dm, const std::string& code, const std::string& def) {
    TRegValue v{def};
    dm.funcGetSysReg(code, kText, v, SystemDef.OpKey, def);
    return v.asString();
}
void putInt(TDM& dm, const std::string& code, std::int32_t value) {
    dm.funcPutSysReg(code, kInteger, SystemDef.OpKey, TRegValue(value));
}
void putText(TDM& dm, const std::string& code, const std::string& value) {
    dm.funcPutSysReg(code, kText, SystemDef.OpKey, TRegValue(value));
}
// Writes in list order, so when a code is written twice the later value stands; createOperatorRow
// relies on this for the partner editions.
void putInts(TDM& dm, std::initializer_list<std::pair<const char*, std::int32_t>> values) {
    for (const auto& [code, value] : values) putInt(dm, code, value);
}

// Bits are counted from 1, the lowest. With value 5 (binary 101), bit 1 gives 1, bit 2 gives 0 and
// bit 3 gives 1.
int bit(std::int32_t value, int n) { return (value >> (n - 1)) & 1; }

// The report titles: key, default, and where the value goes.
struct TitleKey {
    // The SYSREG key must stay as it is once in use: under a changed key the load would find
    // nothing and store the default title again.
    const char* code;
    const char* def;
    // Exactly one of single and array is set in each row of kTitles; titleField takes single when
    // it is there and looks at index only for an array.
    std::string TSystemDef::*single;
    std::array<std::string, 3> TSystemDef::*array;
    int index;
};
// In the arrays, index 0 holds the 全科目 titles, 1 the 定形A4 titles and 2 the 定形A3 titles. Not each
// slot has a row: BSTitles[1], AssetTitles[2], LiabilityTitles[2], HanbaiTitles[0] and
// HanbaiTitles[2] have no key, so they are empty after a load and are not saved.
const std::array<TitleKey, 12> kTitles{{
    {"試算表タイトル", "試　算　表", &TSystemDef::SisanTitle, nullptr, 0},
    {"２期試算表タイトル", "２期比較試算表", &TSystemDef::Sisan2Title, nullptr, 0},
    {"全科目ＢＳタイトル", "資産・負債・純資産", nullptr, &TSystemDef::BSTitles, 0},
    {"全科目資産タイトル", "資産の部", nullptr, &TSystemDef::AssetTitles, 0},
    {"全科目負債タイトル", "負債・純資産の部", nullptr, &TSystemDef::LiabilityTitles, 0},
    {"全科目ＰＬタイトル", "損益", nullptr, &TSystemDef::PLTitles, 0},
    {"定形A4資産タイトル", "資産の部", nullptr, &TSystemDef::AssetTitles, 1},
    {"定形A4負債タイトル", "負債・純資産の部", nullptr, &TSystemDef::LiabilityTitles, 1},
    {"定形A4ＰＬタイトル", "損益", nullptr, &TSystemDef::PLTitles, 1},
    {"定形A4販売費タイトル", "販売費・一般管理費", nullptr, &TSystemDef::HanbaiTitles, 1},
    {"定形A3ＢＳタイトル", "資産・負債・純資産", nullptr, &TSystemDef::BSTitles, 2},
    {"定形A3ＰＬタイトル", "損益", nullptr, &TSystemDef::PLTitles, 2},
}};

// Returns a reference into the given settings, so the load can assign through it and the save can
// read through it with the same table.
std::string& titleField(TSystemDef& s, const TitleKey& t) {
    return t.single ? s.*(t.single) : (s.*(t.array))[static_cast<std::size_t>(t.index)];
}

// The eight dictionary-opening values in the order they are read and written.
struct DicKey {
    const char* code;
    std::int32_t TSystemDef::*field;
};
// The position matters: fnGetSysDef pairs these rows by index with its dicDefaults array. Whoever
// moves or adds a row has to change that array in the same way.
const std::array<DicKey, 8> kDicKeys{{
    {"摘要＿辞書開く区分", &TSystemDef::TekiyoDicOpen},
    {"摘要＿連想開く区分", &TSystemDef::TekiyoRensoOpen},
    {"摘要＿自動開く区分", &TSystemDef::TekiyoAutoOpen},
    {"摘要＿入力なし区分", &TSystemDef::TekiyoNoInput},
    {"取引先＿辞書開く区分", &TSystemDef::TorihikiDicOpen},
    {"取引先＿連想開く区分", &TSystemDef::TorihikiRensoOpen},
    {"取引先＿自動開く区分", &TSystemDef::TorihikiAutoOpen},
    {"取引先＿入力なし区分", &TSystemDef::TorihikiNoInput},
}};

// A new operator's SYSDEF row and SYSREG values.
void createOperatorRow(TDM& dm) {
    const bool partner = partnerEdition();
    // Columns not named here take what the table gives them by default; the second SELECT in
    // fnGetSysDef brings those values into SystemDef along with the ones set here. SankakuPlus is
    // a fixed 1 in the text and has no parameter.
    dm.IBQSysDefPut.setSql(
        "INSERT INTO SYSDEF(OPCODE,SankakuPlus,ColHeaderColor,ColHeaderGradColor1,ColHeaderGradColor2,\n"
        "ClientColor,ClientColor1,ClientColor2,TotalColor,ActiveColor,NetColor1,NetColor2,PLineColor1,PLineColor2,DICSWITCH,DicTekAuto,DicTorAuto)\n"
        "VALUES(:OPCODE,1,:ColHeaderColor,:ColHeaderGradColor1,:ColHeaderGradColor2,\n"
        ":ClientColor,:ClientColor1,:ClientColor2,:TotalColor,:ActiveColor,:NetColor1,:NetColor2,:PLineColor1,:PLineColor2,:DICSWITCH,:DicTekAuto,:DicTorAuto)");
    auto& q = dm.IBQSysDefPut;
    q.setInt("OPCODE", SystemDef.OpKey)
        .setInt("ColHeaderColor", 0xDBDBDB)
        .setInt("ColHeaderGradColor1", 0xFFFFFF)
        .setInt("ColHeaderGradColor2", 0xDBDBDB)
        .setInt("ClientColor", DefClientColor)
        .setInt("ClientColor1", 0xFFFFFF)
        .setInt("ClientColor2", DefClientColor2)
        .setInt("TotalColor", DefTotalColor)
        .setInt("ActiveColor", DefActiveColor)
        .setInt("NetColor1", 0xD7FFD7)
        .setInt("NetColor2", 0xD7FFD7)
        .setInt("PLineColor1", 0x7900)
        .setInt("PLineColor2", 0x7900)
        .setInt("DICSWITCH", partner ? 2 : 0)
        .setInt("DicTekAuto", partner ? 2 : 1)
        .setInt("DicTorAuto", partner ? 0 : 1);
    q.execute();

    // Stored values win over the defaults of the load. A new operator therefore starts with both
    // 自動開く keys at 1, although dicDefaults in fnGetSysDef would give 0 to an operator whose keys
    // are missing.
    putInts(dm, {{"摘要＿辞書開く区分", 1}, {"摘要＿連想開く区分", 0}, {"摘要＿自動開く区分", 1},
                 {"摘要＿入力なし区分", 0}, {"取引先＿辞書開く区分", 1}, {"取引先＿連想開く区分", 0},
                 {"取引先＿自動開く区分", 1}, {"取引先＿入力なし区分", 0}});
    if (partner) {
        // These are the same values that fnGetSysDef uses as partner defaults for missing keys. A
        // change to one place belongs in the other too, or new operators and operators with
        // missing keys would start differently.
        putInts(dm, {{"次項目移動区分", 1}, {"科目コード桁数", 0}, {"補助コード桁数", 0}, {"部門コード桁数", 1},
                     {"仕訳日付フォーカス", 1}, {"元帳最終行残高出力区", 1}, {"試算表集計出力区分", 1},
                     {"元帳１行出力区分", 0}, {"元帳付箋マーク出力区", 0}, {"連想辞書抽出条件区分", 1}});
        // Overwrites the eight values written just above, so it has to come after them. Three of
        // them change: 摘要＿辞書開く区分 from 1 to 0, 摘要＿連想開く区分 from 0 to 1, and 取引先＿自動開く区分 from 1 to 0.
        putInts(dm, {{"摘要＿辞書開く区分", 0}, {"摘要＿連想開く区分", 1}, {"摘要＿自動開く区分", 1},
                     {"摘要＿入力なし区分", 0}, {"取引先＿辞書開く区分", 1}, {"取引先＿連想開く区分", 0},
                     {"取引先＿自動開く区分", 0}, {"取引先＿入力なし区分", 0}});
    }
}

// Expects a query whose fetch has just succeeded, and copies its current row into the global
// SystemDef. A column added here also needs its place in the UPDATE of fnPutSysDef, or a changed
// value would be lost at the next load.
void readSysDefRow(const db::Statement& q) {
    TSystemDef& s = SystemDef;
    auto i = [&](const char* col) { return q.field(col).asInt(); };
    auto t = [&](const char* col) { return q.field(col).asString(); };
    s.DataDir = t("DATADIR");
    s.PrinterName = t("PRINTERNAME");
    s.MFLeft = i("MFLEFT");
    s.MFTop = i("MFTOP");
    s.MFWidth = i("MFWIDTH");
    s.MFHeight = i("MFHEIGHT");
    s.LastMenu = i("LASTMENU");
    s.FontName = t("FONTNAME");
    s.FontSize = i("FONTSIZE");
    s.FontStyle = i("FONTSTYLE");
    s.FontCharSet = i("FONTCHARSET");
    s.FontHeight = i("FONTHEIGHT");
    s.GridResize = i("GRIDRESIZE");
    s.ShowHint = i("SHOWHINT");
    s.GridMaxRow = i("GRIDMAXROW");
    s.GridRsiz = i("GRIDRSIZ");
    s.ClientColor = i("CLIENTCOLOR");
    s.ClientColor1 = i("CLIENTCOLOR1");
    s.ClientColor2 = i("CLIENTCOLOR2");
    s.ClientColor3 = i("CLIENTCOLOR3");
    s.ForeColor = i("FORECOLOR");
    s.BorderColor = i("BORDERCOLOR");
    s.ActiveColor = i("ACTIVECOLOR");
    s.ThruBorderColor = i("THRUBORDERCOLOR");
    s.ColHeaderColor = i("COLHEADERCOLOR");
    s.FixedTopColor = i("FIXEDTOPCOLOR");
    s.RowHeaderColor = i("ROWHEADERCOLOR");
    s.FixedLeftColor = i("FIXEDLEFTCOLOR");
    s.TotalColor = i("TOTALCOLOR");
    s.NetColor1 = i("NETCOLOR1");
    s.NetColor2 = i("NETCOLOR2");
    s.PLineColor1 = i("PLINECOLOR1");
    s.PLineColor2 = i("PLINECOLOR2");
    s.PreviewZOOM = i("PREVIEWZOOM");
    s.PanelColor = i("PANELCOLOR");
    s.PanelBackColor = i("PANELBACKCOLOR");
    s.MenuPrintSw = i("MENUPRINTSW");
    s.HojWait = i("HOJWAIT");
    s.DicSwitch = i("DICSWITCH");
    s.DicTekAuto = i("DICTEKAUTO");
    s.DicTorAuto = i("DICTORAUTO");
    s.DicUsednt = i("DICUSEDNT");
    s.DicType = i("DICTYPE");
    s.DicNum1 = i("DICNUM1");
    s.DicNum2 = i("DICNUM2");
    s.DicSortType = i("DICSORTTYPE");
    s.ColHeaderGradColor1 = i("COLHEADERGRADCOLOR1");
    s.ColHeaderGradColor2 = i("COLHEADERGRADCOLOR2");
    // A gradient colour of 0 counts as not set, so 0 cannot be kept as a colour. The replacement
    // goes into SystemDef and therefore into the row at the next fnPutSysDef. The second colour's
    // replacement, 0xBBBBBB, differs from the 0xDBDBDB that a new operator's row gets.
    if (s.ColHeaderGradColor1 == 0) s.ColHeaderGradColor1 = 0xFFFFFF;
    if (s.ColHeaderGradColor2 == 0) s.ColHeaderGradColor2 = 0xBBBBBB;
    s.ShowDataSentaku = i("SHOWDATASENTAKU");
    s.ZenkaiDrive = t("ZENKAIDRIVE");
    s.UserPrint = i("USERPRINT");
    s.SwkTotal = i("SWKTOTAL");
    s.SwkLine = i("SWKLINE");
    s.KingakuPlus = i("KINGAKUPLUS");
    s.ZeroPrint = i("ZEROPRINT");
    s.SankakuPlus = i("SANKAKUPLUS");
    s.TEK_AUTOUP = i("TEK_AUTOUP");
    s.TOR_AUTOUP = i("TOR_AUTOUP");
    s.Reserve1 = i("RESERVE1");
    s.Reserve2 = i("RESERVE2");
    s.Reserve3 = i("RESERVE3");
    s.Reserve4 = i("RESERVE4");
    s.Reserve5 = i("RESERVE5");
    s.SSTR = t("SSTR");
}

// Works on the packed Reserve2 and Reserve4, so readSysDefRow has to run first. joinBits is the
// reverse and must know the same bit positions.
void splitBits() {
    TSystemDef& s = SystemDef;
    s.Reserve2Bit1 = bit(s.Reserve2, 1);
    s.Reserve2Bit2 = bit(s.Reserve2, 2);
    s.Reserve4Bit1 = bit(s.Reserve4, 1);
    s.Reserve4Bit2 = bit(s.Reserve4, 2);
    s.Reserve4Bit3 = bit(s.Reserve4, 3);
    s.Reserve4Bit4 = bit(s.Reserve4, 4);
    // Bits 5 and 6 together make one choice of 0, 1 or 2, and bit 5 wins. Reserve4 = 16 gives 1
    // and 32 gives 2; 48, with both bits set, gives 1, and joinBits then writes it back as 16.
    s.Reserve4Bit56 = bit(s.Reserve4, 5) ? 1 : bit(s.Reserve4, 6) ? 2 : 0;
    s.Reserve4Bit7 = bit(s.Reserve4, 7);
    s.Reserve4Bit8 = bit(s.Reserve4, 8);
    s.Reserve4Bit9 = bit(s.Reserve4, 9);
    s.Reserve4Bit10 = bit(s.Reserve4, 10);
    s.Reserve4Bit11 = bit(s.Reserve4, 11);
}

// Builds both numbers from zero out of the single fields. The fields alone decide what is saved: a
// value put straight into Reserve2 or Reserve4 does not survive fnPutSysDef, and a bit without a
// field is written as 0.
void joinBits() {
    TSystemDef& s = SystemDef;
    // Only a field of exactly 1 sets its bit; other values leave it clear. This matters for
    // Reserve4Bit7, which can come from SYSREG and need not be 0 or 1.
    auto set = [](std::int32_t& v, int n, std::int32_t field) {
        if (field == 1) v |= (1 << (n - 1));
    };
    std::int32_t r2 = 0;
    set(r2, 1, s.Reserve2Bit1);
    set(r2, 2, s.Reserve2Bit2);
    s.Reserve2 = r2;
    // With Reserve4Bit1 = 1, Reserve4Bit56 = 2 and Reserve4Bit7 = 1 and the other fields 0, the
    // result is 1 + 32 + 64 = 97. splitBits turns 97 into the same fields again.
    std::int32_t r4 = 0;
    set(r4, 1, s.Reserve4Bit1);
    set(r4, 2, s.Reserve4Bit2);
    set(r4, 3, s.Reserve4Bit3);
    set(r4, 4, s.Reserve4Bit4);
    // Shift 4 is bit 5 and shift 5 is bit 6 in the counting from 1 used by bit(). At most one of
    // the two is set, and a value of 0 sets neither.
    if (s.Reserve4Bit56 == 1) r4 |= 1 << 4;
    if (s.Reserve4Bit56 == 2) r4 |= 1 << 5;
    set(r4, 7, s.Reserve4Bit7);
    set(r4, 8, s.Reserve4Bit8);
    set(r4, 9, s.Reserve4Bit9);
    set(r4, 10, s.Reserve4Bit10);
    set(r4, 11, s.Reserve4Bit11);
    s.Reserve4 = r4;
}

// SYSTEMINI row 10 (company lines and numbers) and row 20 (every operator may use every
// facility). Errors pass on: the load's transaction is active.
void readSystemIni(TDM& dm) {
    TSystemDef& s = SystemDef;
    // The fields are emptied first, so that a database without row 10 does not leave the values of
    // an earlier load standing.
    s.CompanyName.clear();
    s.CompanyAddress.clear();
    s.CompanyTel.clear();
    s.SysIni10Reserve1 = s.SysIni10Reserve2 = s.SysIni10Reserve3 = 0;
    TSystemIniRec row10;
    row10.REC = 10;
    if (dm.GetSysIni(row10)) {
        // SSTR holds several named values in one text; each company line is picked out by its
        // name.
        s.CompanyName = TDM::GetTextValue(row10.SSTR, "NAME");
        s.CompanyAddress = TDM::GetTextValue(row10.SSTR, "JYUSHO");
        s.CompanyTel = TDM::GetTextValue(row10.SSTR, "TEL");
        s.SysIni10Reserve1 = row10.RESERVE1;
        s.SysIni10Reserve2 = row10.RESERVE2;
        s.SysIni10Reserve3 = row10.RESERVE3;
    }
    // 0 is the answer when row 20 does not exist. fnGetSysDef may still raise the switch to 1 for
    // edition 2, so this has to run before that step.
    s.AllSisetuSwitch = 0;
    TSystemIniRec row20;
    row20.REC = 20;
    if (dm.GetSysIni(row20)) s.AllSisetuSwitch = row20.RESERVE1;
}

// The operator's font when it is installed (or stands in for one); otherwise the main window's.
void applyUserFont() {
    TSystemDef& s = SystemDef;
    const std::string family = InstalledScreenFont(s.FontName);
    if (family.empty()) {
        // An earlier UserFont is kept, so loading again with a font that is not installed does not
        // replace a font already in use. With neither a UserFont nor a DefaultFont the pointer
        // stays null.
        if (!s.UserFont && s.DefaultFont) s.UserFont = std::make_shared<QFont>(*s.DefaultFont);
        return;
    }
    // Starts from a copy of the default font, so what the operator's settings do not cover stays
    // as in the main window. The result becomes a new shared object; whoever still holds the old
    // pointer keeps the old font unchanged.
    QFont f = s.DefaultFont ? *s.DefaultFont : QFont();
    f.setFamily(QString::fromStdString(family));
    // Qt accepts only point sizes above 0, so a size of 0 or less leaves the default font's size.
    if (s.FontSize > 0) f.setPointSize(s.FontSize);
    // FontStyle is 0 for plain, 1 for bold, 2 for italic and 3 for both. Any other number gives a
    // plain font.
    f.setBold(s.FontStyle == 1 || s.FontStyle == 3);
    f.setItalic(s.FontStyle == 2 || s.FontStyle == 3);
    // FontCharSet has no counterpart: Qt fonts cover every script they hold.
    s.UserFont = std::make_shared<QFont>(f);
}

}  // namespace

// Loads in layers, each able to override the one before: the SYSDEF row, its packed bits,
// SYSTEMINI, then the operator's SYSREG values. SystemDef.OpKey and GroupID must be set
// beforehand. On failure the message has been shown and the result is false, and SystemDef may
// then hold a mixture of old and new values, since it is filled directly.
bool TDM::fnGetSysDef() {
    TSystemDef& s = SystemDef;
    try {
        // Copies of a new operator signing on at once insert the same SYSDEF row: the load starts
        // over after such a conflict (it reads before it writes).
        lockretry::run(IBTransactionDEF, [&] {
            // A repeated attempt can find the query still open from the one that failed, so it is
            // closed before its text is set again.
            IBQSysDefGet.close();
            IBQSysDefGet.setSql("SELECT * FROM SYSDEF WHERE OPCODE=:OPCODE");
            IBQSysDefGet.setInt("OPCODE", s.OpKey);
            IBQSysDefGet.execute();
            // No row means the operator signs on for the first time. The row is created and read
            // back in the same way as an existing one, so both cases continue on one path.
            if (!IBQSysDefGet.fetch()) {
                IBQSysDefGet.close();
                createOperatorRow(*this);
                IBQSysDefGet.setSql("SELECT * FROM SYSDEF WHERE OPCODE=:OPCODE");
                IBQSysDefGet.setInt("OPCODE", s.OpKey);
                IBQSysDefGet.execute();
                // A plain runtime_error is no db::Error and so belongs to the second handler
                // below, which shows this text as the detail of the message.
                if (!IBQSysDefGet.fetch()) throw std::runtime_error("SYSDEF row of the operator was not created");
            }
            s.MenuCallResult = 0;
            readSysDefRow(IBQSysDefGet);
            IBQSysDefGet.close();
            // Has to follow the reading of the row, and has to come before the SYSREG part, which
            // takes Reserve4Bit7 as a default and then replaces it.
            splitBits();
            readSystemIni(*this);

            // These are the values for editions other than 1 and 2, which do not read most of the
            // matching keys. SisanSyukeiKbn and MotochoFusenKbn are the exceptions: they are read
            // further down for each edition, with the value set here or in the partner block as
            // the default.
            s.NextItemMove = 0;
            s.KamokuKeta = s.HojoKeta = s.BumonKeta = 0;
            s.SiwakeDateFocus = 2;
            s.SisanSyukeiKbn = 0;
            s.Motocho1LineKbn = s.MotochoFusenKbn = s.RensoChushutsuKbn = 0;
            const bool partner = partnerEdition();
            if (partner) {
                s.NextItemMove = regInt(*this, "次項目移動区分", 1);
                // The digit counts are kept in one byte, so only 0 to 255 come through unchanged;
                // a stored 256 would become 0.
                s.KamokuKeta = static_cast<std::uint8_t>(regInt(*this, "科目コード桁数", 0));
                s.HojoKeta = static_cast<std::uint8_t>(regInt(*this, "補助コード桁数", 0));
                s.BumonKeta = static_cast<std::uint8_t>(regInt(*this, "部門コード桁数", 1));
                // Overrides what row 20 of SYSTEMINI said, whether it exists or not.
                if (OemType == 2) s.AllSisetuSwitch = 1;
                s.SiwakeDateFocus = static_cast<std::uint8_t>(regInt(*this, "仕訳日付フォーカス", 1));
                // Replaces the bit taken from SYSDEF, so the default for the partner editions is 1
                // whatever the row holds. A value already stored in SYSREG still wins in the read
                // below.
                s.Reserve4Bit7 = 1;
                s.SisanSyukeiKbn = 1;
                s.Motocho1LineKbn = regInt(*this, "元帳１行出力区分", 0);
                s.MotochoFusenKbn = regInt(*this, "元帳付箋マーク出力区", 0);
                s.RensoChushutsuKbn = regInt(*this, "連想辞書抽出条件区分", 1);
            }
            // The field serves as its own default. Outside the partner editions bit 7 of Reserve4
            // counts only until the key exists; from then on the SYSREG value decides. For
            // example, with Reserve4 = 64 and no key, 1 is stored and used.
            s.Reserve4Bit7 = regInt(*this, "元帳最終行残高出力区", s.Reserve4Bit7);
            s.SisanSyukeiKbn = regInt(*this, "試算表集計出力区分", s.SisanSyukeiKbn);
            s.MotochoTitleKbn = regInt(*this, "元帳タイトル出力区分", partner ? 1 : 0);
            // The default runs opposite to its neighbours: 0 for the partner editions and 1 for
            // the others.
            s.SisanBSKaipageKbn = regInt(*this, "試算表ＢＳ改ページ区", partner ? 0 : 1);
            s.SisanTitleKbn = regInt(*this, "試算表タイトル出力区", partner ? 1 : 0);
            s.SisanKikanKbn = regInt(*this, "試算表期間出力区分", partner ? 1 : 0);

            // kTitles does not reach each slot of these arrays, so they are emptied first;
            // otherwise the slots without a key would keep whatever they held before.
            for (auto* titles : {&s.BSTitles, &s.AssetTitles, &s.LiabilityTitles, &s.PLTitles, &s.HanbaiTitles})
                titles->fill(std::string());
            for (const TitleKey& t : kTitles) titleField(s, t) = regText(*this, t.code, t.def);

            // Kept per group and not per operator: group 3 uses key 3 * 10000 + 9999 = 39999.
            // fnPutSysDef does not write this value, so saving one operator's settings leaves the
            // group's setting alone.
            s.DataCheckMode = regInt(*this, "データ破損チェック区", "1", s.GroupID * 10000 + 9999);

            s.ServerDataPlace = regInt(*this, "サーバのデータの場所", 0);
            s.TekiyoEditMode = regInt(*this, "摘要項目の編集モード", 0);
            s.TekiyoInputKbn = regInt(*this, "摘要項目の入力区分", 0);
            s.TorihikisakiInputKbn = regInt(*this, "取引先項目の入力区分", 0);
            s.UramenKeisenKbn = regInt(*this, "裏面の罫線印刷区分", 0);
            s.ZeiCodePrintKbn = regInt(*this, "消費税コード印刷区分", 1);
            // Outside the partner editions the stored value has no effect, and the next save
            // writes the 1 back to SYSREG.
            if (!partner) s.ZeiCodePrintKbn = 1;
            s.TegataSousaiKbn = regInt(*this, "決算書手形相殺区分", 0);
            s.HanbaihiKumiireKbn = regInt(*this, "決算書販売費組入区分", 0);
            s.SisanGyosuKbn = regInt(*this, "試算表行数調整区分", 0);
            s.RensoCodeInputKbn = regInt(*this, "連想辞書コード入力区", 0);
            s.RensoListOrder = regInt(*this, "連想辞書リスト並び順", 0);
            s.MotochoFusenKbn = regInt(*this, "元帳付箋マーク出力区", s.MotochoFusenKbn);
            // In the order of kDicKeys: only the two 辞書開く keys default to 1. A new operator does
            // not get these defaults, because createOperatorRow has already stored all eight keys.
            const std::array<std::int32_t, 8> dicDefaults{1, 0, 0, 0, 1, 0, 0, 0};
            for (std::size_t k = 0; k < kDicKeys.size(); ++k)
                s.*(kDicKeys[k].field) = regInt(*this, kDicKeys[k].code, dicDefaults[k]);

            s.DataListProgress = nullptr;
            fnGetSysDataBaseVer();
            applyUserFont();
        });
        return true;
    } catch (const db::Error& e) {
        // The exception may come while the query is open, so both handlers close it before they
        // report.
        IBQSysDefGet.close();
        HandleDbError(e, "TDM.fnGetSysDef", kGetFailed);
    } catch (const std::exception& e) {
        IBQSysDefGet.close();
        ShowDetailMsg(kGetFailed, e.what(), ui::MsgKind::Error);
    }
    return false;
}

// Saves in two steps: first the SYSDEF row, then the SYSREG values. When the row cannot be saved,
// the message is shown, the result is false and no SYSREG value is written. A result of true
// therefore speaks for the row only.
bool TDM::fnPutSysDef() {
    TSystemDef& s = SystemDef;
    // Must come before the UPDATE, which sends Reserve2 and Reserve4 and not the single bit
    // fields. Reserve4Bit7 is saved twice, here as a bit and below in SYSREG, and the load prefers
    // the SYSREG value.
    joinBits();
    try {
        // Another copy of the same operator may be saving the row at this moment: tried again.
        lockretry::run(IBTransactionDEF, [&] {
            // Shouhyou is not written: no part of this system reads it, and writing it empty would
            // wipe what the accounting program keeps there.
            IBQSysDefPut.setSql(
                "UPDATE SYSDEF SET\n"
                "DataDir=:DataDir,\n"
                "PrinterName=:PrinterName,\n"
                "MFTop=:MFTop,MFLeft=:MFLeft,MFWidth=:MFWidth,MFHeight=:MFHeight,\n"
                "LastMenu=:LastMenu,\n"
                "FontName=:FontName,FontSize=:FontSize,FontStyle=:FontStyle,FontCharset=:FontCharset,\n"
                "FontHeight=:FontHeight,\n"
                "GridResize=:GridResize,\n"
                "ShowHint=:ShowHint,\n"
                "GridMaxRow=:GridMaxRow,\n"
                "GridRsiz=:GridRsiz,\n"
                "ClientColor=:ClientColor,\n"
                "ClientColor1=:ClientColor1,\n"
                "ClientColor2=:ClientColor2,\n"
                "ClientColor3=:ClientColor3,\n"
                "ForeColor=:ForeColor,\n"
                "BorderColor=:BorderColor,\n"
                "ActiveColor=:ActiveColor,\n"
                "ThruBorderColor=:ThruBorderColor,\n"
                "ColHeaderColor=:ColHeaderColor,\n"
                "FixedTopColor=:FixedTopColor,\n"
                "RowHeaderColor=:RowHeaderColor,\n"
                "FixedLeftColor=:FixedLeftColor,\n"
                "TotalColor=:TotalColor,\n"
                "NetColor1=:NetColor1,\n"
                "NetColor2=:NetColor2,\n"
                "PLineColor1=:PLineColor1,\n"
                "PLineColor2=:PLineColor2,\n"
                "PreviewZOOM=:PreviewZOOM,\n"
                "PanelColor=:PanelColor,\n"
                "PanelBackColor=:PanelBackColor,\n"
                "MenuPrintSw=:MenuPrintSw,\n"
                "HojWait=:HojWait,\n"
                "DicSwitch=:DicSwitch,\n"
                "DicTekAuto=:DicTekAuto,\n"
                "DicTorAuto=:DicTorAuto,\n"
                "DicUsednt=:DicUsednt,\n"
                "DicType=:DicType,\n"
                "DicNum1=:DicNum1,\n"
                "DicNum2=:DicNum2,\n"
                "DicSortType=:DicSortType,\n"
                "ColHeaderGradColor1=:ColHeaderGradColor1,\n"
                "ColHeaderGradColor2=:ColHeaderGradColor2,\n"
                "ShowDataSentaku=:ShowDataSentaku,\n"
                "ZenkaiDrive=:ZenkaiDrive,\n"
                "UserPrint=:UserPrint,\n"
                "SwkTotal=:SwkTotal,\n"
                "SwkLine=:SwkLine,\n"
                "KingakuPlus=:KingakuPlus,\n"
                "ZeroPrint=:ZeroPrint,\n"
                "SankakuPlus=:SankakuPlus,\n"
                "TEK_AUTOUP=:TEK_AUTOUP,\n"
                "TOR_AUTOUP=:TOR_AUTOUP,\n"
                "Reserve1=:Reserve1,\n"
                "Reserve2=:Reserve2,\n"
                "Reserve3=:Reserve3,\n"
                "Reserve4=:Reserve4,\n"
                "Reserve5=:Reserve5,\n"
                "SSTR=:SSTR\n"
                "WHERE OPCODE=:OPCODE");
            // Parameters are bound by name, so their order is free, but each name has to match one
            // in the text above. A new column needs a line in both places and one in
            // readSysDefRow.
            auto& q = IBQSysDefPut;
            q.setString("DataDir", s.DataDir).setString("PrinterName", s.PrinterName);
            q.setInt("MFTop", s.MFTop).setInt("MFLeft", s.MFLeft).setInt("MFWidth", s.MFWidth).setInt("MFHeight", s.MFHeight);
            q.setInt("LastMenu", s.LastMenu).setString("FontName", s.FontName).setInt("FontSize", s.FontSize);
            q.setInt("FontStyle", s.FontStyle).setInt("FontCharset", s.FontCharSet).setInt("FontHeight", s.FontHeight);
            q.setInt("GridResize", s.GridResize).setInt("ShowHint", s.ShowHint).setInt("GridMaxRow", s.GridMaxRow);
            q.setInt("GridRsiz", s.GridRsiz).setInt("ClientColor", s.ClientColor).setInt("ClientColor1", s.ClientColor1);
            q.setInt("ClientColor2", s.ClientColor2).setInt("ClientColor3", s.ClientColor3).setInt("ForeColor", s.ForeColor);
            q.setInt("BorderColor", s.BorderColor).setInt("ActiveColor", s.ActiveColor);
            q.setInt("ThruBorderColor", s.ThruBorderColor).setInt("ColHeaderColor", s.ColHeaderColor);
            q.setInt("FixedTopColor", s.FixedTopColor).setInt("RowHeaderColor", s.RowHeaderColor);
            q.setInt("FixedLeftColor", s.FixedLeftColor).setInt("TotalColor", s.TotalColor);
            q.setInt("NetColor1", s.NetColor1).setInt("NetColor2", s.NetColor2);
            q.setInt("PLineColor1", s.PLineColor1).setInt("PLineColor2", s.PLineColor2);
            q.setInt("PreviewZOOM", s.PreviewZOOM).setInt("PanelColor", s.PanelColor);
            q.setInt("PanelBackColor", s.PanelBackColor).setInt("MenuPrintSw", s.MenuPrintSw).setInt("HojWait", s.HojWait);
            q.setInt("DicSwitch", s.DicSwitch).setInt("DicTekAuto", s.DicTekAuto).setInt("DicTorAuto", s.DicTorAuto);
            q.setInt("DicUsednt", s.DicUsednt).setInt("DicType", s.DicType).setInt("DicNum1", s.DicNum1);
            q.setInt("DicNum2", s.DicNum2).setInt("DicSortType", s.DicSortType);
            q.setInt("ColHeaderGradColor1", s.ColHeaderGradColor1).setInt("ColHeaderGradColor2", s.ColHeaderGradColor2);
            q.setInt("ShowDataSentaku", s.ShowDataSentaku).setString("ZenkaiDrive", s.ZenkaiDrive);
            q.setInt("UserPrint", s.UserPrint).setInt("SwkTotal", s.SwkTotal).setInt("SwkLine", s.SwkLine);
            q.setInt("KingakuPlus", s.KingakuPlus).setInt("ZeroPrint", s.ZeroPrint).setInt("SankakuPlus", s.SankakuPlus);
            q.setInt("TEK_AUTOUP", s.TEK_AUTOUP).setInt("TOR_AUTOUP", s.TOR_AUTOUP);
            q.setInt("Reserve1", s.Reserve1).setInt("Reserve2", s.Reserve2).setInt("Reserve3", s.Reserve3);
            q.setInt("Reserve4", s.Reserve4).setInt("Reserve5", s.Reserve5).setString("SSTR", s.SSTR);
            // The row is expected to exist, since fnGetSysDef creates it at the load. An UPDATE
            // that matches no row is no error in SQL and would not reach the handlers below.
            q.setInt("OPCODE", s.OpKey);
            q.execute();
        });
    } catch (const db::Error& e) {
        HandleDbError(e, "TDM.fnPutSysDef", kPutFailed);
        return false;
    } catch (const std::exception& e) {
        ShowDetailMsg(kPutFailed, e.what(), ui::MsgKind::Error);
        return false;
    }

    // The SYSREG writes report their own failures.
    if (partnerEdition()) {
        // The condition mirrors the load. In the other editions these fields hold fixed values,
        // such as 2 for SiwakeDateFocus, and writing them would store settings that the operator
        // never chose.
        putInts(*this, {{"次項目移動区分", s.NextItemMove}, {"科目コード桁数", s.KamokuKeta}, {"補助コード桁数", s.HojoKeta},
                        {"部門コード桁数", s.BumonKeta}, {"仕訳日付フォーカス", s.SiwakeDateFocus},
                        {"元帳１行出力区分", s.Motocho1LineKbn}, {"元帳付箋マーク出力区", s.MotochoFusenKbn},
                        {"連想辞書抽出条件区分", s.RensoChushutsuKbn}});
    }
    putInts(*this, {{"試算表集計出力区分", s.SisanSyukeiKbn}, {"元帳タイトル出力区分", s.MotochoTitleKbn},
                    {"試算表ＢＳ改ページ区", s.SisanBSKaipageKbn}, {"試算表タイトル出力区", s.SisanTitleKbn}});
    // Uses the same table as the load, so a title added to kTitles is both read and saved without
    // further code.
    for (const TitleKey& t : kTitles) putText(*this, t.code, titleField(s, t));
    // MotochoFusenKbn is written here for each edition; for the partner editions this repeats the
    // same value as above.
    putInts(*this, {{"元帳最終行残高出力区", s.Reserve4Bit7}, {"サーバのデータの場所", s.ServerDataPlace},
                    {"摘要項目の編集モード", s.TekiyoEditMode}, {"摘要項目の入力区分", s.TekiyoInputKbn},
                    {"取引先項目の入力区分", s.TorihikisakiInputKbn}, {"裏面の罫線印刷区分", s.UramenKeisenKbn},
                    {"消費税コード印刷区分", s.ZeiCodePrintKbn}, {"決算書手形相殺区分", s.TegataSousaiKbn},
                    {"決算書販売費組入区分", s.HanbaihiKumiireKbn}, {"連想辞書コード入力区", s.RensoCodeInputKbn},
                    {"連想辞書リスト並び順", s.RensoListOrder}, {"元帳付箋マーク出力区", s.MotochoFusenKbn},
                    {"試算表期間出力区分", s.SisanKikanKbn}});
    for (const DicKey& k : kDicKeys) putInt(*this, k.code, s.*(k.field));
    return true;
}

// Removes the operator's row from LOGONUSERLIST at sign-off, unless another connection still
// carries the same mark. A failure is reported and not passed on, so signing off can continue.
void TDM::DeleteLogonInfo() {
    const char* message = "ログイン情報の削除に失敗しました。";
    std::int32_t key = SystemDef.OpKey;
    // These application types use one fixed key per group in place of the operator's own. For
    // group 3 the key is 30001 with AppType 1 or 2, and 30002 with AppType 3.
    if (AppType == 1 || AppType == 2) key = SystemDef.GroupID * 10000 + 1;
    if (AppType == 3) key = SystemDef.GroupID * 10000 + 2;
    try {
        // Has to be copied now: ClearSignOnMark empties m_signOnMark, and the DELETE still needs
        // the text to recognise this copy's own row.
        const std::string own = m_signOnMark;
        // Our own mark goes first, so that of two copies signing off at the same moment at least
        // one finds the other's gone and the row does not outlive both.
        ClearSignOnMark();
        // A copy of the same operator signing on now holds the row for a moment. A row of another
        // computer is only removed as stale where its live connection could be seen.
        lockretry::run(IBTransactionDEF, [&] {
            // The row must have the key and pass two tests. It is either this copy's own (key and
            // computer name equal the mark) or every connection can be seen, and no other
            // connection holds the row's mark. Example: for the row 12 of PC1, another connection
            // with the mark "12:PC1" keeps the row. CURRENT_CONNECTION is left out so that this
            // connection does not block its own sign-off.
            QueryDef.setSql(std::string("DELETE FROM LOGONUSERLIST L WHERE L.OPCODE=:OPCODE\n"
                                        "AND (L.OPCODE || ':' || L.PCNAME = CAST(:OWNMARK AS VARCHAR(255)) OR ") +
                            SeesEveryConnectionSql +
                            ")\n"
                            "AND NOT EXISTS (SELECT 1 FROM MON$CONTEXT_VARIABLES V\n"
                            "WHERE V.MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND V.MON$VARIABLE_NAME = 'LOGONUSERLIST'\n"
                            "AND V.MON$VARIABLE_VALUE = L.OPCODE || ':' || L.PCNAME)");
            QueryDef.setInt("OPCODE", key);
            // The comparison works only when MarkSignOn was given the same key that was chosen
            // above, since the mark begins with that key.
            QueryDef.setString("OWNMARK", own);
            QueryDef.execute();
        });
    } catch (const db::Error& e) {
        HandleDbError(e, "TDM.DeleteLogonInfo", message);
    } catch (const std::exception& e) {
        ShowDetailMsg(message, e.what(), ui::MsgKind::Error);
    }
}

// Makes this copy visible to the others as signed on, for example as "12:PC1". DeleteLogonInfo
// builds the same text in SQL from OPCODE, a colon and PCNAME, so the format has to be changed in
// both places or not at all. The mark is also what DataLockHolder takes as the sign that someone
// is signed on.
void TDM::MarkSignOn(std::int32_t opKey, const std::string& pcName) {
    m_signOnMark = std::to_string(opKey) + ":" + pcName;
    applySignOnMark();
}

void TDM::ClearSignOnMark() {
    // Remembered before clearing, so that a copy without a mark does not go to the database for
    // nothing.
    const bool had = !m_signOnMark.empty();
    // Emptied before the call, because applySignOnMark sends whatever the member holds, and an
    // empty one removes the variable.
    m_signOnMark.clear();
    if (had) applySignOnMark();
}

// Names this copy by its database connection, for example "@1234". The answer is empty when nobody
// is signed on, when there is no connection, or when the number does not fit. Database errors are
// not caught here and go to the caller.
std::string TDM::DataLockHolder() {
    if (m_signOnMark.empty() || !IBDatabaseDEF.isConnected()) return {};
    // A transaction of its own: the data module's may be one the caller holds open.
    db::Transaction tr(IBDatabaseDEF);
    tr.start();
    // RDB$DATABASE has exactly one row in Firebird, so the SELECT returns the connection number
    // once.
    db::Statement q(tr, "SELECT CURRENT_CONNECTION FROM RDB$DATABASE");
    q.execute();
    // 0 stands for "no number" and is turned into the empty answer by the range test below.
    const std::int64_t id = q.fetch() ? q.field(0).asInt64() : 0;
    q.close();
    tr.commit();
    // The column holds ten characters; a number beyond them names no holder.
    if (id <= 0 || id > 999999999) return {};
    // The largest number let through, 999999999, has nine digits; with the "@" in front it fills
    // the ten characters exactly.
    return "@" + std::to_string(id);
}

// Copies m_signOnMark into a variable of the database session, which DeleteLogonInfo of other
// copies looks up in MON$CONTEXT_VARIABLES. The variable lives as long as the connection, so the
// mark of a copy that ends without signing off goes away with its connection. Errors pass on to
// the caller.
void TDM::applySignOnMark() {
    // Without a connection there is no session to mark. The member keeps its value, but nothing
    // here sends it later by itself: after a new connection the mark has to be applied again.
    if (!IBDatabaseDEF.isConnected()) return;
    // A session variable is no part of a transaction: the others see it at once.
    db::TransactionGuard guard(IBTransactionDEF);
    db::Statement q(IBTransactionDEF, "SELECT RDB$SET_CONTEXT('USER_SESSION', 'LOGONUSERLIST', :MARK) FROM RDB$DATABASE");
    // Setting a context variable to NULL removes it in Firebird, so no connection is left showing
    // an empty mark.
    if (m_signOnMark.empty()) q.setNull("MARK");
    else q.setString("MARK", m_signOnMark);
    q.execute();
    q.fetch();  // the select sets it when its row is fetched
    q.close();
    guard.commit();
}

// Reads one style string of an operator. A row that does not exist and a failed read both give an
// empty text, so the caller cannot tell them apart and should fall back to its own default in
// either case.
std::string TDM::GetStyleColorStr(std::int32_t opKey, const std::string& styleName) {
    std::string result;
    try {
        db::TransactionGuard guard(IBTransactionDEF);
        db::Statement q(IBTransactionDEF,
                        "SELECT SSTR FROM STYLECOLOR\nWHERE OPCODE=:OPCODE AND STYLENAME=:STYLENAME");
        q.setInt("OPCODE", opKey).setString("STYLENAME", styleName);
        q.execute();
        while (q.fetch()) result = q.field("SSTR").asString();
        guard.commit();
    } catch (const std::exception&) {
        // Also drops a value that was already fetched when a later step, such as the commit,
        // fails.
        return {};
    }
    return result;
}

// Works inside the caller's transaction and neither starts nor commits it; errors pass on, so the
// caller decides about repeating or giving up. PutStyleColorStr is such a caller.
void TDM::WriteStyleColorRow(db::Transaction& tr, std::int32_t opKey, const std::string& styleName,
                             const std::string& value) {
    // Looks first and then chooses between UPDATE and INSERT. The block around the count ends that
    // statement before the writing one is made.
    bool exists = false;
    {
        db::Statement count(tr, "SELECT COUNT(OPCODE) AS RECCNT FROM STYLECOLOR\n"
                                "WHERE OPCODE=:OPCODE AND STYLENAME=:STYLENAME");
        count.setInt("OPCODE", opKey).setString("STYLENAME", styleName);
        count.execute();
        exists = count.fetch() && count.field("RECCNT").asInt() != 0;
    }
    // Both texts use the same parameter names, so one set of bindings below serves either of them.
    // A column added to one has to be added to the other.
    db::Statement put(
        tr, exists ? "UPDATE STYLECOLOR SET OPCODE=:OPCODE,STYLENAME=:STYLENAME,LINECOLOR1=:LINECOLOR1,LINECOLOR2=:LINECOLOR2,"
                     "LINECOLOR3=:LINECOLOR3,LINECOLOR4=:LINECOLOR4,LINECOLOR5=:LINECOLOR5,NETCOLOR1=:NETCOLOR1,"
                     "NETCOLOR2=:NETCOLOR2,SSTR=:SSTR\nWHERE OPCODE=:OPCODE AND STYLENAME=:STYLENAME"
                   : "INSERT INTO STYLECOLOR(OPCODE,STYLENAME,LINECOLOR1,LINECOLOR2,LINECOLOR3,LINECOLOR4,LINECOLOR5,"
                     "NETCOLOR1,NETCOLOR2,SSTR)\nVALUES(:OPCODE,:STYLENAME,:LINECOLOR1,:LINECOLOR2,:LINECOLOR3,"
                     ":LINECOLOR4,:LINECOLOR5,:NETCOLOR1,:NETCOLOR2,:SSTR)");
    put.setInt("OPCODE", opKey).setString("STYLENAME", styleName).setString("SSTR", value);
    // The seven colour columns get -1 on an update as well as on an insert, so colours already in
    // the row are overwritten; what this method keeps for a style is in SSTR alone.
    for (const char* c : {"LINECOLOR1", "LINECOLOR2", "LINECOLOR3", "LINECOLOR4", "LINECOLOR5", "NETCOLOR1", "NETCOLOR2"})
        put.setInt(c, -1);
    put.execute();
}

// A repeated attempt runs the count again. When another copy has inserted the same row in the
// meantime, the second try finds it and updates it where the first wanted to insert.
void TDM::PutStyleColorStr(std::int32_t opKey, const std::string& styleName, const std::string& value) {
    try {
        lockretry::run(IBTransactionDEF, [&] { WriteStyleColorRow(IBTransactionDEF, opKey, styleName, value); });
    } catch (const std::exception&) {
        // Style strings are a convenience: a failed save is not worth a message.
    }
}
