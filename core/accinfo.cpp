// The company settings of the open data set: AccInf and the small lookups its load uses.
#include "core/accrecord.h"
#include "core/calendar.h"
#include "core/consumptiontax.h"
#include "core/datamodule.h"
#include "core/dberror.h"
#include "core/scramblerkey.h"
#include "core/settingstables.h"
#include "core/textcipher.h"
#include "core/textroutines.h"
#include "platform/text.h"

#include <cstdio>
#include <stdexcept>
#include <string>

namespace {

const char* const kLoadFailed = "基本情報の取得に失敗しました。\r";

// Appends the offending value to the message, for instance "(CodeType=5)". snprintf cuts whatever
// exceeds the buffer, so the label has to stay short.
std::string withCode(const char* message, const char* what, int value) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "(%s=%d)", what, value);
    return std::string(message) + buf;
}

const char* const kBadDataType = "このプログラムでは、該当のデータタイプを処理することが出来ません。";
const char* const kBadCodeType = "このプログラムでは、該当のコードタイプを処理することが出来ません。";

// A column name to put into a statement text: letters, digits and "_" only.
void requirePlainName(const std::string& name) {
    // A column cannot be a bound parameter, so its name becomes part of the statement text; an
    // empty name is refused too.
    bool ok = !name.empty();
    for (char c : name) ok = ok && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_');
    if (!ok) throw std::invalid_argument("not a column name: " + name);
}

