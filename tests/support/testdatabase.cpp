#include "tests/support/testdatabase.h"

#include "db/serverlogin.h"
#include "platform/text.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <netinet/in.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace testsupport {

fs::path sourceDir() {
    const char* env = std::getenv("RENDO_SOURCE_DIR");
    return env && *env ? fs::path(env) : fs::path(RENDO_SOURCE_DIR);
}

fs::path schemaDir() { return sourceDir() / "schema"; }

fs::path schemaScript(const std::string& fileName) {
    fs::path p = schemaDir() / fileName;
    if (!fs::exists(p)) throw std::runtime_error("no schema script " + p.string());
    return p;
}

const DbUser& defaultDbUser() {
    static const DbUser user = [] {
        fs::path conf = sourceDir() / "scripts" / "fbserver-users.conf";
        std::istringstream in(readFile(conf));
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            DbUser u;
            if (!(words >> u.user) || u.user[0] == '#') continue;
            // The password is this machine's, made by scripts/fbserver (none in the repository).
            u.password = db::localServerPassword(u.user);
            return u;
        }
        throw std::runtime_error("no user in " + conf.string());
    }();
    return user;
}

bool serverReachable() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(3050);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

std::string serverName(const fs::path& file) { return std::string(serverHost) + ":" + file.string(); }

namespace {

// isql-fb by absolute path; RENDO_ISQL names another (as for schema/build-databases).
QString isqlPath() {
    const char* env = std::getenv("RENDO_ISQL");
    return env && *env ? QString::fromLocal8Bit(env) : QStringLiteral("/usr/bin/isql-fb");
}

// The last statement of a script whose whole run is checked: isql stops quietly with exit status
// 0 when it is interrupted (SIGINT, as a Ctrl+C of the test run sends to every process), so only
// its answer to a statement after the script tells that the script ran to its end.
constexpr const char* kEndMark = "rendo-script-ran-to-its-end";

std::string runIsqlScript(const std::string& database, const std::string& utf8Script, const DbUser& user,
                          bool checkEnd) {
    TempDir dir("rendo-isql");
    fs::path script = dir.file("script.sql");
    std::string text = utf8Script;
    if (checkEnd) text += std::string("\nSELECT '") + kEndMark + "' FROM RDB$DATABASE;\n";
    writeFile(script, text::toCp932(text));

    QProcess isql;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ISC_USER", QString::fromStdString(user.user));
    env.insert("ISC_PASSWORD", QString::fromStdString(user.password));
    isql.setProcessEnvironment(env);
    isql.setProcessChannelMode(QProcess::MergedChannels);
    isql.start(isqlPath(), {"-q", "-b", "-ch", "SJIS_0208", "-i", QString::fromStdString(script.string()),
                            QString::fromStdString(database)});
    if (!isql.waitForStarted()) throw std::runtime_error("cannot start " + isqlPath().toStdString());
    isql.closeWriteChannel();
    isql.waitForFinished(-1);
    QByteArray raw = isql.readAll();
    std::string output = text::fromCp932Lossy(std::string_view(raw.constData(), static_cast<std::size_t>(raw.size())));
    if (isql.exitStatus() != QProcess::NormalExit || isql.exitCode() != 0 ||
        output.find("Statement failed") != std::string::npos)
        throw std::runtime_error("isql-fb failed on " + database + ":\n" + output);
    if (checkEnd && output.find(kEndMark) == std::string::npos)
        throw std::runtime_error("isql-fb stopped before the end of its script on " + database + ":\n" + output);
    return output;
}

}  // namespace

std::string runIsql(const std::string& database, const std::string& utf8Script, const DbUser& user) {
    return runIsqlScript(database, utf8Script, user, false);
}

struct TestDatabase::Impl {
    TempDir dir{"rendo-db"};
    fs::path file;
    TestDatabaseOptions options;
};

TestDatabase::TestDatabase(TestDatabaseOptions options, bool) : m(std::make_unique<Impl>()) {
    m->options = std::move(options);
    m->file = m->dir.file(m->options.fileName());
    db::AttachmentOptions create = this->options();
    create.setPageSize(m->options.pageSize()).setDefaultCharset(m->options.defaultCharset());
    db::Attachment::create(name(), create).disconnect();
}

TestDatabase::TestDatabase(std::string_view sql, TestDatabaseOptions options) : TestDatabase(std::move(options), true) {
    if (!sql.empty()) runScript(sql);
}

