/*
 * Turns dates into display text and reads a date back from text, with separators and day names
 * fixed in the code. Reading goes from StrToDateFixed through a Scanner, whose single position
 * scanDate and scanTime advance in turn. The general writer is formatDateTime, a pattern
 * interpreter that calls itself for compound fields. FormatDateText and FormatDateTextKanji first
 * compare the whole pattern with fixed lists, since those forms pad with blanks or carry an era;
 * Western patterns outside the lists go on to formatDateTime.
 */
#include "core/datetext.h"

#include "core/calendar.h"
#include "platform/text.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <exception>
#include <optional>

namespace {

// printf-style formatting into a string of any length; only our own fixed patterns reach it.
[[gnu::format(printf, 1, 2)]] std::string fmt(const char* pattern, ...) {
    va_list ap;
    va_start(ap, pattern);
    va_list ap2;
    // The measuring pass uses up ap, so the writing pass needs its own copy, taken beforehand.
    va_copy(ap2, ap);
    int n = std::vsnprintf(nullptr, 0, pattern, ap);
    va_end(ap);
    std::string out;
    if (n > 0) {
        // One byte more than the text, for the terminator vsnprintf writes; the second resize cuts
        // it off again.
        out.resize(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(out.data(), out.size(), pattern, ap2);
        out.resize(static_cast<std::size_t>(n));
    }
    va_end(ap2);
    return out;
}

// Removes every half-width blank and every full-width space "　".
std::string removeSpaces(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        if (s[i] == ' ') {
            ++i;
        } else if (s.compare(i, 3, "\xE3\x80\x80") == 0) {
            // These three bytes are one U+3000 in UTF-8. The first is a lead byte, so the match
            // cannot begin inside another character.
            i += 3;
        } else {
            out += s[i];
            ++i;
        }
    }
    return out;
}

// A kind outside the four constants falls to the era name.
std::string eraText(const TWarekiRec& w, int kind) {
    switch (kind) {
    case EraTextNone: return {};
    case EraTextSign:
    case EraTextSignNoBlanks: return w.GengoSign;
    default: return w.GengoName;
    }
}

int twoDigitYear(Date d) { return d.year() % 100; }

// --- reading --------------------------------------------------------------------------------

class Scanner {
public:
    // Holds a view, not a copy: the text must outlive the scanner.
    explicit Scanner(std::string_view s) : m_s(s) {}
    void blanks() {
        while (m_p < m_s.size() && (m_s[m_p] == ' ' || m_s[m_p] == '\t')) ++m_p;
    }
    bool atEnd() const { return m_p >= m_s.size(); }
    bool peek(char c) const { return m_p < m_s.size() && m_s[m_p] == c; }
    // Blanks are skipped even when c is not found, so a failed take may still move the position.
    bool take(char c) {
        blanks();
        if (!peek(c)) return false;
        ++m_p;
        return true;
    }
    // Digits after optional blanks; digit count in len.
    std::optional<int> number(int& len) {
        blanks();
        std::size_t start = m_p;
        long long v = 0;
        while (m_p < m_s.size() && std::isdigit(static_cast<unsigned char>(m_s[m_p]))) {
            // The limit is tested at every digit, so v cannot overflow however long the run is:
            // 99999 passes, 100000 fails. Leading zeros count in len but not toward the limit.
            v = v * 10 + (m_s[m_p] - '0');
            if (v > 99999) return std::nullopt;
            ++m_p;
        }
        len = static_cast<int>(m_p - start);
        if (len == 0) return std::nullopt;
        return static_cast<int>(v);
    }
    // The comparison ignores case, and only blanks are consumed when the word does not match.
    bool takeWord(std::string_view w) {
        blanks();
        if (m_s.size() - m_p < w.size()) return false;
        if (!text::equalsNoCase(m_s.substr(m_p, w.size()), w)) return false;
        m_p += w.size();
        return true;
    }
    std::size_t pos() const { return m_p; }
    // p must come from pos(): takeWord subtracts the position from the size, which would wrap for
    // a position past the end.
    void reset(std::size_t p) { m_p = p; }

private:
    std::string_view m_s;
    std::size_t m_p = 0;
};

// Reads year/month/day, or month/day when no second slash follows. In "4/1 10:30" the scan stops
// before the 10 and leaves the time to the caller. The position is not restored on failure.
std::optional<Date> scanDate(Scanner& sc) {
    int l1 = 0, l2 = 0, l3 = 0;
    auto n1 = sc.number(l1);
    if (!n1 || !sc.take('/')) return std::nullopt;
    auto n2 = sc.number(l2);
    if (!n2) return std::nullopt;
    int y, m, d;
    if (sc.take('/')) {
        auto n3 = sc.number(l3);
        if (!n3) return std::nullopt;
        y = *n1;
        m = *n2;
        d = *n3;
        if (l1 <= 2) {
            // The 50-year window around the current year, as the class library reads "24/4/1".
            int centuryBase = Date::today().year() - 50;
            // In 2025 the base is 1975 and its century 1900: "24" becomes 1924, below the base,
            // hence 2024, while "80" stays 1980.
            y += centuryBase / 100 * 100;
            if (y < centuryBase) y += 100;
        }
    } else {
        y = Date::today().year();
        m = *n1;
        d = *n2;
    }
    // Only the year is tested here; month and day go to Date::fromYmd as they were read.
    if (y < 1 || y > 9999) return std::nullopt;
    return Date::fromYmd(y, m, d);
}

// Milliseconds of the day.
std::optional<int> scanTime(Scanner& sc) {
    int len = 0;
    auto h = sc.number(len);
    if (!h || !sc.take(':')) return std::nullopt;
    auto mi = sc.number(len);
    if (!mi) return std::nullopt;
    int s = 0, ms = 0;
    if (sc.take(':')) {
        auto sv = sc.number(len);
        if (!sv) return std::nullopt;
        s = *sv;
        if (sc.take('.')) {
            // The digits are a count of milliseconds, not a decimal fraction: ".5" gives 5.
            auto msv = sc.number(len);
            if (!msv) return std::nullopt;
            ms = *msv;
        }
    }
    int hour = *h;
    // 12 AM is hour 0 and 12 PM stays 12; "1:30 PM" becomes 13:30. Without a marker the hour is
    // taken on the 24-hour clock.
    if (sc.takeWord("AM")) {
        if (hour > 12) return std::nullopt;
        if (hour == 12) hour = 0;
    } else if (sc.takeWord("PM")) {
        if (hour > 12) return std::nullopt;
        if (hour < 12) hour += 12;
    }
    // Checked after the marker has been applied and before the multiplication, so the largest
    // result is 86399999 and fits an int.
    if (hour > 23 || *mi > 59 || s > 59 || ms > 999) return std::nullopt;
    return ((hour * 60 + *mi) * 60 + s) * 1000 + ms;
}

// --- formatting -----------------------------------------------------------------------------

constexpr const char* DayNamesShort[] = {"日", "月", "火", "水", "木", "金", "土"};

// Asked before formatting starts, because the marker can stand after the hour it changes, as in
// "h:nn am/pm".
bool hasAmPm(std::string_view p) {
    std::string lower = text::asciiLower(p);
    return lower.find("am/pm") != std::string::npos || lower.find("a/p") != std::string::npos ||
           lower.find("ampm") != std::string::npos;
}

}  // namespace

