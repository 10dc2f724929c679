#include "tests/support/orphanpage.h"

#include "db/attachment.h"

#include <fstream>
#include <stdexcept>
#include <string>

namespace testsupport {

namespace {

std::uint32_t le32(const std::string& b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

void put32(std::string& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
}

}  // namespace

std::uint32_t makeOrphanPage(const std::filesystem::path& database, const db::AttachmentOptions& options) {
    {
        db::Attachment a(database.string(), options);
        a.executeImmediate("CREATE TABLE RENDO_SCRATCH (ID INTEGER, PAD VARCHAR(2000) CHARACTER SET NONE)");
        a.executeImmediate("INSERT INTO RENDO_SCRATCH SELECT R.RDB$RELATION_ID, LPAD('', 1900, 'x') FROM RDB$RELATIONS R "
                           "CROSS JOIN (SELECT 1 AS ONE FROM RDB$RELATIONS ROWS 8) T");
        a.executeImmediate("DROP TABLE RENDO_SCRATCH");
    }
    std::fstream f(database, std::ios::in | std::ios::out | std::ios::binary);
    std::string header(1024, '\0');
    if (!f.read(header.data(), static_cast<std::streamsize>(header.size()))) throw std::runtime_error("no database header");
    // The header page: its page size at 16 (16 bits). Page 1 is the first page inventory page:
    // the page header (16 bytes), the lowest free page, the lowest free extent, the number of
    // pages it has given out, then one bit for each page, set when the page is free.
    const std::size_t pageSize = static_cast<unsigned char>(header[16]) | static_cast<unsigned char>(header[17]) << 8;
    std::string pip(pageSize, '\0');
    f.seekg(static_cast<std::streamoff>(pageSize));
    if (!f.read(pip.data(), static_cast<std::streamsize>(pageSize)) || pip[0] != 2)
        throw std::runtime_error("page 1 is no page inventory page");
    const std::uint32_t min = le32(pip, 16), used = le32(pip, 24);
    constexpr std::size_t bits = 28;
    auto isFree = [&](std::uint32_t page) { return (static_cast<unsigned char>(pip[bits + page / 8]) >> (page % 8)) & 1; };
    // The lowest free page, where the next allocation would have taken it.
    std::uint32_t orphan = 0;
    for (std::uint32_t p = min; p < used && orphan == 0; ++p)
        if (isFree(p)) orphan = p;
    if (orphan == 0) throw std::runtime_error("no free page below the allocated end");
    pip[bits + orphan / 8] = static_cast<char>(static_cast<unsigned char>(pip[bits + orphan / 8]) & ~(1u << (orphan % 8)));
    if (min == orphan) {
        std::uint32_t next = orphan + 1;
        while (next < used && !isFree(next)) ++next;
        put32(pip, 16, next);
    }
    f.seekp(static_cast<std::streamoff>(pageSize));
    f.write(pip.data(), static_cast<std::streamsize>(pageSize));
    if (!f.flush()) throw std::runtime_error("the page inventory could not be written");
    return orphan;
}

}  // namespace testsupport
