#include "print/previewfiles.h"

#include "platform/text.h"
#include "print/k512def.h"
#include "print/printdatafile.h"
#include "print/printhelpers.h"
#include "print/printvocab.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

bool startsWith(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

[[noreturn]] void fail(int err, const std::string& what) { throw std::system_error(err, std::generic_category(), what); }

// A copy is no wider than its source: others read it only when they may read the source, and
// then no more of it than the source gives them.
mode_t copyMode(const std::string& source) {
    struct stat st {};
    if (::stat(source.c_str(), &st) != 0 || (st.st_mode & S_IROTH) == 0) return 0600;
    return 0600 | (st.st_mode & 0044);
}

// One file of a save at one of the save's own names, written to a temporary file beside it and
// renamed over the name when the whole save is done: a link found at the name is replaced, not
// written through, and a save that fails leaves the folder as it was.
class StagedFile {
public:
    StagedFile(fs::path target, mode_t mode) : m_target(std::move(target)) {
        struct stat st {};
        m_existed = ::lstat(m_target.c_str(), &st) == 0;
        // what an in-place save could not replace, the rename does not either
        if (m_existed && S_ISDIR(st.st_mode)) fail(EISDIR, m_target.string() + " is a folder");
        if (m_existed && S_ISREG(st.st_mode) && ::faccessat(AT_FDCWD, m_target.c_str(), W_OK, AT_EACCESS) != 0)
            fail(errno == EROFS ? EROFS : EACCES, "the file is write-protected: " + m_target.string());
        fs::path dir = m_target.parent_path();
        if (dir.empty()) dir = ".";
        std::string tmpl = (dir / ".~rndXXXXXX").string();
        m_fd = ::mkstemp(tmpl.data());
        if (m_fd < 0) fail(errno, "cannot create a temporary file in " + dir.string());
        m_temp = tmpl;
        if (::fchmod(m_fd, mode) != 0) {
            const int err = errno;
            ::close(m_fd);
            ::unlink(m_temp.c_str());
            fail(err, "cannot set the mode of " + m_temp.string());
        }
    }
    ~StagedFile() {
        if (m_fd >= 0) ::close(m_fd);
        if (!m_committed && !m_temp.empty()) ::unlink(m_temp.c_str());
    }
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    const fs::path& target() const { return m_target; }
    bool existed() const { return m_existed; }
    bool committed() const { return m_committed; }

    void write(std::string_view data) {
        while (!data.empty()) {
            const ssize_t n = ::write(m_fd, data.data(), data.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                fail(errno, "cannot write " + m_temp.string());
            }
            data.remove_prefix(static_cast<std::size_t>(n));
        }
    }
    // The whole of a regular file.
    void copyFrom(const std::string& source) {
        const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0) fail(errno, "cannot open " + source);
        struct Closer {
            int fd;
            ~Closer() { ::close(fd); }
        } closer{in};
        struct stat st {};
        if (::fstat(in, &st) != 0) fail(errno, "cannot read " + source);
        if (!S_ISREG(st.st_mode)) fail(EINVAL, source + " is not a file");
        char buf[64 * 1024];
        for (;;) {
            const ssize_t n = ::read(in, buf, sizeof buf);
            if (n < 0) {
                if (errno == EINTR) continue;
                fail(errno, "cannot read " + source);
            }
            if (n == 0) break;
            write(std::string_view(buf, static_cast<std::size_t>(n)));
        }
    }
    // Written: flushed, closed; renamed over the target by commit().
    void finish() {
        if (::fsync(m_fd) != 0) fail(errno, "cannot flush " + m_temp.string());
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0) fail(errno, "cannot close " + m_temp.string());
    }
    void commit() {
        if (::rename(m_temp.c_str(), m_target.c_str()) != 0) fail(errno, "cannot replace " + m_target.string());
        m_committed = true;
    }

private:
    fs::path m_target;
    fs::path m_temp;
    int m_fd = -1;
    bool m_existed = false;
    bool m_committed = false;
};

std::string cp932Lines(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const auto& l : lines) bytes += text::toCp932(l) + "\r\n";
    return bytes;
}

