#pragma once
// An orphan page, as a process killed while it allocates pages leaves one: a page that the page
// inventory marks in use but that no table, index or blob uses. The engine's full validation
// counts it as a warning ("Number of database page warnings : 1") and frees it.
#include "db/attachment.h"

#include <cstdint>
#include <filesystem>

namespace testsupport {

// Frees pages of the local database (a table filled and dropped), then marks one of them as used
// in its first page inventory page. Returns the page's number. The database must not be open in
// this process; throws std::runtime_error when the file has no free page to take.
std::uint32_t makeOrphanPage(const std::filesystem::path& database, const db::AttachmentOptions& options);

}  // namespace testsupport
