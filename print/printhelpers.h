#pragma once
// Small helpers of the print engine: special folders, number conversion that never fails,
// splitting a print-file line into fields, and the chart hooks of "CHART" records.
#include <string>
#include <string_view>
#include <vector>

class QPainter;
class QRect;

// Shell folder ids that the engine asks for.
constexpr int CSIDL_DESKTOP = 0x0000;
constexpr int CSIDL_PERSONAL = 0x0005;  // the user's documents folder
constexpr int CSIDL_DESKTOPDIRECTORY = 0x0010;
constexpr int CSIDL_APPDATA = 0x001A;
constexpr int CSIDL_COMMON_APPDATA = 0x0023;

// The path of a special folder; for an id it does not know it shows an error box (OK) and
// answers empty.
std::string GetSpecialFolder(int folderId);

// The text as a floating value ("." as the decimal mark, surrounding blanks allowed); 0 when
// it is not a number.
double SafeStrToFloat(std::string_view text);

// Drops everything from the first "//" on. An empty rest answers 0 and leaves fields as they
// were; otherwise fields becomes the pieces between delimiters (all of them, however many) and
// the answer is the number of delimiters found, the index of the last field.
int SplitLine(std::string_view line, std::string_view delimiter, std::vector<std::string>& fields);

// Field n (0 is the record kind) of the line split by SplitLine, trimmed; empty when the line
// has fewer fields.
std::string GetLineField(std::string_view line, std::string_view delimiter, int n);

// Chart panels belong to a chart form of the host; this system has none, so nothing is drawn
// and no picture is saved (SaveChartPicture answers false).
void PaintChart(QPainter* canvas, const QRect& rect, int n);
bool SaveChartPicture(const std::string& fileName);
// Answers true in every case: a missing chart file is not an error.
bool ChartFileOk(const std::string& fileName);