// ACCDEF1 into AccInf. Optional columns (later versions of the table) read 0 or empty when the
// result set lacks them.
void readAccDef1(TDM& dm, const db::Statement& q) {
    // The global instance is filled in place, field by field. An exception on the way leaves the
    // fields above it new and those below it as they were.
    TACCINF& a = AccInf;
    auto has = [&](const char* c) { return q.findColumn(c).has_value(); };
    auto i = [&](const char* c) { return q.field(c).asInt(); };
    auto t = [&](const char* c) { return q.field(c).asString(); };
    auto d = [&](const char* c) { return q.field(c).asDate(); };
    auto m = [&](const char* c) { return q.field(c).asCurrency(); };
    // i, t, d and m ask for their column outright, while oi and ot look for it first. A column
    // that some data sets lack has to be read through the latter two.
    auto oi = [&](const char* c, std::int32_t def) { return has(c) ? i(c) : def; };
    auto ot = [&](const char* c) { return has(c) ? t(c) : std::string(); };

    a.GROUPID = i("GROUPID");
    a.ENTTEXT = t("ENTTEXT");
    a.SERIAL = t("SERIAL");
    a.TANTOU = i("TANTOU");
    a.GYOUSHU = i("GYOUSHU");
    a.DATATYPE = i("DATATYPE");
    // Needs DATATYPE from the line above. An unknown type throws here and ends the load, as an
    // unknown code type does two lines further on.
    a.DataTypeName = TDM::GetDataTypeName(a.DATATYPE);
    a.CODETYPE = i("CODETYPE");
    a.CodeTypeName = TDM::GetCodeTypeName(a.DATATYPE, a.CODETYPE, false);
    a.SCODE1 = t("SCODE1");
    a.SCODE2 = t("SCODE2");
    a.SKANA = t("SKANA");
    a.SHOUGOU = t("SHOUGOU");
    a.POST = t("POST");
    a.ADD1 = t("ADD1");
    a.ADD2 = t("ADD2");
    a.TEL = t("TEL");
    a.AO_ADD1 = t("AO_ADD1");
    a.AO_ADD2 = t("AO_ADD2");
    a.AO_KANA = t("AO_KANA");
    a.AO_SIMEI = t("AO_SIMEI");
    a.AO_GYOUSHU = t("AO_GYOUSHU");
    a.AO_YAGO = t("AO_YAGO");
    a.AO_KANYU = t("AO_KANYU");
    a.AO_TEL = t("AO_TEL");
    a.AO_SHOKUGYO1 = t("AO_SHOKUGYO1");
    a.AO_SHOKUGYO2 = t("AO_SHOKUGYO2");
    a.MAIL = t("MAIL");
    a.zzKISHU = d("ZZKISHU");
    a.zKISHU = d("ZKISHU");
    a.NENDO = i("NENDO");
    a.KISHU = d("KISHU");
    a.KIMATU = d("KIMATU");
    a.KAISI = d("KAISI");
    a.SIME = i("SIME");
    a.KAISINO = i("KAISINO");
    a.GENGOU_FLG = i("GENGOU_FLG");
    a.GENGOU_HOSEI = i("GENGOU_HOSEI");
    a.GENGOU_NAME = t("GENGOU_NAME");
    a.YAKUMEI = {t("YAKUMEI1"), t("YAKUMEI2"), t("YAKUMEI3")};
    a.OLD_TAX_RATE1 = m("OLD_TAX_RATE1");
    a.OLD_TAX_RATE2 = m("OLD_TAX_RATE2");
    a.OLD_TAX_RATE3 = m("OLD_TAX_RATE3");
    a.OLD_TAX_RATE4 = m("OLD_TAX_RATE4");
    a.OLD_TAX_RATE5 = m("OLD_TAX_RATE5");
    a.NEW_TAX_RATE1 = m("NEW_TAX_RATE1");
    a.NEW_TAX_RATE2 = m("NEW_TAX_RATE2");
    a.NEW_TAX_RATE3 = m("NEW_TAX_RATE3");
    a.NEW_TAX_RATE4 = m("NEW_TAX_RATE4");
    a.NEW_TAX_RATE5 = m("NEW_TAX_RATE5");
    a.CHG_DAYS1 = d("CHG_DAYS1");
    a.CHG_DAYS2 = d("CHG_DAYS2");
    a.CHG_DAYS3 = d("CHG_DAYS3");
    a.CHG_DAYS4 = d("CHG_DAYS4");
    a.CHG_DAYS5 = d("CHG_DAYS5");
    a.KANSA_FIXDATE = d("KANSA_FIXDATE");
    a.KANSA_DATE = d("KANSA_DATE");
    a.CALCU = i("CALCU");
    a.TAXU_HASUU = i("TAXU_HASUU");
    a.TAXH_HASUU = i("TAXH_HASUU");
    a.TAXDEFUH = i("TAXDEFUH");
    a.TAXKANNI = i("TAXKANNI");
    a.TAXJIGYOU = i("TAXJIGYOU");
    a.GENKAPRINT = i("GENKAPRINT");
    a.KANSA_LOCK = i("KANSA_LOCK");
    a.TEGATADICSW = i("TEGATADICSW");
    a.KESSAN_KIKAN = oi("KESSAN_KIKAN", 0);
    a.CASHFLOW_KIKAN1 = oi("CASHFLOW_KIKAN1", 0);
    a.CASHFLOW_KIKAN2 = oi("CASHFLOW_KIKAN2", 0);
    a.CASHFLOWSW = i("CASHFLOWSW");
    a.SDAI_HASUU1 = i("SDAI_HASUU1");
    a.SDAI_HASUU2 = i("SDAI_HASUU2");
    a.SDAI_HASUU3 = oi("SDAI_HASUU3", 0);
    a.CONVERT = i("CONVERT");
    a.SHOUHYOU = i("SHOUHYOU");
    a.SITEN = i("SITEN");
    a.BUMON = i("BUMON");
    a.DATALOCK = i("DATALOCK");
    a.GENKA_USE = i("GENKA_USE");
    a.GENKA_HWORD1 = t("GENKA_HWORD1");
    a.GENKA_HWORD2 = t("GENKA_HWORD2");
    a.GENKA_HWORD3 = t("GENKA_HWORD3");
    a.GENKA_HWORD4 = t("GENKA_HWORD4");
    a.GENKA_HWORD5 = t("GENKA_HWORD5");
    a.GENKA_HWORD6 = ot("GENKA_HWORD6");
    a.PASWORD = t("PASWORD");
    a.WEB_HOLDER = ot("WEB_HOLDER");
    a.FUMEI_KCODE = t("FUMEI_KCODE");
    // CLOUD_TIME has a test of its own, since a table may have the line number without the time.
    // Without CLOUD_LINE both are reset, so that nothing remains from a data set loaded earlier.
    if (has("CLOUD_LINE")) {
        a.CLOUD_LINE = i("CLOUD_LINE");
        a.CLOUD_TIME = has("CLOUD_TIME") ? d("CLOUD_TIME") : Date();
    } else {
        a.CLOUD_LINE = 0;
        a.CLOUD_TIME = Date();
    }
    a.READ_ONLY = oi("READ_ONLY", 0);
    // A missing KURIKOSI column takes over TAXDEFUH instead of 0: with TAXDEFUH 2 and neither
    // column present the result is {2, 2, 2}. TAXDEFUH must therefore be read before this line.
    a.KurikosiKbn = {a.TAXDEFUH, oi("KURIKOSI1", a.TAXDEFUH), oi("KURIKOSI2", a.TAXDEFUH)};
    (void)dm;
}

