/*
 * Builds the list of product editions that a user can choose from. Execute gathers them in order:
 * the optional FirstItem, the built-in old editions, the numbered ones up to the current version,
 * then editions found in the registry. The records in m_items are the source; m_names and Count
 * are derived from them by rebuildNames, which has to run after a change to the records.
 */
#include "core/seihinversionlist.h"

#include "core/accrecord.h"
#include "core/appinfo.h"
#include "core/mojibunkatu.h"
#include "platform/registry.h"
#include "platform/text.h"

#include <array>
#include <charconv>
#include <cstdio>

namespace {

constexpr std::array<TComListRec_s, 3> kBuiltInEditions{{
    {"1.0.0", "09版"},
    {"2.0.0", "10版"},
    {"3.0.0", "11版"},
}};

// The whole text must be digits with an optional minus sign; anything else, such as "2a", counts
// as 0.
std::int32_t number(const std::string& s) {
    std::int32_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && p == s.data() + s.size() ? v : 0;
}

}  // namespace

TSeihinVersionList::TSeihinVersionList() {
    RegKeyWord = AppInfo.Zaimu.RegKey;
    // Types 2 and 3 replace the keyword set above; all other values keep the Zaimu one.
    if (AppType == 2) RegKeyWord = AppInfo.Tesmiran.RegKey;
    if (AppType == 3) RegKeyWord = AppInfo.Suitocho.RegKey;
    Clear();
}

// FirstItem and RegKeyWord are kept, so Execute can clear and fill the list again with the same
// settings.
void TSeihinVersionList::Clear() {
    m_items.clear();
    m_names.clear();
    Count = 0;
}

void TSeihinVersionList::add(std::int32_t major, std::int32_t minor, const std::string& name) {
    m_items.push_back(TDataVersionRec{major, minor, 0, name});
}

void TSeihinVersionList::rebuildNames() {
    m_names.clear();
    for (const auto& r : m_items) m_names.push_back(r.Name);
    Count = static_cast<std::int32_t>(m_items.size());
}

void TSeihinVersionList::Execute(int sortFlag) {
    Clear();
    // Stored as version 0.0, for which GetVersionText returns an empty text. It must be added
    // first, because Sort leaves index 0 alone when FirstItem is set.
    if (!FirstItem.empty()) add(0, 0, FirstItem);
    TMojiBunkatu split;
    split.Delimiter = '.';
    if (OemType == 0) {
        for (const auto& e : kBuiltInEditions) {
            split.Execute(e.Text1);
            if (split.Count == 3) add(number(split.GetItem(0)), number(split.GetItem(1)), e.Text2);
        }
    }
    // Continues the built-in numbering, where the edition is the major version plus 8: version 4
    // becomes "12版". With AppVerNo below 4 nothing is added.
    for (std::int32_t v = 4; v <= SystemDef.AppVerNo; ++v) {
        char name[32];
        std::snprintf(name, sizeof name, "%d版", v + 8);
        add(v, 0, name);
    }
    try {
        platform::Registry reg;
        const std::string key = AppInfo.Application.RegKey;
        if (!key.empty() && reg.keyExists(platform::RegistryRoot::LocalMachine, key)) {
            const std::string word = text::asciiUpper(RegKeyWord);
            for (const std::string& sub : reg.subKeyNames(platform::RegistryRoot::LocalMachine, key)) {
                // Both sides are upper-cased, so case does not matter. The keyword may stand
                // anywhere in the subkey name, and an empty keyword matches every subkey.
                if (text::asciiUpper(sub).find(word) == std::string::npos) continue;
                const std::string path = key + "\\" + sub;
                split.Execute(reg.readString(platform::RegistryRoot::LocalMachine, path, "Version"));
                if (split.Count != 3) continue;
                const std::int32_t major = number(split.GetItem(0));
                const std::int32_t minor = number(split.GetItem(1));
                bool known = false;
                // Only major and minor are compared: an installed "4.0.1" counts as the 4.0
                // already listed and adds no second entry.
                for (const auto& r : m_items) known = known || (r.Major == major && r.Minor == minor);
                if (!known) add(major, minor, reg.readString(platform::RegistryRoot::LocalMachine, path, "Type"));
            }
        }
    } catch (const std::exception&) {
        // An unreadable registry file lists no installed editions.
    }
    // Placed after the catch so that names and count also match the records when the registry read
    // broke off halfway; entries added before that stay.
    rebuildNames();
    if (sortFlag == 1) Sort(1);
}

void TSeihinVersionList::Sort(int order) {
    // The first item stays on top in either order.
    const std::size_t from = FirstItem.empty() ? 0 : 1;
    auto later = [order](const TDataVersionRec& a, const TDataVersionRec& b) {
        // true when b (the later neighbour) must come before a
        if (order == 0) return b.Major < a.Major || (b.Major == a.Major && b.Minor < a.Minor);
        return b.Major > a.Major || (b.Major == a.Major && b.Minor > a.Minor);
    };
    bool changed = true;
    while (changed) {
        changed = false;
        for (std::size_t i = from; i + 1 < m_items.size(); ++i) {
            // Equal versions are never swapped. This keeps their order and lets the loop end; a
            // comparison that also held for equal records would swap them forever.
            if (later(m_items[i], m_items[i + 1])) {
                std::swap(m_items[i], m_items[i + 1]);
                changed = true;
            }
        }
    }
    rebuildNames();
}

std::string TSeihinVersionList::GetText() const {
    std::string out;
    // Each name is followed by a line break, the last one included.
    for (const auto& n : m_names) out += n + "\r\n";
    return out;
}

std::string TSeihinVersionList::GetVersionText(int index) const {
    if (index < 0 || index >= Count) return {};
    const auto& r = m_items[static_cast<std::size_t>(index)];
    // Version 0.0 marks an entry without a version, such as FirstItem, so it gives the same empty
    // text as an index out of range.
    if (r.Major == 0 && r.Minor == 0) return {};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d.%d", r.Major, r.Minor);
    return buf;
}

std::string TSeihinVersionList::GetName(int index) const {
    if (index < 0 || index >= Count) return {};
    return m_items[static_cast<std::size_t>(index)].Name;
}

// Needs an exact match and returns the first one; the index fits GetName and GetVersionText until
// the list is sorted or rebuilt.
int TSeihinVersionList::IndexOfName(const std::string& name) const {
    for (std::size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].Name == name) return static_cast<int>(i);
    return -1;
}