Date StrToDateFixed(std::string_view textIn) {
    std::string t = text::trim(textIn);
    if (t.empty()) return Date{};
    Scanner sc(t);
    std::optional<Date> date;
    int msecs = 0;
    // A leading number could open a date or a time, so the date is tried first and the scan
    // rewinds to here if it fails: "10:30" gives up at the missing slash.
    std::size_t start = sc.pos();
    date = scanDate(sc);
    if (!date) {
        // A time alone.
        sc.reset(start);
        auto tm = scanTime(sc);
        sc.blanks();
        // Text left over voids the whole result, so "10:30 x" is not read as 10:30.
        if (!tm || !sc.atEnd()) return Date{};
        return Date::fromSerial(0, *tm);
    }
    sc.blanks();
    if (!sc.atEnd()) {
        auto tm = scanTime(sc);
        sc.blanks();
        // A readable date does not count when unreadable text follows it.
        if (!tm || !sc.atEnd()) return Date{};
        msecs = *tm;
    }
    return Date::fromSerial(date->serial(), msecs);
}

std::string formatDateTime(std::string_view p, Date date) {
    std::string out;
    const bool twelveHour = hasAmPm(p);
    bool lastWasHour = false;
    std::size_t i = 0;
    // Consumes a run of one letter in either case and answers its length, which selects the form
    // of the field.
    auto run = [&](char lower) {
        std::size_t n = 0;
        while (i + n < p.size() && std::tolower(static_cast<unsigned char>(p[i + n])) == lower) ++n;
        i += n;
        return n;
    };
    while (i < p.size()) {
        char c = p[i];
        char lc = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        bool isHour = false;
        switch (lc) {
        case 'y': {
            std::size_t n = run('y');
            out += n <= 2 ? fmt("%.2d", date.year() % 100) : fmt("%.4d", date.year());
            break;
        }
        case 'm': {
            std::size_t n = run('m');
            // After an hour one or two letters are the minute, so "hh:mm" at 9:05 gives "09:05";
            // three or more stay a month.
            if (lastWasHour && n <= 2)
                out += n == 1 ? fmt("%d", date.minute()) : fmt("%.2d", date.minute());
            else if (n == 1)
                out += fmt("%d", date.month());
            else if (n == 2)
                out += fmt("%.2d", date.month());
            else
                out += fmt("%d月", date.month());
            break;
        }
        case 'd': {
            std::size_t n = run('d');
            // The table begins with 日, so this relies on dayOfWeek running from 1 for Sunday to 7.
            int wd = date.dayOfWeek() - 1;
            if (n == 1) out += fmt("%d", date.day());
            else if (n == 2) out += fmt("%.2d", date.day());
            else if (n == 3) out += DayNamesShort[wd];
            else if (n == 4) out += std::string(DayNamesShort[wd]) + "曜日";
            else if (n == 5) out += formatDateTime("yyyy/mm/dd", date);
            else out += formatDateTime("yyyy年mm月dd日", date);
            break;
        }
        case 'h': {
            std::size_t n = run('h');
            int h = date.hour();
            // Hours 0 and 12 both show as 12, and 13 shows as 1.
            if (twelveHour) {
                h %= 12;
                if (h == 0) h = 12;
            }
            out += n == 1 ? fmt("%d", h) : fmt("%.2d", h);
            isHour = true;
            break;
        }
        case 'n': {
            std::size_t n = run('n');
            out += n == 1 ? fmt("%d", date.minute()) : fmt("%.2d", date.minute());
            break;
        }
        case 's': {
            std::size_t n = run('s');
            out += n == 1 ? fmt("%d", date.second()) : fmt("%.2d", date.second());
            break;
        }
        case 'z': {
            std::size_t n = run('z');
            // Below three letters the number is unpadded: 7 ms gives "7" with z or zz and "007"
            // with zzz.
            out += n < 3 ? fmt("%d", date.millisecond()) : fmt("%.3d", date.millisecond());
            break;
        }
        case 't': {
            std::size_t n = run('t');
            // The patterns passed down contain no compound field, so the recursion ends after one
            // level. The inner call looks for a marker in its own pattern only and so writes the
            // 24-hour clock.
            out += formatDateTime(n == 1 ? "hh:nn" : "hh:nn:ss", date);
            break;
        }
        case 'c': {
            ++i;
            out += formatDateTime("yyyy/mm/dd", date);
            if (date.msecsOfDay() != 0) out += " " + formatDateTime("hh:nn:ss", date);
            break;
        }
        case 'a': {
            // The markers are tried as whole words at this position; an "a" that starts none of
            // them is copied as text.
            std::string_view rest = p.substr(i);
            bool pm = date.hour() >= 12;
            if (rest.size() >= 5 && text::equalsNoCase(rest.substr(0, 5), "am/pm")) {
                out += pm ? "PM" : "AM";
                i += 5;
            } else if (rest.size() >= 3 && text::equalsNoCase(rest.substr(0, 3), "a/p")) {
                out += pm ? "P" : "A";
                i += 3;
            } else if (rest.size() >= 4 && text::equalsNoCase(rest.substr(0, 4), "ampm")) {
                out += pm ? "午後" : "午前";
                i += 4;
            } else {
                out += c;
                ++i;
            }
            break;
        }
        case '"':
        case '\'': {
            // Only the same kind of quote closes the literal, so the other kind can stand inside
            // it. An unclosed literal runs to the end of the pattern.
            std::size_t end = p.find(c, i + 1);
            if (end == std::string_view::npos) end = p.size();
            out.append(p.substr(i + 1, end - i - 1));
            i = end < p.size() ? end + 1 : end;
            break;
        }
        default:
            // The bytes of a Japanese character land here one at a time and come out unchanged.
            // None lies between a and z, so 時 does not break the hour rule below.
            out += c;
            ++i;
            break;
        }
        // As the class library does: "m" after an hour is a minute, and only another letter in
        // between (not a separator or a literal) breaks that.
        if (isHour)
            lastWasHour = true;
        else if (lc >= 'a' && lc <= 'z')
            lastWasHour = false;
    }
    return out;
}

