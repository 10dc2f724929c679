#pragma once
// TSeihinVersionList: the names of the product editions by data version ("10版"), for showing a
// company database's version to users: a few built-in editions (own edition only), one per later
// major version up to the running program's, and the editions installed on this computer
// according to the registry values (platform/registry.h) below the product family's key.
#include <cstdint>
#include <string>
#include <vector>

struct TDataVersionRec {
    std::int32_t Major = 0;
    std::int32_t Minor = 0;
    std::int32_t Release = 0;  // always 0 here
    std::string Name;
};

// Two texts of a constant table: the version text and the edition name.
struct TComListRec_s {
    const char* Text1;
    const char* Text2;
};

class TSeihinVersionList {
public:
    // RegKeyWord from the application information (AppInfo): [Zaimu] RegKey; [Tesmiran] for
    // AppType 2, [Suitocho] for AppType 3.
    TSeihinVersionList();

    std::string RegKeyWord;
    std::string FirstItem;  // when set, the list begins with this name at version 0.0

    // Builds the list; sortFlag 1 sorts it newest first.
    void Execute(int sortFlag);
    // 0 ascending, 1 descending by major, then minor; the FirstItem entry stays first.
    void Sort(int order);
    // The names, one per line ("\r\n" between them).
    std::string GetText() const;
    // "major.minor"; empty outside 0 .. Count-1 and for version 0.0.
    std::string GetVersionText(int index) const;
    std::string GetName(int index) const;
    int IndexOfName(const std::string& name) const;
    void Clear();

    const std::vector<TDataVersionRec>& Items() const { return m_items; }
    const std::vector<std::string>& Names() const { return m_names; }
    std::int32_t Count = 0;

private:
    void add(std::int32_t major, std::int32_t minor, const std::string& name);
    void rebuildNames();
    std::vector<TDataVersionRec> m_items;
    std::vector<std::string> m_names;
};
