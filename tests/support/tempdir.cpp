/*
 * Gives a test a folder with a unique name that is deleted with its contents when the object goes.
 * The stored path doubles as the mark of ownership: a moved-from object has an empty one and
 * deletes nothing. The file helpers read and write whole files as raw bytes and throw on failure,
 * and sameBytes reports where two contents part.
 */
#include "tests/support/tempdir.h"

#include "platform/servershare.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace testsupport {

bool shareWithServer(const fs::path& dir, bool recursive) { return platform::shareWithDatabaseServer(dir, recursive); }

TempDir::TempDir(const std::string& prefix) {
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    fs::path base = tmp && *tmp ? fs::path(tmp) : fs::path("/tmp");
    std::string templ = (base / (prefix + ".XXXXXX")).string();
    if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp " + templ + ": " + std::strerror(errno));
    m_path = templ;
    // Client/server tests keep their data here, where the server reaches it through its group
    // (02770: what a test makes inside gets the group too).
    if (!shareWithServer(m_path)) ::chmod(m_path.c_str(), 0700);
}

TempDir::~TempDir() {
    if (m_path.empty()) return;
    // The error code keeps remove_all from throwing out of the destructor; what cannot be deleted
    // stays behind.
    std::error_code ec;
    fs::remove_all(m_path, ec);
}

// Cleared by hand because a moved-from path has no guaranteed value, and a leftover one would have
// the folder deleted while the new owner uses it.
TempDir::TempDir(TempDir&& other) noexcept : m_path(std::move(other.m_path)) { other.m_path.clear(); }

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + p.string());
    std::stringstream ss;
    // An empty file sets the fail bit of ss here, but str() still returns an empty string.
    ss << in.rdbuf();
    return ss.str();
}

void writeFile(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + p.string());
    out << bytes;
    // The flush brings out errors, such as a full disk, that the destructor would swallow.
    if (!out.flush()) throw std::runtime_error("cannot write " + p.string());
}

namespace {

// A few bytes of s from at, printable, the others as \xNN.
std::string bytesExcerpt(std::string_view s, std::size_t at) {
    std::string out;
    for (std::size_t i = at; i < s.size() && i < at + 16; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // The backslash is escaped as well, so a literal one cannot be taken for the start of an
        // escape: a, newline, backslash comes out as a\x0A\x5C.
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    return out;
}

}  // namespace

::testing::AssertionResult sameBytes(std::string_view actual, std::string_view expected) {
    if (actual == expected) return ::testing::AssertionSuccess() << actual.size() << " bytes alike";
    // When one content is the start of the other, this ends at the shorter length: abc against
    // abcd gives offset 3, with an empty excerpt against d.
    std::size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
    return ::testing::AssertionFailure() << actual.size() << " bytes where " << expected.size() << " were expected; first difference at "
                                         << at << ": \"" << bytesExcerpt(actual, at) << "\" instead of \"" << bytesExcerpt(expected, at) << "\"";
}

}  // namespace testsupport