std::string FormatPeriodText(Date startDate, Date endDate, bool useEra) {
    // Each end is converted on its own, so a period across an era change can show two different
    // signs.
    auto one = [&](Date d) {
        if (!useEra) return formatDateTime("yyyy/mm/dd", d);
        TWarekiRec w;
        DateToWareki(w, d);
        return fmt("%s %.2d/%.2d/%.2d", w.GengoSign.c_str(), w.Year, w.Month, w.Day);
    };
    return one(startDate) + " ～ " + one(endDate);
}

std::string FormatDateText(std::string_view pattern, int kind, Date date, bool useEra) {
    try {
        if (useEra) {
            TWarekiRec w;
            DateToWareki(w, date);
            const std::string pe = eraText(w, kind);
            // e points into pe, which must stay alive and unchanged until r is built.
            const char* e = pe.c_str();
            auto is = [&](std::initializer_list<std::string_view> names) {
                for (auto n : names)
                    if (pattern == n) return true;
                return false;
            };
            // Patterns match as whole strings, not letter by letter; one that is in none of the
            // lists leaves r empty.
            std::string r;
            if (is({"yyyy/mm/dd", "yy/mm/dd"})) r = fmt("%s %.2d/%.2d/%.2d", e, w.Year, w.Month, w.Day);
            else if (is({"yyyy/mm", "yy/mm"})) r = fmt("%s %.2d/%.2d", e, w.Year, w.Month);
            else if (is({"yyyy", "yy"})) r = fmt("%s %.2d", e, w.Year);
            else if (is({"yyyy/m/d", "yy/m/d", "y/m/d"})) r = fmt("%s %2d/%2d/%2d", e, w.Year, w.Month, w.Day);
            else if (is({"yyyy/m", "yy/m", "y/m"})) r = fmt("%s %2d/%2d", e, w.Year, w.Month);
            else if (is({"y"})) r = fmt("%s %2d", e, w.Year);
            else if (is({"yy2/mm/dd"})) r = fmt("%s%.2d/%.2d/%.2d", e, w.Year, w.Month, w.Day);
            // For sign R, year 6, April 1, "y/m/d" gives "R  6/ 4/ 1", and the kind without blanks
            // makes it "R6/4/1". With no era text, trim takes off the blanks left in front.
            if (kind == EraTextNone) r = text::trim(r);
            else if (kind == EraTextSignNoBlanks) r = removeSpaces(r);
            return r;
        }
        const int y = date.year(), m = date.month(), d = date.day(), y2 = twoDigitYear(date);
        // Single-letter months and days are padded with blanks, which keeps the width constant:
        // 2024/4/1 gives "2024/ 4/ 1", where formatDateTime would give "2024/4/1".
        if (pattern == "yyyy/m/d") return fmt("%4d/%2d/%2d", y, m, d);
        if (pattern == "yy/m/d" || pattern == "y/m/d") return fmt("%2d/%2d/%2d", y2, m, d);
        if (pattern == "yyyy/m") return fmt("%4d/%2d", y, m);
        if (pattern == "yy/m" || pattern == "y/m/") return fmt("%2d/%2d", y2, m);
        // formatDateTime would print the 2 as a plain character, so the pattern is passed on
        // without it.
        if (pattern == "yy2/mm/dd") return formatDateTime("yy/mm/dd", date);
        return formatDateTime(pattern, date);
    } catch (const std::exception&) {
        // A failed conversion still gives a readable text: the Western date, whatever the pattern
        // and calendar.
        return formatDateTime("yyyy/mm/dd", date);
    }
}

