/*
 * Sets up, below a base folder, a sticky folder open to all and a private file of the ordinary
 * user, then plants a link or a file under the chosen name. The constructor does all of this and
 * throws at the first step that fails. untouched() later compares the disk with the same two texts
 * and the link's target, so a test calls it after the code under test has run.
 */
#include "tests/support/plantedname.h"

#include "tests/support/childprocess.h"
#include "tests/support/tempdir.h"

#include <pwd.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace testsupport {

namespace {

const char* const kPrivateText = "the ordinary user's own notes\n";
const char* const kOthersText = "another user's file\n";

void need(bool ok, const std::string& what) {
    if (!ok) throw std::runtime_error("cannot plant: " + what);
}

}  // namespace

uid_t otherUid() {
    const passwd* pw = ::getpwnam("daemon");
    // Uid 1 stands in when there is no such account; the next line also falls back to it when the
    // account is uid 0 or the ordinary user.
    const uid_t uid = pw ? pw->pw_uid : 1;
    return uid != 0 && uid != ordinaryUid() ? uid : 1;
}

gid_t otherGid() {
    const passwd* pw = ::getpwuid(otherUid());
    return pw ? pw->pw_gid : otherUid();
}

const char* PlantedName::describe(Kind kind) {
    switch (kind) {
    case Kind::Nothing: return "nothing planted";
    case Kind::LinkToPrivateFile: return "another user's link to the ordinary user's private file";
    case Kind::OthersFile: return "another user's file";
    }
    return "";
}

PlantedName::PlantedName(const fs::path& base, const std::string& name, Kind kind)
    : m_folder(base / "open"), m_private(base / "home" / "private.txt"), m_name(name), m_kind(kind) {
    fs::create_directories(m_folder);
    fs::create_directories(m_private.parent_path());
    writeFile(m_private, kPrivateText);
    giveToOrdinaryUser(base.string());
    need(::chmod(m_private.parent_path().c_str(), 0700) == 0 && ::chmod(m_private.c_str(), 0600) == 0, "home");
    // Comes after base was handed over, so that uid 0 ends up as the owner. With the sticky bit,
    // other users cannot remove or rename entries that are not theirs.
    need(::chown(m_folder.c_str(), 0, 0) == 0 && ::chmod(m_folder.c_str(), 01777) == 0, m_folder.string());
    const fs::path at = file();
    if (kind == Kind::LinkToPrivateFile) {
        fs::create_symlink(m_private, at);
        // lchown changes the link itself; chown would follow it and give away the private file.
        need(::lchown(at.c_str(), otherUid(), otherGid()) == 0, at.string());
    } else if (kind == Kind::OthersFile) {
        writeFile(at, kOthersText);
        need(::chown(at.c_str(), otherUid(), otherGid()) == 0 && ::chmod(at.c_str(), 0666) == 0, at.string());
    }
}

bool PlantedName::untouched(std::string* why) const {
    auto say = [&](const std::string& w) {
        if (why) *why = w;
        return false;
    };
    // readFile throws when the file cannot be opened, so a deleted private file ends in an
    // exception, not in false.
    if (readFile(m_private) != kPrivateText) return say("the private file was written");
    std::error_code ec;
    // read_symlink gives an empty path on failure, so a missing name or a regular file in the
    // link's place counts as replaced too.
    if (m_kind == Kind::LinkToPrivateFile && fs::read_symlink(file(), ec) != m_private)
        return say("the planted link was replaced");
    if (m_kind == Kind::OthersFile && readFile(file()) != kOthersText) return say("the other user's file was written");
    return true;
}

}  // namespace testsupport
