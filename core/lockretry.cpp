#include "core/lockretry.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <thread>

namespace lockretry {

namespace {
constexpr std::int64_t kUpdateConflict = 335544451;
constexpr std::int64_t kLockTimeout = 335544510;
// The engine's generic code, with its own words: a delete or update that meets a row another
// clerk's committed transaction has just erased. Run again, the work no longer sees the row.
constexpr std::int64_t kRandom = 335544382;
constexpr const char* kErasedMeanwhile = "cannot update erased record";
}  // namespace

bool isTransient(const db::Error& e) {
    return e.hasGdsCode(db::gds::deadlock) || e.hasGdsCode(db::gds::lockConflict) || e.hasGdsCode(kUpdateConflict) ||
           e.hasGdsCode(kLockTimeout) || e.hasGdsCode(db::gds::uniqueKeyViolation) ||
           e.hasGdsCode(db::gds::noDuplicates) ||
           (e.hasGdsCode(kRandom) && e.statusText().find(kErasedMeanwhile) != std::string::npos);
}

void pause(int attempt) {
    // Random, so that clerks that collided do not meet again at the same moment.
    thread_local std::minstd_rand random(std::random_device{}());
    const int top = std::min(20 << std::min(std::max(attempt, 1) - 1, 4), 320);
    std::uniform_int_distribution<int> ms(5, top);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms(random)));
}

}  // namespace lockretry
