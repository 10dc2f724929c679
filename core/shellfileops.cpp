/*
 * Deletes, copies and moves files and folders on the program's own file system and puts items into
 * the user's trash. The shell-style calls refuse protected paths first, then expand a wildcard
 * into a list, then treat the items one by one, so a failure part way leaves earlier items done.
 * Copies of trees go through copyItem, which hands each regular file to copyRegularFile; FileCopy
 * uses the latter directly. The helpers report failures mostly by exceptions, which the public
 * functions turn into false with a message or an error code.
 */
#include "core/shellfileops.h"

#include "core/dberror.h"
#include "core/messages.h"
#include "platform/atomicfile.h"
#include "platform/servershare.h"
#include "platform/text.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fnmatch.h>
#include <fstream>
#include <optional>
#include <pwd.h>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Just these folders themselves are matched, not what lies in them: "/var/lib" is refused,
// "/var/lib/app" is not. Entries have no trailing slash because tidy removes it from the paths
// compared with them. The size must grow with the list, or the code does not compile.
constexpr std::array<std::string_view, 41> kSystemDirectories{
    "/", "/bin", "/boot", "/dev", "/etc", "/home", "/lib", "/lib32", "/lib64", "/libx32", "/media", "/mnt",
    "/opt", "/proc", "/root", "/run", "/sbin", "/srv", "/sys", "/tmp", "/usr", "/var", "/usr/bin",
    "/usr/sbin", "/usr/lib", "/usr/lib32", "/usr/lib64", "/usr/libexec", "/usr/include", "/usr/share",
    "/usr/local", "/usr/src", "/var/lib", "/var/log", "/var/cache", "/var/tmp", "/var/spool", "/var/mail",
    "/var/opt", "/var/backups", "/var/local"};
// Pseudo file systems: nothing in them is a file the system works on.
constexpr std::array<std::string_view, 3> kPseudoFileSystems{"/proc", "/sys", "/dev"};

// Delphi's Format with "%s" items, replaced in order.
std::string format(std::string_view pattern, std::initializer_list<std::string_view> args) {
    std::string s(pattern);
    std::size_t from = 0;
    for (std::string_view a : args) {
        std::size_t pos = s.find("%s", from);
        if (pos == std::string::npos) break;
        s.replace(pos, 2, a);
        // The search goes on behind the inserted text, so a path that itself contains "%s" is not
        // filled with the next argument.
        from = pos + a.size();
    }
    return s;
}

