#pragma once
// TACCINF: the basic settings of the open company data set, loaded once when its database is
// connected (ACCDEF1, ACCREG, ACCVERSION and a few lookups). One instance, AccInf
// (core/accrecord.h). A field named like an ACCDEF1 column holds that column unchanged. Texts are
// UTF-8, dates Date (day 0 = none), amounts and rates Currency. Every field starts as 0 or empty.
#include "platform/currency.h"
#include "platform/date.h"

#include <array>
#include <cstdint>
#include <string>

struct TACCINF {
    std::int32_t GROUPID = 0;
    std::string ENTTEXT;               // data-set name
    std::string SERIAL;
    std::int32_t TANTOU = 0;           // person in charge
    std::int32_t GYOUSHU = 0;          // business type
    std::int32_t DATATYPE = 0;         // 1 corporation, 2 individual, 3 medical corporation
    std::string DataTypeName;
    std::int32_t CODETYPE = 0;
    std::string CodeTypeName;
    std::int32_t BumonCount = 0;       // departments with a code, when BUMON is not 0
    std::string SCODE1, SCODE2, SKANA, SHOUGOU, POST, ADD1, ADD2, TEL;
    std::string AO_ADD1, AO_ADD2, AO_KANA, AO_SIMEI, AO_GYOUSHU, AO_YAGO, AO_KANYU, AO_TEL;
    std::string AO_SHOKUGYO1, AO_SHOKUGYO2, MAIL;
    Date zzKISHU, zKISHU;              // starts of the year before last and of the last year
    std::int32_t NENDO = 0;            // fiscal year number
    Date KISHU, KIMATU, KAISI;         // fiscal-year start, end, start of entry
    std::int32_t SIME = 0;             // closing day 1-28, or 99 for the month's end
    std::int32_t KAISINO = 0;          // fiscal month (1-12) at which entry starts
    std::int32_t KaisiKikanIdx = 0;
    std::int32_t KimatuKikanNo = 0;
    std::int32_t KaisiMonths = 0;
    std::int32_t KimatuMonths = 0;
    std::int32_t GENGOU_FLG = 0, GENGOU_HOSEI = 0;
    std::string GENGOU_NAME;
    std::array<std::string, 3> YAKUMEI;  // YAKUMEI1-3
    Currency OLD_TAX_RATE1, OLD_TAX_RATE2, OLD_TAX_RATE3, OLD_TAX_RATE4, OLD_TAX_RATE5;
    Currency NEW_TAX_RATE1, NEW_TAX_RATE2, NEW_TAX_RATE3, NEW_TAX_RATE4, NEW_TAX_RATE5;
    Date CHG_DAYS1, CHG_DAYS2, CHG_DAYS3, CHG_DAYS4, CHG_DAYS5;  // rate change dates
    Date KANSA_FIXDATE, KANSA_DATE;    // audit dates
    std::int32_t CALCU = 0, TAXU_HASUU = 0, TAXH_HASUU = 0, TAXDEFUH = 0, TAXKANNI = 0, TAXJIGYOU = 0;
    std::int32_t GENKAPRINT = 0, KANSA_LOCK = 0, TEGATADICSW = 0, KESSAN_KIKAN = 0;
    std::int32_t CASHFLOW_KIKAN1 = 0, CASHFLOW_KIKAN2 = 0, CASHFLOWSW = 0;
    std::int32_t SDAI_HASUU1 = 0, SDAI_HASUU2 = 0, SDAI_HASUU3 = 0;
    std::int32_t CONVERT = 0, SHOUHYOU = 0, SITEN = 0, BUMON = 0, DATALOCK = 0, GENKA_USE = 0;
    std::string GENKA_HWORD1, GENKA_HWORD2, GENKA_HWORD3, GENKA_HWORD4, GENKA_HWORD5;
    std::string PlusName5880, PlusName5580, PlusName5680, PlusName5780, PlusName5790;
    std::string PASWORD, WEB_HOLDER;   // communication password and holder ID
    std::array<std::string, 6> TusinPasword;  // slot 0 PASWORD, slot 1 TUSIN_ID row 1
    std::array<std::string, 6> TusinHolder;   // slot 0 WEB_HOLDER, slot 1 TUSIN_ID row 1
    // Account codes (KCODE) of the special accounts.
    std::string GenkinCode, KaribaraiZeiCode, KariukeZeiCode, ShokuchiCode, KurikosiCode;
    std::string JigyonushiKasiCode, JigyonushiKariCode, MotoirekinCode;         // individuals
    std::string KyuryoCode, ShoyoCode, ShoyoHikiateCode, TaisyokuKyufuCode;     // medical, code type 1
    // Their user codes (KAMOKUMST USERCODE), same order.
    std::string GenkinUserCode, KaribaraiZeiUserCode, KariukeZeiUserCode, ShokuchiUserCode, KurikosiUserCode;
    std::string JigyonushiKasiUserCode, JigyonushiKariUserCode, MotoirekinUserCode;
    std::string KyuryoUserCode, ShoyoUserCode, ShoyoHikiateUserCode, TaisyokuKyufuUserCode;
    std::string FUMEI_KCODE;           // account for unknown counter-accounts
    std::string FumeiUserCode;
    std::int32_t AccInfLoaded = 0;     // 1 after a load
    bool IryouHoujin = false;          // medical corporation layout
    // Index 0 this year, 1 last year, 2 the year before.
    std::array<Date, 3> YearStart, YearEnd, YearKaisi;
    std::int32_t KakoMeisaiTorikomi = 0;
    std::uint8_t GassanKbn = 0;        // merged-data kind
    std::int32_t GassanCount = 0;
    std::uint8_t KamokuKeta = 0, HojoKeta = 0, BumonKeta = 0;  // code lengths
    std::string DataPassword;
    std::int32_t PrintKikanKbn = 0;
    Date PrintKikanStart, PrintKikanEnd;
    std::string UketoriTegataCode, WaribikiTegataCode, UragakiTegataCode;  // corporations
    std::string UketoriTegataUserCode, WaribikiTegataUserCode, UragakiTegataUserCode;
    std::array<std::int32_t, 3> KurikosiKbn{};  // TAXDEFUH, KURIKOSI1, KURIKOSI2
    std::string GENKA_HWORD6;
    std::string PlusName5688;
    std::int32_t DataVerMajor = 0, DataVerMinor1 = 0, DataVerMinor2 = 0;  // newest ACCVERSION row
    std::int32_t KobetuGenkaKbn = 0;
    std::string KobetuGenkaName;
    std::uint8_t KobetuGenkaKeta = 0;  // index into KobetuGenkaKetaTable
    std::int32_t MyNumberUse = 0;
    std::string MyNumberKey, MyNumberValue;  // deciphered
    std::int32_t CloudKbn = 0;
    std::int32_t CLOUD_LINE = 0;       // cloud-share line (0 when the column is absent)
    Date CLOUD_TIME;                   // last cloud-share transfer
    std::array<bool, 5> TaxRateUse{};  // 3 %, 5 %, 8 %, reduced 8 %, 10 %
    std::int32_t READ_ONLY = 0;        // read-only data set (0 when the column is absent)
};
