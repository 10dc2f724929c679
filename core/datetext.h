#pragma once
// Date and period texts for screens and exported files, in the Western calendar or, when the
// operator has chosen the era calendar, in the Japanese era calendar; and the reading of a date
// text in one fixed format. Nothing here depends on the C or Qt locale.
//
// useEra is the operator's era-calendar switch: bit 10 of the display-option flags of
// SystemDef (SystemDef.Reserve4Bit10 == 1). The callers pass it.
#include "platform/date.h"

#include <string>
#include <string_view>

// Kind of era text in front of an era date: 0 none (the result is trimmed), 1 the era name,
// 2 the era sign, 3 (FormatDateText only) the era sign with every blank removed. Any other
// kind gives the era name.
enum : int { EraTextNone = 0, EraTextName = 1, EraTextSign = 2, EraTextSignNoBlanks = 3 };

// The date (and time) of a text in the fixed formats: "yyyy/MM/dd" with "/" as date separator
// and "hh:mm" or "hh:mm:ss" with ":" as time separator, the date, the time or both separated by
// blanks. A two-digit year is taken in the 50-year window around the current year, a text of
// month and day alone in the current year. Day 0 (Date{}) for anything that cannot be read.
Date StrToDateFixed(std::string_view text);

// "yyyy/mm/dd ～ yyyy/mm/dd", or in the era calendar "R 06/04/01 ～ R 07/03/31".
std::string FormatPeriodText(Date startDate, Date endDate, bool useEra);

// A date in a slash pattern ("yyyy/mm/dd", "yy/m/d", "yyyy/mm", ...).
std::string FormatDateText(std::string_view pattern, int kind, Date date, bool useEra);

// A date in a pattern with 年, 月 and 日 ("yyyy年m月d日", "yy年 mm月", ...).
std::string FormatDateTextKanji(std::string_view pattern, int kind, Date date, bool useEra);

// The date formatted with a date-time pattern of the class library, with this system's fixed
// settings: y/yy two-digit year, yyy(y) four digits; m/mm month (minute right after an hour);
// mmm/mmmm "1月"; d/dd day; ddd/dddd the day of the week ("日", "日曜日"); ddddd "yyyy/mm/dd";
// dddddd "yyyy年mm月dd日"; h/hh, n/nn, s/ss, z/zzz; t "hh:mm", tt "hh:mm:ss"; c the date and,
// when not midnight, the time; am/pm and a/p; "/" and ":" as separators; text in single or
// double quotes literal; every other character as it stands.
std::string formatDateTime(std::string_view pattern, Date date);