// Without "." and "..", doubled or trailing "/" (the root stays "/").
std::string tidy(const fs::path& p) {
    // This works on the text alone and does not look at the disk: "/var//lib/../log/" becomes
    // "/var/log".
    std::string s = p.lexically_normal().string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

// Only * and ? make a name a pattern. A name with just "[" is taken literally, although fnmatch in
// expandSource would understand brackets.
bool hasWildcard(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

std::string withoutTrailingSlash(std::string_view s) {
    std::string r(s);
    while (r.size() > 1 && r.back() == '/') r.pop_back();
    return r;
}

// The forms a path is judged in: lexically normal, and with its links resolved.
std::vector<std::string> judgedForms(std::string_view input) {
    std::string trimmed = withoutTrailingSlash(text::trim(input));
    fs::path p(trimmed);
    if (hasWildcard(p.filename().string())) p = p.parent_path();
    std::error_code ec;
    // A bare pattern such as "*.txt" leaves no folder, which means the current one.
    fs::path abs = fs::absolute(p.empty() ? fs::path(".") : p, ec);
    if (ec) return {};
    std::vector<std::string> forms{tidy(abs)};
    // The existing part of the path has its links resolved, so a link that points to "/etc" is
    // judged as "/etc" too. If that fails, the lexical form is judged alone.
    fs::path resolved = fs::weakly_canonical(abs, ec);
    if (!ec) forms.push_back(tidy(resolved));
    return forms;
}

// Both HOME and the user database are asked, since HOME may be unset or changed. Duplicates do no
// harm because the list is only searched.
std::vector<std::string> homeFolders() {
    std::vector<std::string> homes;
    auto add = [&](const char* h) {
        if (!h || !*h) return;
        std::error_code ec;
        homes.push_back(tidy(fs::path(h)));
        fs::path c = fs::weakly_canonical(fs::path(h), ec);
        if (!ec) homes.push_back(tidy(c));
    };
    add(std::getenv("HOME"));
    if (const passwd* pw = ::getpwuid(::geteuid())) add(pw->pw_dir);
    return homes;
}

bool isSystemPath(const std::string& p) {
    if (std::find(kSystemDirectories.begin(), kSystemDirectories.end(), p) != kSystemDirectories.end()) return true;
    // Here everything below the folder counts as well. The test for "/" keeps similar names out:
    // in "/devices" the character after "/dev" is "i", so it does not match.
    for (std::string_view pseudo : kPseudoFileSystems)
        if (p.size() > pseudo.size() && p.compare(0, pseudo.size(), pseudo) == 0 && p[pseudo.size()] == '/')
            return true;
    return false;
}

// In doubt the answer is yes: a blank path or one that cannot be made absolute counts as
// protected. One matching form is enough. homeToo adds the home folder itself, not its contents.
bool isProtected(std::string_view path, bool homeToo) {
    if (text::trim(path).empty()) return true;
    std::vector<std::string> forms = judgedForms(path);
    if (forms.empty()) return true;
    std::vector<std::string> homes = homeToo ? homeFolders() : std::vector<std::string>{};
    for (const std::string& f : forms) {
        if (isSystemPath(f)) return true;
        if (std::find(homes.begin(), homes.end(), f) != homes.end()) return true;
    }
    return false;
}

bool present(const fs::path& p) {
    std::error_code ec;
    // The link itself is examined, so a link to nothing is present. An item that cannot be
    // examined, for example for lack of permission, counts as absent.
    return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

// The items a source names: every entry of its folder that matches a wildcard name, or the one
// path. nullopt when nothing matches or the path is missing.
std::optional<std::vector<fs::path>> expandSource(std::string_view source, bool& wildcard) {
    fs::path p(withoutTrailingSlash(source));
    // Only the last part of the path may be a pattern; a * in a folder name before it is taken
    // literally.
    wildcard = hasWildcard(p.filename().string());
    if (!wildcard) {
        if (!present(p)) return std::nullopt;
        return std::vector<fs::path>{p};
    }
    fs::path dir = p.parent_path().empty() ? fs::path(".") : p.parent_path();
    const std::string pattern = p.filename().string();
    std::vector<fs::path> items;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // With flags 0 a leading dot is not special, so "*" also matches hidden names.
        if (::fnmatch(pattern.c_str(), name.c_str(), 0) == 0) items.push_back(it->path());
    }
    // A folder that could not be read to its end gives no list at all, so a pattern is not applied
    // to a part of its matches.
    if (ec || items.empty()) return std::nullopt;
    // Directory order is arbitrary; sorting makes the order of work repeatable. The list is
    // complete before the first item is changed.
    std::sort(items.begin(), items.end());
    return items;
}

// a is b or lies inside b (both resolved as far as they exist).
bool isSameOrInside(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    const std::string ra = tidy(fs::weakly_canonical(fs::absolute(a), ec));
    const std::string rb = tidy(fs::weakly_canonical(fs::absolute(b), ec));
    if (ec) return true;  // cannot tell: refuse
    // The character after the common part must be "/". "/data/ab" begins with "/data/a" but has
    // "b" there, so it is not inside. Every absolute path lies inside the root, which ends in "/"
    // itself and needs its own case.
    return ra == rb || (rb == "/" ? true : ra.size() > rb.size() && ra.compare(0, rb.size(), rb) == 0 && ra[rb.size()] == '/');
}

void copyRegularFile(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    // This compares the files, not their names, so a hard link or a symbolic link to the source is
    // caught too.
    if (present(to) && fs::equivalent(from, to, ec)) throw std::runtime_error("source and target are the same file");
    std::ifstream in(from, std::ios::binary);
    if (!in) throw std::system_error(errno, std::generic_category(), from.string());
    // A copy is data of the folder it lands in, whatever its source's mode: shared with the
    // database server's group only where that folder is, else its owner's alone.
    const fs::path real = platform::writeTarget(fs::absolute(to));
    platform::AtomicFile out(real, platform::dataFileMode(real.parent_path()), platform::ExistingMode::Replace);
    char buf[65536];
    while (in) {
        // The last read normally falls short and sets the fail bit, yet gcount still tells what
        // arrived. A file of 70000 bytes gives 65536 and then 4464, and both parts must be
        // written.
        in.read(buf, sizeof buf);
        if (in.gcount() > 0) out.write(std::string_view(buf, static_cast<std::size_t>(in.gcount())));
    }
    // This comes before the commit, so a source that breaks off while being read is not committed
    // as a complete copy.
    if (in.bad()) throw std::system_error(EIO, std::generic_category(), from.string());
    out.commit();
}

// Copies a file, link or folder tree; links are copied as links.
void copyItem(const fs::path& from, const fs::path& to) {
    // The status is that of the link itself, so a link to a folder is not walked and a loop of
    // links cannot make the recursion endless.
    const fs::file_status st = fs::symlink_status(from);
    if (fs::is_symlink(st)) {
        // copy_symlink does not replace an existing name, so a file or link in the way is removed
        // first. A real folder is left alone, and the copy then fails.
        if (present(to) && !fs::is_directory(fs::symlink_status(to))) fs::remove(to);
        fs::copy_symlink(from, to);
    } else if (fs::is_directory(st)) {
        if (present(to) && !fs::is_directory(fs::symlink_status(to)))
            throw std::system_error(ENOTDIR, std::generic_category(), to.string());
        // An existing target folder is merged into: entries of the same name are treated by the
        // recursive call, others stay.
        platform::makeDataFolder(to);
        for (const fs::directory_entry& e : fs::directory_iterator(from)) copyItem(e.path(), to / e.path().filename());
    } else if (fs::is_regular_file(st)) {
        copyRegularFile(from, to);
    } else {
        // Pipes, sockets and devices end here, as does a source that is missing.
        throw std::system_error(EINVAL, std::generic_category(), from.string() + ": not a file or folder");
    }
}

void moveItem(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    if (!ec) return;
    // Another file system, or a folder merged into an existing one: copy, then remove.
    if (ec != std::errc::cross_device_link && ec != std::errc::directory_not_empty && ec != std::errc::file_exists)
        throw fs::filesystem_error("rename", from, to, ec);
    // A failed copy throws before the removal, so the source stays whole; the part already copied
    // stays at the target.
    copyItem(from, to);
    fs::remove_all(from);
}

std::string percentEncoded(std::string_view path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // Bytes are encoded one at a time, so a UTF-8 character takes several codes. A space, 0x20,
    // gives high half 2 and low half 0, hence "%20". They must be unsigned, or bytes from 0x80 up
    // would give negative indexes into hex. The slash is kept as the separator.
    for (unsigned char c : path) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            std::string_view("-_.~!*'()/").find(static_cast<char>(c)) != std::string_view::npos) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

fs::path trashFolder() {
    // A relative XDG_DATA_HOME is ignored and the home folder is used instead. An empty result
    // means that no home folder was found either.
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/') return fs::path(x) / "Trash";
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        const passwd* pw = ::getpwuid(::geteuid());
        home = pw ? pw->pw_dir : nullptr;
    }
    if (!home || !*home) return {};
    return fs::path(home) / ".local" / "share" / "Trash";
}

}  // namespace