// The special accounts by their registered names; the groups that do not apply stay empty.
void loadSpecialAccounts(TDM& dm) {
    TACCINF& a = AccInf;
    // SetSystemCode clears only the pair it is given. When an individual's data set is followed by
    // a corporation's, the codes of the individual's group would otherwise remain. A new special
    // account has to be added to this list as well.
    for (std::string* s : {&a.GenkinCode, &a.KaribaraiZeiCode, &a.KariukeZeiCode, &a.ShokuchiCode, &a.KurikosiCode,
                           &a.JigyonushiKasiCode, &a.JigyonushiKariCode, &a.MotoirekinCode, &a.KyuryoCode,
                           &a.ShoyoCode, &a.ShoyoHikiateCode, &a.TaisyokuKyufuCode, &a.GenkinUserCode,
                           &a.KaribaraiZeiUserCode, &a.KariukeZeiUserCode, &a.ShokuchiUserCode, &a.KurikosiUserCode,
                           &a.JigyonushiKasiUserCode, &a.JigyonushiKariUserCode, &a.MotoirekinUserCode,
                           &a.KyuryoUserCode, &a.ShoyoUserCode, &a.ShoyoHikiateUserCode, &a.TaisyokuKyufuUserCode,
                           &a.UketoriTegataCode, &a.WaribikiTegataCode, &a.UragakiTegataCode,
                           &a.UketoriTegataUserCode, &a.WaribikiTegataUserCode, &a.UragakiTegataUserCode})
        s->clear();
    // Each call is a query by account name. A name without a match leaves its pair empty and the
    // load goes on, whereas a database error ends it.
    dm.SetSystemCode("現金", a.GenkinCode, a.GenkinUserCode);
    dm.SetSystemCode("仮払消費税", a.KaribaraiZeiCode, a.KaribaraiZeiUserCode);
    dm.SetSystemCode("仮受消費税", a.KariukeZeiCode, a.KariukeZeiUserCode);
    dm.SetSystemCode("繰越利益剰余金", a.KurikosiCode, a.KurikosiUserCode);
    dm.SetSystemCode("諸口", a.ShokuchiCode, a.ShokuchiUserCode);
    if (a.DATATYPE == 1) {
        dm.SetSystemCode("受取手形", a.UketoriTegataCode, a.UketoriTegataUserCode);
        dm.SetSystemCode("割引手形", a.WaribikiTegataCode, a.WaribikiTegataUserCode);
        dm.SetSystemCode("裏書手形", a.UragakiTegataCode, a.UragakiTegataUserCode);
    }
    if (a.DATATYPE == 2) {
        dm.SetSystemCode("事業主貸", a.JigyonushiKasiCode, a.JigyonushiKasiUserCode);
        dm.SetSystemCode("事業主借", a.JigyonushiKariCode, a.JigyonushiKariUserCode);
        dm.SetSystemCode("元入金", a.MotoirekinCode, a.MotoirekinUserCode);
    }
    if (a.DATATYPE == 3 && a.CODETYPE == 1) {
        dm.SetSystemCode("給料", a.KyuryoCode, a.KyuryoUserCode);
        dm.SetSystemCode("賞与", a.ShoyoCode, a.ShoyoUserCode);
        dm.SetSystemCode("賞与引当金繰入額", a.ShoyoHikiateCode, a.ShoyoHikiateUserCode);
        dm.SetSystemCode("退職給付費用", a.TaisyokuKyufuCode, a.TaisyokuKyufuUserCode);
        // Replaces the pair found above under 繰越利益剰余金. SetSystemCode clears both strings before it
        // searches, so if this name is missing they end up empty and do not fall back to the first
        // result.
        dm.SetSystemCode("前期繰越利益", a.KurikosiCode, a.KurikosiUserCode);
    }
}

