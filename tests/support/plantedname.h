#pragma once
// What another local user may leave where the ordinary user writes: in a folder open to every user
// (sticky, writable by all, the superuser's, as /tmp or a log folder an administrator opened), a
// link of theirs to a private file of the ordinary user, or a file of their own, under the name
// the ordinary user is about to write. Making it needs the superuser.
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

// A user who is neither the ordinary user nor the superuser ("daemon"), to plant links and files.
uid_t otherUid();
gid_t otherGid();

class PlantedName {
public:
    enum class Kind { Nothing, LinkToPrivateFile, OthersFile };
    // Every kind, for a table of cases.
    static std::vector<Kind> kinds() { return {Kind::Nothing, Kind::LinkToPrivateFile, Kind::OthersFile}; }
    static const char* describe(Kind kind);

    // Makes base/open (01777) with name planted in it as kind says, and base/home (the ordinary
    // user's, 0700) with its private file; base itself is handed to the ordinary user.
    PlantedName(const std::filesystem::path& base, const std::string& name, Kind kind);

    const std::filesystem::path& folder() const { return m_folder; }
    std::filesystem::path file() const { return m_folder / m_name; }
    Kind kind() const { return m_kind; }
    // The ordinary user's private file and the other user's file hold what they held, and the
    // planted link is still the link it was.
    bool untouched(std::string* why = nullptr) const;

private:
    std::filesystem::path m_folder, m_private;
    std::string m_name;
    Kind m_kind;
};

}  // namespace testsupport