// The home folder itself is refused here, while items in it are allowed.
bool IsShellTargetAllowed(std::string_view path) { return !isProtected(path, true); }

// Saving straight into the home folder is allowed, so it is left out of the test; a blank folder
// still counts as protected.
bool IsProtectedSaveFolder(std::string_view folder) { return isProtected(folder, false); }

// Protected paths are not tested here; ShFileOpDelete does that before calling. The info file is
// created first to claim a name, then the item is moved, and the info file is taken back if the
// move fails.
bool MoveToTrash(std::string_view path, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    std::error_code ec;
    // Links are not resolved, so putting a link into the trash leaves alone what it points to.
    fs::path src = fs::absolute(fs::path(withoutTrailingSlash(path)), ec).lexically_normal();
    if (ec || !present(src)) return fail("the item does not exist");
    fs::path trash = trashFolder();
    if (trash.empty()) return fail("there is no home folder for the trash");
    // This refuses the trash and every folder that holds it, such as ".local" in the home folder,
    // but not an item that already lies in it.
    if (isSameOrInside(trash, src)) return fail("the trash cannot be put into itself");
    fs::create_directories(trash / "files", ec);
    if (!ec) fs::create_directories(trash / "info", ec);
    if (ec) return fail(ec.message());
    ::chmod(trash.c_str(), 0700);

    const std::string base = src.filename().string();
    char date[32];
    std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    const std::string info = "[Trash Info]\nPath=" + percentEncoded(src.string()) + "\nDeletionDate=" + date + "\n";

    for (int n = 1; n < 100000; ++n) {
        // A second "report.txt" becomes "report.txt.2", the next "report.txt.3".
        const std::string name = n == 1 ? base : base + "." + std::to_string(n);
        const fs::path infoFile = trash / "info" / (name + ".trashinfo");
        const fs::path target = trash / "files" / name;
        // An item without an info file also occupies its name; without this test the rename could
        // replace it.
        if (present(target)) continue;
        // The info file reserves the name: created exclusively, as the freedesktop.org trash rules ask.
        int fd = ::open(infoFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            // The name was already claimed, perhaps by another program at the same moment, so the
            // next number is tried.
            if (errno == EEXIST) continue;
            return fail(std::error_code(errno, std::generic_category()).message());
        }
        bool written = ::write(fd, info.data(), info.size()) == static_cast<ssize_t>(info.size());
        // close stands first so that it runs even when the write failed; the other way round the
        // descriptor would stay open.
        written = ::close(fd) == 0 && written;
        if (!written) {
            fs::remove(infoFile, ec);
            return fail("the trash information cannot be written");
        }
        fs::rename(src, target, ec);
        if (!ec) return true;
        if (ec == std::errc::cross_device_link) {
            try {
                copyItem(src, target);
            } catch (const std::exception& e) {
                std::error_code ignored;
                // The original stays whole when the copy failed; only a partial copy is dropped.
                fs::remove_all(target, ignored);
                fs::remove(infoFile, ignored);
                return fail(e.what());
            }
            // From here the trash holds the whole copy: an original that cannot be removed whole
            // leaves it there, the one copy of what was removed.
            fs::remove_all(src, ec);
            if (ec) return fail(ec.message());
            return true;
        }
        // Without its item the info file would be a dead entry in the trash. The call overwrites
        // ec, which is why the message is a fixed text.
        fs::remove(infoFile, ec);
        return fail("the item cannot be moved into the trash");
    }
    return fail("no free name in the trash");
}