// Fills the table from this year backwards, each earlier year ending the day before the next one
// starts. With KISHU 1 April 2023 and no earlier starts recorded, last year runs from 1 April 2022
// to 31 March 2023 and the year before from 1 April 2021 to 31 March 2022.
void buildYearTable() {
    TACCINF& a = AccInf;
    a.YearStart[0] = a.KISHU;
    a.YearEnd[0] = a.KIMATU;
    a.YearKaisi[0] = a.KAISI;
    // A recorded start wins over the computed one, so a year shorter than twelve months keeps its
    // true length.
    a.YearStart[1] = !a.zKISHU.isNull() ? a.zKISHU : IncMonthClip(-12, a.KISHU);
    a.YearEnd[1] = a.KISHU.addDays(-1);
    // Only the current year has its own start of entry; the earlier two use their first day.
    a.YearKaisi[1] = a.YearStart[1];
    // Counts back from YearStart[1], not from KISHU, so a recorded start of last year shifts this
    // one too.
    a.YearStart[2] = !a.zzKISHU.isNull() ? a.zzKISHU : IncMonthClip(-12, a.YearStart[1]);
    a.YearEnd[2] = a.YearStart[1].addDays(-1);
    a.YearKaisi[2] = a.YearStart[2];
}

TRegValue accReg(const std::string& group, const std::string& code, const std::string& type, const std::string& def) {
    // The value starts as the default, so there is a usable one even if the lookup leaves v alone.
    // The default is given as text whatever the type, "0" for a date as well.
    TRegValue v{def};
    funcGetAccReg(group, code, type, v, def);
    return v;
}

