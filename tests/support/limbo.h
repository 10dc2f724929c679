#pragma once
// A transaction in limbo made for real, as a two-phase commit killed between its phases leaves
// one: prepared, never committed nor rolled back. Its records cannot be read until it is resolved.
#include <cstdint>
#include <filesystem>
#include <string>

namespace testsupport {

// Runs statement in a transaction of the local database in a helper process, prepares it and
// ends the helper without the second phase; the answer is the transaction's number. The helper's
// engine ends with it still attached, so it gets a lock folder of its own below scratch (a folder
// of the test). The database must not be open in this process. Throws std::runtime_error when
// the helper failed.
std::int64_t leaveInLimbo(const std::string& database, const std::string& statement, const std::string& user,
                          const std::string& password, const std::filesystem::path& scratch);

}  // namespace testsupport