// showErrors governs only the message about a failed deletion; the refusal of a protected path is
// shown in any case. FO_RENAME gets no further than that test.
bool ShFileOpDelete(std::string_view path, int operation, bool allowUndo, bool showErrors) {
    if (operation != FO_DELETE && operation != FO_RENAME) return false;
    if (!IsShellTargetAllowed(path)) {
        ShowMsgLines(format(operation == FO_DELETE ? "ルート・システムディレクトリは、削除できません。<%s> "
                                                   : "ルート・システムディレクトリは、変更できません。<%s> ",
                            {path}),
                     ui::MsgKind::Error);
        return false;
    }
    if (operation == FO_RENAME) return false;  // a rename needs a target, which this call has not
    std::string reason;
    bool wildcard = false;
    std::optional<std::vector<fs::path>> items = expandSource(path, wildcard);
    bool ok = items.has_value();
    if (!ok) reason = "the file or folder does not exist";
    // One failed item does not stop the others. The result is then false, and reason keeps the
    // last failure.
    for (const fs::path& item : items.value_or(std::vector<fs::path>{})) {
        try {
            if (allowUndo) {
                std::string why;
                if (!MoveToTrash(item.string(), &why)) {
                    ok = false;
                    reason = why;
                }
            } else {
                // A link is removed as a link, its target stays, and a folder goes with all its
                // contents.
                fs::remove_all(item);
            }
        } catch (const std::exception& e) {
            ok = false;
            reason = e.what();
        }
    }
    if (!ok && showErrors) ui::showError(format("「%s」を削除できませんでした。", {path}), reason);
    return ok;
}