namespace {

// FNV-1a over the scripts and the options that shape the file: the key of a built template.
std::string templateKey(const std::vector<fs::path>& scripts, const TestDatabaseOptions& o) {
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&h](std::string_view s) {
        for (unsigned char c : s) {
            h ^= c;
            h *= 1099511628211ull;
        }
        h ^= 0xFF;
        h *= 1099511628211ull;
    };
    mix(std::to_string(o.pageSize()));
    mix(o.defaultCharset());
    for (const auto& s : scripts) {
        mix(s.string());
        mix(scriptText(s));
    }
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

// The build's folder of templates (RENDO_TEST_DB_CACHE names another).
fs::path templateCacheDir() {
    const char* env = std::getenv("RENDO_TEST_DB_CACHE");
    return env && *env ? fs::path(env) : fs::path(RENDO_BUILD_DIR) / "test-db-cache";
}

// Holds an exclusive lock on a file for the scope (builds of one template by parallel tests).
class FileLock {
public:
    explicit FileLock(const fs::path& p) : m_fd(::open(p.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        if (m_fd < 0 || ::flock(m_fd, LOCK_EX) != 0) throw std::runtime_error("cannot lock " + p.string());
    }
    ~FileLock() { ::close(m_fd); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int m_fd;
};

}  // namespace

TestDatabase TestDatabase::fromScripts(const std::vector<fs::path>& scripts, TestDatabaseOptions options) {
    // Running the installation scripts takes seconds; every test of a build shares one template
    // per set of scripts and gets its own copy of it.
    fs::path cache = templateCacheDir();
    fs::create_directories(cache);
    std::string key = templateKey(scripts, options);
    fs::path tmpl = cache / (key + ".fdb");
    {
        FileLock lock(cache / (key + ".lock"));
        if (!fs::exists(tmpl)) {
            fs::path building = cache / (key + ".building.fdb");
            fs::remove(building);
            TestDatabaseOptions local = options;
            local.setViaServer(false);
            const DbUser& u = defaultDbUser();
            db::Attachment::create(building.string(), db::AttachmentOptions()
                                                          .setUser(u.user)
                                                          .setPassword(u.password)
                                                          .setPageSize(local.pageSize())
                                                          .setDefaultCharset(local.defaultCharset()))
                .disconnect();
            try {
                // One isql run for all the scripts (each run starts the engine afresh), checked
                // to its end: a template that lacks the end of its scripts would fail every test
                // that copies it, run after run.
                std::string all;
                for (const auto& s : scripts) all += scriptText(s) + "\n";
                runIsqlScript(building.string(), all, u, true);
            } catch (...) {
                fs::remove(building);
                throw;
            }
            fs::rename(building, tmpl);
        }
    }
    return TestDatabase(std::move(options), tmpl);
}

TestDatabase TestDatabase::copyOf(const fs::path& file, TestDatabaseOptions options) {
    return TestDatabase(std::move(options), file);
}

TestDatabase::TestDatabase(TestDatabaseOptions options, const fs::path& copyOf) : m(std::make_unique<Impl>()) {
    m->options = std::move(options);
    m->file = m->dir.file(m->options.fileName());
    fs::copy_file(copyOf, m->file);
    fs::permissions(m->file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                 fs::perms::group_write);
    // The server opens it as its own user, through the group.
    shareWithServer(m->dir.path(), true);
}

TestDatabase::~TestDatabase() {
    if (!m) return;
    try {
        db::Attachment a(name(), options());
        a.dropDatabase();
    } catch (...) {
        // Still attached somewhere (a test that failed half-way): the folder goes anyway.
    }
}

TestDatabase::TestDatabase(TestDatabase&&) noexcept = default;

const fs::path& TestDatabase::folder() const { return m->dir.path(); }
const fs::path& TestDatabase::file() const { return m->file; }

std::string TestDatabase::name() const {
    return m->options.viaServer() ? serverName(m->file) : m->file.string();
}

db::AttachmentOptions TestDatabase::options() const {
    const DbUser& u = defaultDbUser();
    return db::AttachmentOptions().setUser(u.user).setPassword(u.password);
}

db::Attachment TestDatabase::attach() const { return db::Attachment(name(), options()); }

void TestDatabase::runScript(std::string_view sql) const { runIsql(name(), std::string(sql), defaultDbUser()); }

void TestDatabase::runScriptFile(const fs::path& script) const { runIsql(name(), scriptText(script), defaultDbUser()); }

std::string scriptText(const fs::path& script) {
    std::string text = readFile(script);
    const std::string from = "'rendo_udr!";
    const std::string to = std::string("'") + udrModuleName + "!";
    if (from == to) return text;
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
    return text;
}

}  // namespace testsupport
