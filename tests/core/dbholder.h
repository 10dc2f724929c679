#pragma once
// Databases held by someone else for the length of a test: another program attached to the file
// (isql in a process of its own), or a validation attachment (a check) through the server.
#include "tests/support/testdatabase.h"

#include <ibase.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace dbholder {

// isql attached to the database in a process of its own (embedded for a plain file name, through
// the server for "host:path") until the object goes.
class OtherProgram {
public:
    explicit OtherProgram(const std::string& database, const testsupport::DbUser& user = testsupport::defaultDbUser()) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, out[1], 2);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "ISC_USER=", 9) != 0 && std::strncmp(*e, "ISC_PASSWORD=", 13) != 0) env.emplace_back(*e);
        env.push_back("ISC_USER=" + user.user);
        env.push_back("ISC_PASSWORD=" + user.password);
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string isql = "/usr/bin/isql-fb", q = "-q", db = database;
        char* argv[] = {isql.data(), q.data(), db.data(), nullptr};
        const int rc = ::posix_spawn(&m_pid, isql.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        m_in = in[1];
        m_out = out[0];
        if (rc != 0) throw std::runtime_error("isql-fb could not be started");
        const std::string probe = "SELECT 'HELD' || 'NOW' FROM RDB$DATABASE;\n";
        if (::write(m_in, probe.data(), probe.size()) != static_cast<ssize_t>(probe.size())) throw std::runtime_error("write");
        // Attached once the answer is there; a refusal is the test's failure.
        std::string seen;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (seen.find("HELDNOW") == std::string::npos) {
            if (seen.find("SQLSTATE") != std::string::npos || std::chrono::steady_clock::now() > until) {
                release();
                throw std::runtime_error("isql did not attach " + database + ": " + seen);
            }
            pollfd p{m_out, POLLIN, 0};
            if (::poll(&p, 1, 1000) <= 0) continue;
            char buf[512];
            const ssize_t n = ::read(m_out, buf, sizeof buf);
            if (n <= 0) {
                release();
                throw std::runtime_error("isql ended: " + seen);
            }
            seen.append(buf, static_cast<std::size_t>(n));
        }
    }
    ~OtherProgram() { release(); }
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;

    // Ends the program (and its attachment).
    void release() {
        if (m_in >= 0) ::close(m_in);
        m_in = -1;
        if (m_pid > 0) {
            int status = 0;
            while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
        m_pid = -1;
        if (m_out >= 0) ::close(m_out);
        m_out = -1;
    }

private:
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
};

// An attachment in the mode of a validation (what a running check holds), through the server:
// nobody else attaches while it lives.
class CheckAttachment {
public:
    explicit CheckAttachment(const std::string& serverName, const testsupport::DbUser& user = testsupport::defaultDbUser()) {
        std::vector<char> dpb{isc_dpb_version1};
        auto add = [&dpb](char tag, const std::string& v) {
            dpb.push_back(tag);
            dpb.push_back(static_cast<char>(v.size()));
            dpb.insert(dpb.end(), v.begin(), v.end());
        };
        add(isc_dpb_user_name, user.user);
        add(isc_dpb_password, user.password);
        dpb.push_back(isc_dpb_verify);
        dpb.push_back(1);
        dpb.push_back(static_cast<char>(isc_dpb_records | isc_dpb_ignore));
        ISC_STATUS_ARRAY st;
        if (isc_attach_database(st, 0, serverName.c_str(), &m_db, static_cast<short>(dpb.size()), dpb.data())) {
            char text[512];
            const ISC_STATUS* p = st;
            fb_interpret(text, sizeof text, &p);
            throw std::runtime_error(std::string("check attachment refused: ") + text);
        }
    }
    ~CheckAttachment() {
        ISC_STATUS_ARRAY st;
        if (m_db) isc_detach_database(st, &m_db);
    }
    CheckAttachment(const CheckAttachment&) = delete;
    CheckAttachment& operator=(const CheckAttachment&) = delete;

private:
    isc_db_handle m_db = 0;
};

}  // namespace dbholder