std::string FormatDateTextKanji(std::string_view pattern, int kind, Date date, bool useEra) {
    auto is = [&](std::initializer_list<std::string_view> names) {
        for (auto n : names)
            if (pattern == n) return true;
        return false;
    };
    try {
        if (useEra) {
            TWarekiRec w;
            DateToWareki(w, date);
            // Kind 3 belongs to the slash texts; here it gives the era name like any other kind.
            const std::string pe = kind == EraTextSignNoBlanks ? w.GengoName : eraText(w, kind);
            const char* e = pe.c_str();
            std::string r;
            // A pattern without blanks pads a single-letter month or day with %2d; one with blanks
            // of its own uses %d, so that the blank is not doubled. An unlisted pattern leaves r
            // empty here too.
            if (is({"yyyy年mm月dd日", "yy年mm月dd日"})) r = fmt("%s %.2d年%.2d月%.2d日", e, w.Year, w.Month, w.Day);
            else if (is({"yyyy年mm月", "yy年mm月"})) r = fmt("%s %.2d年%.2d月", e, w.Year, w.Month);
            else if (is({"yyyy年", "yy年"})) r = fmt("%s %.2d年", e, w.Year);
            else if (is({"yyyy年m月d日", "yy年m月d日", "y年m月d日"})) r = fmt("%s %2d年%2d月%2d日", e, w.Year, w.Month, w.Day);
            else if (is({"yyyy年m月", "yy年m月", "y年m月"})) r = fmt("%s %2d年%2d月", e, w.Year, w.Month);
            else if (is({"y"})) r = fmt("%s %2d年", e, w.Year);
            else if (is({"yyyy年 m月 d日", "yy年 m月 d日", "y年 m月 d日"})) r = fmt("%s %2d年 %d月 %d日", e, w.Year, w.Month, w.Day);
            else if (is({"yyyy年 m月", "yy年 m月", "y年 m月"})) r = fmt("%s %2d年 %d月", e, w.Year, w.Month);
            else if (is({"yyyy年 mm月 dd日", "yy年 mm月 dd日"})) r = fmt("%s %.2d年 %.2d月 %.2d日", e, w.Year, w.Month, w.Day);
            else if (is({"yyyy年 mm月", "yy年 mm月"})) r = fmt("%s %.2d年 %.2d月", e, w.Year, w.Month);
            if (kind == EraTextNone) r = text::trim(r);
            return r;
        }
        const int y = date.year(), m = date.month(), d = date.day(), y2 = twoDigitYear(date);
        // For 12/25 this gives "2024年12月25日", and the pattern with blanks further down "2024年 12月
        // 25日"; for 4/1 both read "2024年 4月 1日".
        if (is({"yyyy年m月d日"})) return fmt("%4d年%2d月%2d日", y, m, d);
        if (is({"yy年m月d日", "y年m月d日"})) return fmt("%2d年%2d月%2d日", y2, m, d);
        if (is({"yyyy年m月"})) return fmt("%4d年%2d月", y, m);
        if (is({"yy年m月", "y年m月"})) return fmt("%.2d年%2d月", y2, m);
        if (is({"yyyy年 m月 d日"})) return fmt("%4d年 %d月 %d日", y, m, d);
        if (is({"yyyy年 m月"})) return fmt("%4d年 %d月", y, m);
        if (is({"yy年 m月 d日", "y年 m月 d日"})) return fmt("%.2d年 %d月 %d日", y2, m, d);
        if (is({"yy年 m月", "y年 m月"})) return fmt("%.2d年 %d月", y2, m);
        // Zero-padded forms such as "yyyy年mm月dd日" end up here, where 年, 月 and 日 are copied as they
        // stand.
        return formatDateTime(pattern, date);
    } catch (const std::exception&) {
        return formatDateTime("yyyy年mm月dd日", date);
    }
}
