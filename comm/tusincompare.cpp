/*
 * Works out what differs between a relay folder and the open data set, and where the dialog lines
 * for it go. It only reads AccInf and its arguments and shows nothing itself. The flags of
 * CompareCashBookFolder are the input of SendDifferenceLayout, while RefusalLayout takes its flags
 * one by one.
 */
#include "comm/tusincompare.h"

#include "core/accrecord.h"

namespace {

// A shorter text, even an empty one, comes back whole. "2024/04/01 00:00:00" gives "2024/04/01",
// so a time part does not count as a difference.
std::string first10(const std::string& s) { return s.substr(0, 10); }

// Label indexes within Tops: 0 password, 1-3 company, 4-6 period.
void place(TDifferenceLayout& l, int first, std::array<int, 3> tops) {
    // first is 1 or 4, so the highest index written is 6, the last of Tops.
    for (int i = 0; i < 3; ++i) l.Tops[first + i] = tops[i];
}

}  // namespace

std::string OpenFiscalStartText() { return first10(AccInf.KISHU.dateOnly().toString()); }

TSlotDifference CompareCashBookFolder(const comm::TRelaySlotInfo& folder) {
    TSlotDifference d;
    d.Password = AccInf.TusinPasword[1] != folder.SlotPassword;
    d.Company = AccInf.SHOUGOU != folder.DataName;
    d.Period = OpenFiscalStartText() != first10(folder.KishuText);
    return d;
}

int CashBookReceiveFolder(int syoriType, const comm::TRelayServerInfo& info) {
    if (syoriType == 4) return info.Slots[0].isFree() ? -1 : 0;
    // Folder 2 is asked first, so it wins when both folders hold data.
    if (!info.Slots[2].isFree()) return 2;
    if (!info.Slots[1].isFree()) return 1;
    return -1;
}

TDifferenceLayout SendDifferenceLayout(const TSlotDifference& d) {
    TDifferenceLayout l;
    if (d.Password) {
        l.Tops[0] = 63;
        if (d.Company && d.Period) {
            // The period block repeats the company block 64 lower: 87, 108, 124 becomes 151, 172,
            // 188. The other two-block layouts keep the same distance.
            place(l, 1, {87, 108, 124});
            place(l, 4, {151, 172, 188});
            l.ButtonTop = 226;
            l.Height = 302;
        } else if (d.Company) {
            place(l, 1, {89, 110, 126});
            l.ButtonTop = 170;
            l.Height = 250;
        } else {
            place(l, 4, {89, 110, 126});
            l.ButtonTop = 170;
            l.Height = 250;
        }
        return l;
    }
    if (d.Company && d.Period) {
        place(l, 1, {69, 90, 106});
        place(l, 4, {133, 154, 170});
        l.ButtonTop = 220;
        l.Height = 300;
    } else {
        place(l, d.Company ? 1 : 4, {69, 90, 106});
        l.ButtonTop = 150;
        l.Height = 230;
    }
    return l;
}

TDifferenceLayout RefusalLayout(bool company, bool period, bool secondLine) {
    TDifferenceLayout l;
    const bool both = company && period;
    if (secondLine) {
        // With both differences this places the company block and the next line adds the period
        // block below. The second text line pushes the first block down: 69 instead of 39 with two
        // blocks, 69 instead of 49 with one.
        place(l, company ? 1 : 4, {69, 90, 106});
        if (both) place(l, 4, {133, 154, 170});
        l.ButtonTop = both ? 220 : 150;
        l.Height = both ? 300 : 230;
    } else if (both) {
        place(l, 1, {39, 60, 76});
        place(l, 4, {103, 124, 140});
        l.ButtonTop = 190;
        l.Height = 270;
    } else {
        place(l, company ? 1 : 4, {49, 70, 86});
        l.ButtonTop = 130;
        l.Height = 210;
    }
    return l;
}

TDifferenceLayout CompanyQuestionLayout() { return RefusalLayout(true, false, false); }
