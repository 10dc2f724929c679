#pragma once
// Small text, number and version routines that every part of the system uses.
//
// Texts are UTF-8. Where a routine counts or cuts by bytes it counts the bytes of the text's
// CP932 (Shift_JIS) form, as fixed-width fields are measured; a character that CP932 cannot hold
// makes such a routine throw text::ConversionError. A double-byte character that does not fit
// into a field whole becomes a blank, so a field never holds half a character.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// ---- Shift_JIS text ----

bool IsSjisLeadByte(std::uint8_t b);
bool IsSjisTrailByte(std::uint8_t b);

// Works on CP932 bytes (data not yet converted): a lead byte followed by a byte that is no trail
// byte turns both into blanks; a lead byte as the last byte turns into a blank.
std::string FixSjisString(std::string_view cp932);

// Removes half-width blanks and control characters and full-width spaces "　" from both ends.
std::string TrimZenSpace(std::string_view s);
// Removes every blank " " and every full-width space "　".
std::string RemoveSpaces(std::string_view s);
// n blanks; empty when n is 0 or less or greater than 510.
std::string SpaceStr(int n);
// The first n bytes of the text, padded on the right with blanks to exactly n bytes.
std::string FixLeftStr(std::string_view s, int n);
// The last n bytes of the text, padded on the left with blanks to exactly n bytes.
std::string FixRightStr(std::string_view s, int n);
// The text right-aligned in n bytes with leading "0"s (at most 256 of them, then blanks); a longer
// text keeps its last n bytes. ZeroPad("123", 5) is "00123".
std::string ZeroPad(std::string_view s, int n);
// Full-width small Latin letters "ａ".."ｚ" become the capitals "Ａ".."Ｚ"; nothing else changes.
std::string UpperFullWidthLetters(std::string_view s);
// Removes every tab, carriage return and line feed.
std::string RemoveTabCrLf(std::string_view s);

// ---- Splitting and lookup ----

// Drops everything from the first "//" on (a comment); an empty rest gives 0 and stores nothing.
// Otherwise stores the pieces between delimiters (the delimiter is an ASCII character) into
// items[0], items[1], ... and returns the number of delimiters found, the number of pieces minus
// one. Pieces beyond items.size() are not stored: a result of items.size() or more tells the
// caller that pieces were left out.
int SplitByDelimiter(std::string_view text, char delimiter, std::span<std::string> items);

// Item n (from 1) of the text after every delimiter has become a line break; line breaks in the
// text also separate items (CR, LF or CR LF; a break at the very end starts no item). Empty when
// there is no such item.
std::string GetDelimitedItem(std::string_view text, std::string_view delimiter, int n);

// Of a multi-line text of name=value lines, the whole first line whose name part is name; empty
// when none, or when text or name is empty.
std::string GetNameValueLine(std::string_view text, std::string_view name);

// ---- Numbers and flags ----

// "#,##0": 1234567 -> "1,234,567", -1234 -> "-1,234".
std::string FormatAmount(std::int64_t n);
inline int BoolToInt(bool flag) { return flag ? 1 : 0; }
inline bool IntToBool(int n) { return n != 0; }
// Sets bit n - 1 for n from 1 to 24; any other n changes nothing.
void SetFlagBit(std::int32_t& flags, int n);
// Bit n - 1 (taken modulo 32) as 0 or 1.
int GetFlagBit(std::int32_t flags, int n);
// result = low + high * factor in 16-bit arithmetic (wrapping as 16-bit values do).
void ComposeSmallInt(std::int16_t& result, std::int16_t high, std::int16_t low, std::int16_t factor);
// White and black unchanged; any other colour ($00BBGGRR) becomes the grey of the average of its
// red, green and blue values, rounded to the nearest integer.
std::int32_t GrayColor(std::int32_t rgb);

// ---- Sorting ----

// A sort pair: a key text and the number of one balance line.
struct TQSORT {
    std::string Key;
    std::int32_t LineNo = 0;
};

// Sorts items[low..high] in place by key, ascending in the byte order of the keys' CP932 form,
// with the system's quicksort: not stable, and the order it leaves equal keys in is part of the
// files written from it. Nothing happens when low >= high; std::out_of_range when the range lies
// outside items; text::ConversionError (items untouched) for a key that CP932 cannot hold.
void QuickSortKey(std::span<TQSORT> items, int low, int high);

// ---- Versions ----

// A dotted version text "major.minor.release[.build]" and its numbers.
struct TVersionRec {
    std::int32_t Major = 0;
    std::int32_t Minor = 0;
    std::int32_t Release = 0;
    std::int32_t Build = 0;
    std::string Text = "0.0.0.0";
};

// The first four "."-separated parts as numbers (a part that is no number counts 0); Text is the
// text as given.
TVersionRec ParseVersion(std::string_view text);
// Versions order by major, then minor, then release, each as a whole number; the build number
// never takes part.
bool IsVersionRecNewer(const TVersionRec& a, const TVersionRec& b);
bool IsVersionRecOlder(const TVersionRec& a, const TVersionRec& b);
// a newer than b.
bool IsVersionNewer(std::string_view a, std::string_view b);
// a equal to or newer than b.
bool IsVersionAtLeast(std::string_view a, std::string_view b);