void loadAccRegValues() {
    TACCINF& a = AccInf;
    const std::string kihon = "基本設定";
    const std::string integer = "整数";
    a.KakoMeisaiTorikomi = accReg(kihon, "過去明細取り込み", integer, "0").asInt();
    // An exception while reading this setting counts as 0. For the other settings it passes up to
    // fnGetAccInfo and the load fails.
    try {
        a.GassanKbn = static_cast<std::uint8_t>(accReg(kihon, "合算データ区分", integer, "0").asInt());
    } catch (const std::exception&) {
        a.GassanKbn = 0;
    }
    a.GassanCount = accReg(kihon, "合算データ数", integer, "0").asInt();
    accReg(kihon, "一括税抜処理", integer, "0");
    // Code lengths are held in one byte, so only 0 to 255 come through unchanged.
    a.KamokuKeta = static_cast<std::uint8_t>(accReg(kihon, "科目コード桁数", integer, "0").asInt());
    a.HojoKeta = static_cast<std::uint8_t>(accReg(kihon, "補助コード桁数", integer, "0").asInt());
    a.BumonKeta = static_cast<std::uint8_t>(accReg(kihon, "部門コード桁数", integer, "0").asInt());
    accReg("減価償却設定", "250%定率法で償却する経過措置", integer, "0");
    accReg("減価償却設定", "200%定率法で償却する経過措置", integer, "0");
    a.PrintKikanKbn = accReg(kihon, "印刷用期間使用区分", integer, "0").asInt();
    a.PrintKikanStart = accReg(kihon, "印刷用期間（期首）", "日付", "0").asDate();
    a.PrintKikanEnd = accReg(kihon, "印刷用期間（期末）", "日付", "0").asDate();
    a.KobetuGenkaKbn = accReg(kihon, "個別原価使用区分", integer, "0").asInt();
    a.KobetuGenkaName = accReg(kihon, "個別原価別名", "文字", "個別原価").asString();
    a.KobetuGenkaKeta = static_cast<std::uint8_t>(accReg(kihon, "個別原価コード桁数", integer, "0").asInt());
    a.MyNumberUse = accReg(kihon, "＃USE", integer, "0").asInt();
    a.MyNumberKey = accReg(kihon, "＃KEY", "文字", "").asString();
    a.MyNumberValue = accReg(kihon, "＃VALUE", "文字", "").asString();
    a.CloudKbn = accReg("通信設定", "クラウド区分", integer, "0").asInt();

    // Stored enciphered; an empty value (read back as " ") stays empty.
    const std::string key = TrimZenSpace(a.MyNumberKey);
    const std::string value = TrimZenSpace(a.MyNumberValue);
    // The last argument is a fixed 8 for the key but the trimmed text's length in bytes for the
    // value, so trimming has to come first. From here on both fields hold plain text.
    a.MyNumberKey = key.empty() ? std::string() : DecipherText(key, ScramblerKeyWord(), 8);
    a.MyNumberValue = value.empty() ? std::string()
                                    : DecipherText(value, ScramblerKeyWord(), static_cast<int>(value.size()));
}

// Chooses the entry by DataVerMajor and therefore has to run after the ACCVERSION query. Below
// version 7 the first entry is used as it is stored, apart from trimming.
void loadDataPassword() {
    TACCINF& a = AccInf;
    a.DataPassword = TrimZenSpace(accReg("基本設定", "データパスワード", "文字", "").asString());
    if (a.DataVerMajor >= 7) {
        const std::string coded = TrimZenSpace(accReg("基本設定", "データパスワードV2", "文字", "").asString());
        std::string plain;
        if (!coded.empty()) {
            TEasyEncodeInfo info;
            info.KeyWord = ScramblerKeyWord();
            EasyEncodeInit(info);
            info.TargetLength = 8;
            info.Count = 8;
            info.CodedText = coded;
            if (EasyDecode(info)) plain = info.PlainText;
        }
        // From version 7 on, the V2 entry alone decides: when it is empty, DataPassword is empty
        // even if the older entry has text.
        a.DataPassword = plain;
    }
}

}  // namespace

// Doubles as the check of the data type during the load: a value outside 1 to 3 throws, with the
// number in the message, such as "(DataType=4)".
std::string TDM::GetDataTypeName(int dataType) {
    switch (dataType) {
    case 1: return "法人";
    case 2: return "個人";
    case 3: return "医療法人";
    default: throw std::runtime_error(withCode(kBadDataType, "DataType", dataType));
    }
}

