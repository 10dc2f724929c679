#include "core/lockretry.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

namespace lockretry {

namespace {
constexpr std::int64_t kUpdateConflict = 335544451;
constexpr std::int64_t kLockTimeout = 335544510;
}  // namespace

bool isTransient(const db::Error& e) {
    return e.hasGdsCode(db::gds::deadlock) || e.hasGdsCode(db::gds::lockConflict) || e.hasGdsCode(kUpdateConflict) ||
           e.hasGdsCode(kLockTimeout) || e.hasGdsCode(db::gds::uniqueKeyViolation) ||
           e.hasGdsCode(db::gds::noDuplicates);
}

void pause(int attempt) {
    // Random, so that clerks that collided do not meet again at the same moment.
    thread_local std::minstd_rand random(std::random_device{}());
    const int top = std::min(20 << std::min(std::max(attempt, 1) - 1, 4), 320);
    std::uniform_int_distribution<int> ms(5, top);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms(random)));
}

}  // namespace lockretry