bool ShFileOpCopy(std::string_view source, std::string_view target, int operation) {
    if (operation != FO_MOVE && operation != FO_COPY) return false;
    // The target is tested like the source, so "/tmp" is refused even as the folder to copy into,
    // whereas "/tmp/work" is accepted.
    if (!IsShellTargetAllowed(source) || !IsShellTargetAllowed(target)) {
        ShowMsgLines(format("指定ディレクトリ[%s->%s]の複写・移動はできません。 ", {source, target}), ui::MsgKind::Error);
        return false;
    }
    const std::string failText = format(operation == FO_COPY ? "「%s」を「%s」へ複写できませんでした。"
                                                              : "「%s」を「%s」へ移動できませんでした。",
                                        {source, target});
    bool wildcard = false;
    std::optional<std::vector<fs::path>> items = expandSource(source, wildcard);
    if (!items) {
        ui::showError(failText, "the source does not exist");
        return false;
    }
    const fs::path to(withoutTrailingSlash(target));
    try {
        std::error_code ec;
        // This decides what target means. With "/a/x.txt" and "/b", an existing folder "/b"
        // receives "/b/x.txt"; otherwise the copy itself is named "/b". A pattern always needs a
        // folder, which is created if necessary.
        const bool into = wildcard || fs::is_directory(to, ec);
        if (wildcard) platform::makeDataFolder(to);
        else if (!into && to.has_parent_path()) platform::makeDataFolder(to.parent_path());
        for (const fs::path& item : *items) {
            const fs::path dest = into ? to / item.filename() : to;
            // Copying a folder into itself would keep finding its own new copies. The test is made
            // per item, so earlier matches of a pattern may already be done when it stops the
            // rest.
            if (isSameOrInside(dest, item))
                throw std::runtime_error(dest.string() + " is the source itself or lies inside it");
            if (operation == FO_COPY) copyItem(item, dest);
            else moveItem(item, dest);
        }
        // Unlike deletion, the first failure ends the loop, so true means that every item was
        // treated.
        return true;
    } catch (const std::exception& e) {
        ui::showError(failText, e.what());
        return false;
    }
}

bool FileCopy(std::string_view source, std::string_view target) {
    std::error_code why;
    return FileCopy(source, target, why);
}

bool FileCopy(std::string_view source, std::string_view target, std::error_code& why) {
    // The caller may pass a code that still holds an earlier error, as TDM::FMove does after its
    // failed rename; a successful copy must not return it.
    why.clear();
    try {
        fs::path from(source);
        // Links are followed here, so a link to a file is copied as that file's contents. A folder
        // is reported as a missing file.
        if (!fs::is_regular_file(from)) {
            why = std::make_error_code(std::errc::no_such_file_or_directory);
            return false;
        }
        copyRegularFile(from, fs::path(target));
        return true;
    } catch (const std::system_error& e) {
        why = e.code();
    } catch (const std::exception&) {
        // Exceptions without a code, such as the one for source and target being the same file,
        // become a general input/output error.
        why = std::make_error_code(std::errc::io_error);
    }
    return false;
}
