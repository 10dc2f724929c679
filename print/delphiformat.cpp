/*
 * Expands a format string from left to right into a new string, with plain text copied as it
 * stands. A conversion is read in the order index, minus sign, width, precision, type. Stars and
 * values draw on one argument cursor, so "%*.*d" uses up three arguments: width, precision, then
 * the number. An invalid conversion ends the whole call without partial text.
 */
#include "print/delphiformat.h"

#include <cstdio>

std::optional<std::string> FormatIntegers(std::string_view f, std::span<const int> args) {
    std::string out;
    std::size_t next = 0;
    auto take = [&](int& v) {
        if (next >= args.size()) return false;
        v = args[next++];
        return true;
    };
    // A missing number is no failure: it leaves have false and v at 0. The check against 100000
    // after each digit stops a long number well before v could overflow.
    auto number = [&](std::size_t& i, int& v, bool& have) -> bool {
        have = false;
        if (i < f.size() && f[i] == '*') {
            ++i;
            have = true;
            return take(v);
        }
        v = 0;
        while (i < f.size() && f[i] >= '0' && f[i] <= '9') {
            v = v * 10 + (f[i++] - '0');
            have = true;
            if (v > 100000) return false;
        }
        return true;
    };
    for (std::size_t i = 0; i < f.size();) {
        if (f[i] != '%') {
            out += f[i++];
            continue;
        }
        ++i;
        if (i < f.size() && f[i] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // Index "n:".
        std::size_t j = i;
        while (j < f.size() && f[j] >= '0' && f[j] <= '9') ++j;
        // Digits are an index only before a colon. Otherwise i has not moved, and they are read
        // again as the width, as in "%5d".
        if (j > i && j < f.size() && f[j] == ':') {
            std::size_t index = 0;
            for (std::size_t k = i; k < j; ++k) {
                index = index * 10 + static_cast<std::size_t>(f[k] - '0');
                if (index > args.size()) return std::nullopt;
            }
            // The index also moves the cursor for what follows: "%1:d %d" with 7, 8, 9 gives "8
            // 9".
            next = index;
            i = j + 1;
        }
        bool left = false;
        if (i < f.size() && f[i] == '-') {
            left = true;
            ++i;
        }
        int width = 0, prec = 0;
        bool haveWidth = false, havePrec = false;
        if (!number(i, width, haveWidth)) return std::nullopt;
        if (i < f.size() && f[i] == '.') {
            ++i;
            if (!number(i, prec, havePrec)) return std::nullopt;
        }
        if (i >= f.size()) return std::nullopt;
        char type = f[i++];
        if (type >= 'A' && type <= 'Z') type = static_cast<char>(type - 'A' + 'a');
        int v = 0;
        if ((type != 'd' && type != 'u' && type != 'x') || !take(v)) return std::nullopt;
        std::string digits;
        bool negative = false;
        if (type == 'd') {
            negative = v < 0;
            // Widened before negating, since the magnitude of the smallest int does not fit an
            // int.
            digits = std::to_string(negative ? -static_cast<long long>(v) : static_cast<long long>(v));
        } else {
            char buf[16];
            std::snprintf(buf, sizeof buf, type == 'x' ? "%X" : "%u", static_cast<unsigned>(v));
            digits = buf;
        }
        // Precision fills with zeros before the sign goes in, and width with blanks after it: -5
        // with "%6.3d" becomes "005", then "-005", then "  -005".
        if (havePrec && static_cast<int>(digits.size()) < prec) digits.insert(0, static_cast<std::size_t>(prec) - digits.size(), '0');
        if (negative) digits.insert(0, 1, '-');
        if (static_cast<int>(digits.size()) < width) {
            std::string pad(static_cast<std::size_t>(width) - digits.size(), ' ');
            digits = left ? digits + pad : pad + digits;
        }
        out += digits;
    }
    return out;
}