bool sameFile(const std::string& a, const fs::path& b) {
    std::error_code ec;
    return fs::equivalent(fs::path(a), b, ec) && !ec;
}

// The files of one save: staged one by one, then renamed over their names together.
class SaveSet {
public:
    // A copy of a referenced file; a failure is one line of errors, and the save goes on.
    void copy(const std::string& from, const fs::path& to, std::vector<std::string>& errors) {
        // a file already at its own place (a saved file saved again under its name) is no copy
        if (sameFile(from, to)) return;
        try {
            auto f = std::make_unique<StagedFile>(to, copyMode(from));
            f->copyFrom(from);
            f->finish();
            m_files.push_back(std::move(f));
        } catch (const std::exception& e) {
            errors.push_back(from + " -> " + to.string() + ":" + e.what());
        }
    }
    // One of the save's own files; a failure fails the save.
    void write(const fs::path& to, const std::string& bytes, mode_t mode) {
        auto f = std::make_unique<StagedFile>(to, mode);
        f->write(bytes);
        f->finish();
        m_files.push_back(std::move(f));
    }
    // Every staged file renamed over its name, the save's own last; when a rename fails, the
    // files the save had added are taken out again.
    void commit() {
        try {
            for (auto& f : m_files) f->commit();
        } catch (...) {
            for (auto& f : m_files)
                if (f->committed() && !f->existed()) ::unlink(f->target().c_str());
            throw;
        }
    }

private:
    std::vector<std::unique_ptr<StagedFile>> m_files;
};

}  // namespace

SavePreviewResult SavePreviewFiles(const std::string& dataFile, const std::string& formFile,
                                   const std::string& folder, const std::string& name) {
    SavePreviewResult res;
    std::vector<std::string> lines = ReadPrintFileLines(dataFile);
    const bool withForm = !text::trim(formFile).empty();
    const std::string base = (fs::path(folder) / name).string();
    SaveSet save;
    for (auto& l : lines)
        if (startsWith(l, "*FORMFILE=")) {
            l = withForm ? "*FORMFILE=" + base + ".kxF" : "*FORMFILE=";
            break;
        }
    int k = 0;
    for (auto& l : lines) {
        if (!startsWith(l, "FORM;")) continue;
        ++k;
        std::string to = base + "_FORMAT-" + std::to_string(k) + ".kxF";
        save.copy(GetLineField(l, ";", 1), to, res.copyErrors);
        l = "FORM;" + to + ";" + GetLineField(l, ";", 2) + ";" + std::to_string(FieldInt(GetLineField(l, ";", 3))) + ";" +
            std::to_string(FieldInt(GetLineField(l, ";", 4))) + ";";
    }
    auto imageLine = [](int a, int b, int c, int d, const std::string& path) {
        return "IMAGE;" + std::to_string(a) + ";" + std::to_string(b) + ";" + std::to_string(c) + ";" + std::to_string(d) +
               ";" + path + ";0;";
    };
    const std::string ownPrefix = name + "_";
    for (auto& l : lines) {
        if (!startsWith(l, "IMAGE;")) continue;
        std::string from = GetLineField(l, ";", 5);
        const std::string file = fs::path(from).filename().string();
        // a picture this save's name already copied into the folder keeps its name
        std::error_code ec;
        const bool own = startsWith(file, ownPrefix.c_str()) && fs::equivalent(fs::path(from).parent_path(), folder, ec);
        std::string to = own ? (fs::path(folder) / file).string() : base + "_" + file;
        save.copy(from, to, res.copyErrors);
        l = imageLine(FieldInt(GetLineField(l, ";", 1)), FieldInt(GetLineField(l, ";", 2)), FieldInt(GetLineField(l, ";", 3)),
                      FieldInt(GetLineField(l, ";", 4)), to);
    }
    for (auto& l : lines) {
        if (!startsWith(l, "CHART;")) continue;
        std::string to = base + "_CHART.WMF";
        l = imageLine(FieldInt(GetLineField(l, ";", 2)), FieldInt(GetLineField(l, ";", 3)), FieldInt(GetLineField(l, ";", 4)),
                      FieldInt(GetLineField(l, ";", 5)), to);
        if (!SaveChartPicture(to)) res.copyErrors.push_back("CHART -> " + to);
        break;
    }
    res.dataFile = base + ".kx0";
    if (withForm) save.write(base + ".kxF", cp932Lines(ReadPrintFileLines(formFile)), copyMode(formFile));
    save.write(res.dataFile, cp932Lines(lines), copyMode(dataFile));
    save.commit();
    return res;
}

