/*
 * Keeps folders that are costly to make in a cache on disk and finds them again by a hash of their
 * inputs. A caller feeds the inputs to a CacheKey, whose add calls all change one running 64-bit
 * value, so their order counts, and passes hex() to cachedFolder as the folder's name. That
 * function holds a lock file per key while it checks, makes and renames the entry.
 */
#include "tests/support/cachedfolder.h"

#include "tests/support/tempdir.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace testsupport {

fs::path testCacheDir() {
    const char* env = std::getenv("RENDO_TEST_DB_CACHE");
    return env && *env ? fs::path(env) : fs::path(RENDO_BUILD_DIR) / "test-db-cache";
}

CacheKey& CacheKey::add(std::string_view field) {
    for (unsigned char c : field) {
        m_h ^= c;
        m_h *= 1099511628211ull;
    }
    m_h ^= 0xFF;
    m_h *= 1099511628211ull;
    return *this;
}

// The file count goes in first, so the key fixes where the folder's fields end. Directory
// iteration has no set order, hence the sort.
CacheKey& CacheKey::addFolder(const fs::path& dir) {
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    add(static_cast<long long>(files.size()));
    for (const auto& f : files) add(fs::relative(f, dir).string()), add(readFile(f));
    return *this;
}

CacheKey& CacheKey::addFile(const fs::path& file) { return add(file.string()).add(readFile(file)); }

CacheKey& CacheKey::addBuilt(const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) throw std::runtime_error("no " + file.string());
    return add(file.string()).add(st.st_size).add(st.st_mtim.tv_sec).add(st.st_mtim.tv_nsec);
}

CacheKey& CacheKey::addThisProgram() { return addBuilt(fs::read_symlink("/proc/self/exe")); }

// Padded with zeros to 16 digits, so 0x1f gives 000000000000001f; the 17th byte is for the
// terminator.
std::string CacheKey::hex() const {
    char b[17];
    std::snprintf(b, sizeof b, "%016llx", static_cast<unsigned long long>(m_h));
    return b;
}

namespace {

class FolderLock {
public:
    explicit FolderLock(const fs::path& p) : m_fd(::open(p.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        if (m_fd < 0 || ::flock(m_fd, LOCK_EX) != 0) {
            // A constructor that throws gets no destructor call, so the descriptor is closed here.
            if (m_fd >= 0) ::close(m_fd);
            throw std::runtime_error("cannot lock " + p.string());
        }
    }
    ~FolderLock() { ::close(m_fd); }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int m_fd;
};

}  // namespace

fs::path cachedFolder(const std::string& kind, const std::string& key, const std::function<void(const fs::path&)>& make,
                      const std::function<bool(const fs::path&)>& isWhole) {
    const fs::path dir = testCacheDir() / kind;
    fs::create_directories(dir);
    const fs::path entry = dir / key;
    // Taken before the entry is looked at: a second caller waits here, then finds the finished
    // entry and returns it without calling make.
    FolderLock lock(dir / (key + ".lock"));
    if (fs::is_directory(entry)) {
        if (!isWhole || isWhole(entry)) return entry;
        fs::remove_all(entry);
    }
    const fs::path building = dir / (key + ".building");
    fs::remove_all(building);  // left by a run that was stopped while making it
    fs::create_directory(building);
    try {
        make(building);
    } catch (...) {
        // Errors of this removal are dropped so that the caller sees what make threw.
        std::error_code ec;
        fs::remove_all(building, ec);
        throw;
    }
    // Nothing stands at entry by now, and both names share one parent folder, so the finished
    // folder appears in a single step.
    fs::rename(building, entry);
    return entry;
}

void copyFolderContents(const fs::path& from, const fs::path& to) {
    if (!fs::is_directory(from)) throw std::runtime_error("no folder " + from.string());
    fs::create_directories(to);
    fs::copy(from, to, fs::copy_options::recursive);
}

}  // namespace testsupport
