/*
 * Keeps a process-wide table from holder address to folder, with one mutex around each access.
 * Hold and IsHeld bring folders to the same spelling before storing or comparing them.
 */
#include "core/heldmarks.h"

#include <map>
#include <mutex>

namespace heldmarks {

namespace {

// One spelling of a folder: without trailing separators.
std::string markFolder(std::string folder) {
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    // "/data/a//" has become "/data/a"; a lone "/" stays.
    return folder;
}

std::mutex heldMarksMutex;
std::map<const void*, std::string>& heldMarks() {
    static std::map<const void*, std::string> held;
    return held;
}

}  // namespace

void Hold(const std::string& folder, const void* holder) {
    std::lock_guard lock(heldMarksMutex);
    heldMarks()[holder] = markFolder(folder);
}

void Release(const void* holder) {
    std::lock_guard lock(heldMarksMutex);
    heldMarks().erase(holder);
}

bool IsHeld(const std::string& folder) {
    const std::string f = markFolder(folder);
    std::lock_guard lock(heldMarksMutex);
    // Keyed by holder, so folders are searched one by one; a folder with two holders stays held
    // until both release it.
    for (const auto& [holder, held] : heldMarks())
        if (held == f) return true;
    return false;
}

}  // namespace heldmarks