// Only individuals have named code types; the other two data types accept code type 1 alone and
// give an empty name. With withDataType, (2, 3) yields 個人／クリニック and (1, 1) just 法人, without the
// separator.
std::string TDM::GetCodeTypeName(int dataType, int codeType, bool withDataType) {
    std::string name;
    switch (dataType) {
    case 1:
        if (codeType != 1) throw std::runtime_error(withCode(kBadDataType, "CodeType", codeType));
        break;
    case 2:
        switch (codeType) {
        case 1: name = "一般"; break;
        case 2: name = "不動産"; break;
        case 3: name = "クリニック"; break;
        case 4: name = "農業"; break;
        default: throw std::runtime_error(withCode(kBadCodeType, "CodeType", codeType));
        }
        break;
    case 3:
        if (codeType != 1) throw std::runtime_error(withCode(kBadCodeType, "CodeType", codeType));
        break;
    default: throw std::runtime_error(withCode(kBadDataType, "DataType", dataType));
    }
    if (!withDataType) return name;
    std::string full = GetDataTypeName(dataType);
    if (!name.empty()) full += "／" + name;
    return full;
}

bool TDM::CheckIryouHoujin(int dataType, int codeType) { return dataType == 3 && codeType == 1; }

// Reads AccInf, so it is meaningful only after DATATYPE and CODETYPE have been loaded.
bool TDM::IsIryouHoujin() const { return CheckIryouHoujin(AccInf.DATATYPE, AccInf.CODETYPE); }

// A failing query is reported and gives an empty name instead of an exception, so the load
// continues without it. If several rows match, the last one fetched counts.
std::string TDM::fnGetAccTotalName(const std::string& kgroup, const std::string& column) {
    const char* message = "集計名称の取得に失敗しました。";
    std::string result;
    db::TransactionGuard guard(IBTransactionDAT);
    try {
        // Inside the try block, so that a refused column name is reported like any other error.
        requirePlainName(column);
        db::Statement q(IBTransactionDAT, "SELECT " + column + " FROM ACCTOTALNAME\nWHERE KGROUP=:KGROUP");
        q.setString("KGROUP", kgroup);
        q.execute();
        while (q.fetch()) result = q.field(0).asString();
    } catch (const db::Error& e) {
        result.clear();
        HandleDbError(e, "TDM.fnGetAccTotalName", message);
    } catch (const std::exception& e) {
        result.clear();
        ShowDetailMsg(message, e.what(), ui::MsgKind::Error);
    }
    // Commits when it started the transaction, also after an error: the statement only read.
    try {
        guard.commit();
    } catch (const db::Error& e) {
        HandleDbError(e, "TDM.fnGetAccTotalName", message);
    }
    return result;
}

// Both outputs are cleared before the search, so an unknown account gives two empty strings, never
// the previous values.
void TDM::SetSystemCode(const std::string& accountName, std::string& code, std::string& userCode) {
    code.clear();
    userCode.clear();
    db::TransactionGuard guard(IBTransactionDAT);
    try {
        // The inner join also drops an account that ACCDEF2 registers but KAMOKUMST lacks; it then
        // counts as not found.
        db::Statement q(IBTransactionDAT, "SELECT A.KCODE,K.USERCODE FROM ACCDEF2 A\n"
                                          "INNER JOIN KAMOKUMST K ON (A.KCODE=K.KCODE)\n"
                                          "WHERE A.KNAME=:NAME");
        q.setString("NAME", accountName);
        q.execute();
        if (q.fetch()) {
            code = q.field("KCODE").asString();
            userCode = q.field("USERCODE").asString();
        }
        q.close();
        guard.commit();
    } catch (const db::Error& e) {
        // Unlike fnGetAccTotalName this passes the error on after reporting it, so the load does
        // not carry on with codes that could not be read.
        HandleDbError(e, "TDM.SetSystemCode", "");
        throw;  // the guard rolls back what it started
    }
}

std::string TDM::GetUserCode(const std::string& code) {
    // A blank code is answered without a query; a code that KAMOKUMST lacks gives an empty text as
    // well.
    if (text::trim(code).empty()) return {};
    std::string result;
    db::TransactionGuard guard(IBTransactionDAT);
    try {
        db::Statement q(IBTransactionDAT, "SELECT USERCODE FROM KAMOKUMST\nWHERE KCODE=:KCODE");
        q.setString("KCODE", code);
        q.execute();
        if (q.fetch()) result = q.field("USERCODE").asString();
        q.close();
    } catch (...) {
        // The statement only read, so there is nothing to undo, and the transaction is committed
        // before the error goes on to the caller.
        guard.commit();
        throw;
    }
    guard.commit();
    return result;
}