OpenPreviewCheck ReadSavedPreview(const std::string& file, SavedPreviewSettings& s, std::string* why) {
    auto answer = [&](OpenPreviewCheck c, const std::string& reason) {
        if (why) *why = reason;
        return c;
    };
    std::error_code ec;
    if (!fs::is_regular_file(fs::path(file), ec)) return OpenPreviewCheck::Missing;
    // the signature is looked for in the file's own bytes, so that a foreign file is never decoded
    {
        std::ifstream in(file, std::ios::binary);
        std::string head(kKaltoSignaturePrefix.size(), '\0');
        if (!in.read(head.data(), static_cast<std::streamsize>(head.size())) || head != kKaltoSignaturePrefix)
            return answer(OpenPreviewCheck::NotPrintData, file + ":" + "*KALTO512* で始まりません。");
    }
    std::vector<std::string> lines;
    try {
        lines = ReadPrintFileLines(file);
    } catch (const std::exception& e) {
        return answer(OpenPreviewCheck::NotPrintData, file + ":" + e.what());
    }
    s.formFile = HeaderValue(lines, "*FORMFILE=");
    if (!s.formFile.empty()) {
        if (!fs::is_regular_file(fs::path(s.formFile), ec)) return OpenPreviewCheck::FormMissing;
        // read whole now: what the opening reads of it later cannot fail half-way
        try {
            ReadPrintFileLines(s.formFile);
        } catch (const std::exception& e) {
            return answer(OpenPreviewCheck::FormUnreadable, s.formFile + ":" + e.what());
        }
    }
    s.paperSize = HeaderInt(lines, "*PAPERSIZE=", 9);
    s.outputPaper = HeaderInt(lines, "*OUTPUTPAPER=", 9);
    s.orientation = HeaderInt(lines, "*ORIENTATION=", 0);
    s.topMargin = HeaderInt(lines, "*TOPMARGIN=", 0);
    s.leftMargin = HeaderInt(lines, "*LEFTMARGIN=", 0);
    s.netColor1 = HeaderInt(lines, "*NETC1=", 0);
    s.netColor2 = HeaderInt(lines, "*NETC2=", 0);
    s.userColor1 = HeaderInt(lines, "*USERC1=", 0);
    s.userColor2 = HeaderInt(lines, "*USERC2=", 0);
    s.printForm = HeaderValue(lines, "*FORMPRINT=") == "TRUE";
    return OpenPreviewCheck::Ok;
}

SavedPreviewSettings SettingsOfBlock(const TK512DEF& b) {
    SavedPreviewSettings s;
    s.formFile = b.FormFile;
    s.paperSize = b.PaperSize;
    s.outputPaper = b.OutputPaper;
    s.orientation = b.Orientation;
    s.topMargin = b.TopMargin;
    s.leftMargin = b.LeftMargin;
    s.netColor1 = b.NetColor1;
    s.netColor2 = b.NetColor2;
    s.userColor1 = b.UserColor1;
    s.userColor2 = b.UserColor2;
    s.printForm = b.PrintFom;
    return s;
}

void ApplySavedPreview(const SavedPreviewSettings& s, TK512DEF& b) {
    b.PaperSize = s.paperSize;
    b.OutputPaper = s.outputPaper;
    b.Orientation = s.orientation;
    b.TopMargin = s.topMargin;
    b.LeftMargin = s.leftMargin;
    b.NetColor1 = s.netColor1;
    b.NetColor2 = s.netColor2;
    b.UserColor1 = s.userColor1;
    b.UserColor2 = s.userColor2;
    b.PrintFom = s.printForm;
}
