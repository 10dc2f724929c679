#pragma once
// Folders that take long to make and are the same for every test of a build (the sql folder the
// update steps read, a database brought forward by a chain of steps), made once into the build's
// test cache and copied per test. An entry is keyed on what it is made from, made under a
// temporary name and renamed when whole, so that an entry that exists is complete: a run
// interrupted half-way leaves only the temporary folder, which the next request makes afresh.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace testsupport {

// The build's test cache (RENDO_TEST_DB_CACHE names another folder).
std::filesystem::path testCacheDir();

// FNV-1a over the fields that make an entry; each field ends with a mark, so that "ab","c"
// differs from "a","bc".
class CacheKey {
public:
    CacheKey& add(std::string_view field);
    CacheKey& add(long long v) { return add(std::string_view(std::to_string(v))); }
    // The names (relative) and contents of the folder's files, in a fixed order.
    CacheKey& addFolder(const std::filesystem::path& dir);
    CacheKey& addFile(const std::filesystem::path& file);
    // Size and time of a built file: the key changes when it is built again.
    CacheKey& addBuilt(const std::filesystem::path& file);
    // This test program as built (what it compiled in makes the entry too).
    CacheKey& addThisProgram();
    std::string hex() const;

private:
    std::uint64_t m_h = 1469598103934665603ull;
};

// <cache>/<kind>/<key>: made by make(folder) into an empty folder the first time it is asked
// for, under "<key>.building" and a per-key lock (parallel tests wait for the first one). make
// throws when it fails; nothing is kept then. An entry that isWhole (when given) denies, such as
// one whose record is missing, is made again.
std::filesystem::path cachedFolder(const std::string& kind, const std::string& key,
                                   const std::function<void(const std::filesystem::path&)>& make,
                                   const std::function<bool(const std::filesystem::path&)>& isWhole = {});

// Copies the files and folders of from into to (made when missing), with their modes.
void copyFolderContents(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace testsupport