void TDM::GetTusinID(int rec, int slot) {
    // The slot indexes both arrays, so it is checked before anything is touched: 0 to 5 pass, 6
    // throws. rec is the row to look for and need not equal the slot.
    if (slot < 0 || slot >= static_cast<int>(AccInf.TusinHolder.size())) throw std::out_of_range("communication ID slot");
    const auto s = static_cast<std::size_t>(slot);
    // Cleared ahead of the table test, so the slot ends up empty, not with an earlier data set's
    // values, when the table or the row does not exist.
    AccInf.TusinHolder[s].clear();
    AccInf.TusinPasword[s].clear();
    if (!fnExistence_Table("TUSIN_ID")) return;
    db::TransactionGuard guard(IBTransactionDAT);
    db::Statement q(IBTransactionDAT, "SELECT REC,HOLDER,PASWORD FROM TUSIN_ID\nWHERE REC=:REC");
    q.setInt("REC", rec);
    q.execute();
    while (q.fetch()) {
        AccInf.TusinHolder[s] = q.field("HOLDER").asString();
        AccInf.TusinPasword[s] = q.field("PASWORD").asString();
    }
    guard.commit();
}

// Loads everything in a fixed order in which later steps use fields set by earlier ones, so steps
// cannot be moved freely. Exceptions derived from std::exception and database errors are reported
// here and turned into false. AccInf may then be partly filled, so callers must go by the return
// value.
bool TDM::fnGetAccInfo() {
    TACCINF& a = AccInf;
    try {
        // With the transaction already active, the TransactionGuards in the helpers have not
        // started it and leave it open, so the steps up to the commit below share one transaction.
        if (!IBTransactionDAT.isActive()) IBTransactionDAT.start();
        // Selecting all columns lets tables without the optional ones load too; naming a missing
        // column would make the statement itself fail.
        IBQACC1.setSql("SELECT * FROM ACCDEF1");
        IBQACC1.execute();
        if (!IBQACC1.fetch()) throw std::runtime_error("基本設定(ACCDEF1)のレコードが見つかりませんでした。");
        readAccDef1(*this, IBQACC1);
        // These lookups use statements of their own, so IBQACC1 can stay open on its row until it
        // is closed below.
        a.PlusName5880 = fnGetAccTotalName("5880", "PLUSNAME");
        a.PlusName5580 = fnGetAccTotalName("5580", "PLUSNAME");
        a.PlusName5680 = fnGetAccTotalName("5680", "PLUSNAME");
        a.PlusName5780 = fnGetAccTotalName("5780", "PLUSNAME");
        a.PlusName5790 = fnGetAccTotalName("5790", "PLUSNAME");
        a.PlusName5688 = fnGetAccTotalName("5688", "PLUSNAME");
        a.AccInfLoaded = 1;
        a.IryouHoujin = IsIryouHoujin();
        IBQACC1.close();

        // Derived from the closing day and the fiscal dates, so readAccDef1 must have run.
        a.KaisiKikanIdx = FiscalMonthToKikanIndex(a.KAISINO);
        a.KimatuKikanNo = DateToKikanNo(a.SIME, 0, a.KISHU, a.KIMATU, a.KIMATU);
        a.KaisiMonths = SimeMonthDiff(a.SIME, a.KISHU, a.KAISI);
        a.KimatuMonths = SimeMonthDiff(a.SIME, a.KISHU, a.KIMATU);

        loadSpecialAccounts(*this);
        a.FumeiUserCode = GetUserCode(a.FUMEI_KCODE);
        // Slot 0 repeats the ACCDEF1 values and slot 1 comes from TUSIN_ID row 1; the load does
        // not touch slots 2 to 5.
        a.TusinHolder[0] = a.WEB_HOLDER;
        a.TusinPasword[0] = a.PASWORD;
        GetTusinID(1, 1);
        buildYearTable();
        loadAccRegValues();

        // Stays 0 when departments are not in use. The condition in the query leaves out a row
        // whose code is empty.
        a.BumonCount = 0;
        if (a.BUMON != 0) {
            IBQACC1.setSql("SELECT COUNT(BCODE) AS RECCNT FROM BUMONMST\nWHERE BCODE<>''");
            IBQACC1.execute();
            if (IBQACC1.fetch()) a.BumonCount = IBQACC1.field("RECCNT").asInt();
            IBQACC1.close();
        }

        a.DataVerMajor = a.DataVerMinor1 = a.DataVerMinor2 = 0;
        // The sort puts the newest version first and only that row is read: 7.0.2 comes before
        // 6.9.9. An empty table leaves 0.0.0, which also makes loadDataPassword use the older
        // entry.
        IBQACC1.setSql("SELECT MAJOR,MINOR1,MINOR2 FROM ACCVERSION\nORDER BY MAJOR DESC,MINOR1 DESC,MINOR2 DESC");
        IBQACC1.execute();
        if (IBQACC1.fetch()) {
            a.DataVerMajor = IBQACC1.field("MAJOR").asInt();
            a.DataVerMinor1 = IBQACC1.field("MINOR1").asInt();
            a.DataVerMinor2 = IBQACC1.field("MINOR2").asInt();
        }
        IBQACC1.close();

        // The load ends its unit of work here, whoever began it.
        IBTransactionDAT.commit();

        loadDataPassword();
        // Without a stored setting 3 % and 5 % count as unused and 8 % as used. The reduced 8 %
        // and the 10 % rate have no setting and are switched on for every data set.
        a.TaxRateUse[0] = accReg("基本設定", "使用税率3%", "論理", "FALSE").asBool();
        a.TaxRateUse[1] = accReg("基本設定", "使用税率5%", "論理", "FALSE").asBool();
        a.TaxRateUse[2] = accReg("基本設定", "使用税率8%", "論理", "TRUE").asBool();
        a.TaxRateUse[3] = true;
        a.TaxRateUse[4] = true;

        // Filled only now because the account codes come from loadSpecialAccounts and the version
        // from ACCVERSION. A tax setting changed in AccInf later does not reach this local record.
        TaxSettings tax;
        tax.TAXKANNI = a.TAXKANNI;
        tax.TAXJIGYOU = a.TAXJIGYOU;
        tax.TAXU_HASUU = a.TAXU_HASUU;
        tax.TAXH_HASUU = a.TAXH_HASUU;
        tax.KaribaraiZeiCode = a.KaribaraiZeiCode;
        tax.KariukeZeiCode = a.KariukeZeiCode;
        tax.ShokuchiCode = a.ShokuchiCode;
        tax.DataVerMajor = a.DataVerMajor;
        tax.DataVerMinor1 = a.DataVerMinor1;
        tax.DataVerMinor2 = a.DataVerMinor2;
        BuildZeiRituList(a.KIMATU, tax);
        return true;
    } catch (const db::Error& e) {
        // The failure may have struck while the statement was open, so it is closed before the
        // report and before the transaction ends below.
        IBQACC1.close();
        HandleDbError(e, "TDM.fnGetAccInfo", kLoadFailed);
    } catch (const std::exception& e) {
        IBQACC1.close();
        ShowDetailMsg(kLoadFailed, e.what(), ui::MsgKind::Error);
    }
    try {
        // Reached only after a failure. The test is needed because the error may have come before
        // the transaction started or after the commit above.
        if (IBTransactionDAT.isActive()) IBTransactionDAT.commit();
    } catch (const db::Error& e) {
        HandleDbError(e, "TDM.fnGetAccInfo", "");
    }
    return false;
}
