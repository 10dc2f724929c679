// The transfer's archive and cipher steps on one large file, there and back (archive, encipher,
// decipher, extract), side by side with bsdtar (gzip) plus openssl enc of the same file in the
// same run. Prints each time, the ratio and the peak resident memory at two file sizes, which
// shows whether the steps stream.
//
//   rendo-bench-comm [--mb N] [--rounds N]
//
// Needs bsdtar (Debian's libarchive-tools: apt-get install libarchive-tools) and openssl on
// PATH. The file is written to a temporary folder and removed afterwards.
#include "comm/filearchive.h"
#include "comm/filecipher.h"
#include "tests/support/tempdir.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

long peakKiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Backup-like content: records of text and numbers with some noise, written in blocks.
void makeFile(const fs::path& p, std::size_t bytes) {
    std::ofstream f(p, std::ios::binary);
    std::minstd_rand rng(42);
    auto next = [&rng] { return static_cast<unsigned>(rng()); };
    std::string block;
    std::size_t written = 0;
    long rec = 0;
    while (written < bytes) {
        block.clear();
        while (block.size() < (1 << 20)) {
            char line[160];
            int n = std::snprintf(line, sizeof line, "%08ld|2024/%02u/%02u|%06u|%12u|仕訳摘要%04u|", rec++, next() % 12 + 1,
                                  next() % 28 + 1, next() % 999999, next(), next() % 500);
            block.append(line, static_cast<std::size_t>(n));
            for (int i = 0; i < 8; ++i) block += static_cast<char>(next());
        }
        std::size_t take = std::min(block.size(), bytes - written);
        f.write(block.data(), static_cast<std::streamsize>(take));
        written += take;
    }
}

bool sameFiles(const fs::path& a, const fs::path& b) {
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    std::vector<char> ba(1 << 20), bb(1 << 20);
    for (;;) {
        fa.read(ba.data(), static_cast<std::streamsize>(ba.size()));
        fb.read(bb.data(), static_cast<std::streamsize>(bb.size()));
        if (fa.gcount() != fb.gcount()) return false;
        if (std::memcmp(ba.data(), bb.data(), static_cast<std::size_t>(fa.gcount())) != 0) return false;
        if (fa.gcount() == 0) return true;
    }
}

int run(const std::string& command) {
    int rc = std::system(command.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

std::string shellQuoted(const std::string& s) { return "'" + s + "'"; }
std::string shellQuoted(const fs::path& p) { return shellQuoted(p.string()); }

struct Times {
    double ours = 0, theirs = 0;
    double steps[4] = {0, 0, 0, 0};  // archive, encipher, decipher, extract
};

Times oneRound(const fs::path& dir, const fs::path& file, const std::string& password) {
    Times t;
    fs::create_directories(dir / "ours");
    fs::create_directories(dir / "theirs");
    auto start = Clock::now();
    auto lap = start;
    auto step = [&](int i) {
        auto now = Clock::now();
        t.steps[i] = seconds(now - lap);
        lap = now;
    };
    comm::archiveOneFile(dir / "a.lzh", file);
    step(0);
    comm::EncryptFile(dir / "a.lzh", dir / "a.wen", password);
    step(1);
    comm::DecryptFile(dir / "a.wen", dir / "b.lzh", password);
    step(2);
    fs::path out = comm::extractOneFile(dir / "b.lzh", dir / "ours", file.filename().string());
    step(3);
    t.ours = seconds(Clock::now() - start);
    if (!sameFiles(file, out)) {
        std::fprintf(stderr, "our round trip changed the file\n");
        std::exit(2);
    }

    const std::string pass = "pass:" + password;
    start = Clock::now();
    int rc = run("bsdtar -czf " + shellQuoted(dir / "t.tgz") + " -C " + shellQuoted(file.parent_path()) + " " +
                 shellQuoted(file.filename()));
    rc |= run("openssl enc -aes-256-ctr -pbkdf2 -salt -pass " + shellQuoted(pass) + " -in " + shellQuoted(dir / "t.tgz") +
              " -out " + shellQuoted(dir / "t.enc"));
    rc |= run("openssl enc -d -aes-256-ctr -pbkdf2 -pass " + shellQuoted(pass) + " -in " + shellQuoted(dir / "t.enc") + " -out " +
              shellQuoted(dir / "u.tgz"));
    rc |= run("bsdtar -xzf " + shellQuoted(dir / "u.tgz") + " -C " + shellQuoted(dir / "theirs"));
    t.theirs = seconds(Clock::now() - start);
    if (rc != 0 || !sameFiles(file, dir / "theirs" / file.filename())) {
        std::fprintf(stderr, "bsdtar or openssl failed (is libarchive-tools installed?)\n");
        std::exit(2);
    }
    for (const char* n : {"a.lzh", "a.wen", "b.lzh", "t.tgz", "t.enc", "u.tgz"}) fs::remove(dir / n);
    fs::remove_all(dir / "ours");
    fs::remove_all(dir / "theirs");
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t mb = 50;
    int rounds = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--mb") == 0) mb = static_cast<std::size_t>(std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
    }
    testsupport::TempDir dir("rendo-bench-comm");
    const std::string password = comm::cipherPassword("Rv7#kQ", "bench-password");

    // A small file first: the peak memory after it is the base the large file must not grow.
    fs::path small = dir.file("small.fbk");
    makeFile(small, std::max<std::size_t>(mb / 5, 1) << 20);
    oneRound(dir.path(), small, password);
    const long smallPeak = peakKiB();
    fs::remove(small);

    fs::path file = dir.file("vqacc.fbk");
    makeFile(file, mb << 20);
    std::vector<double> ours, theirs;
    std::vector<double> steps[4];
    for (int r = 0; r < rounds; ++r) {
        Times t = oneRound(dir.path(), file, password);
        ours.push_back(t.ours);
        theirs.push_back(t.theirs);
        for (int i = 0; i < 4; ++i) steps[i].push_back(t.steps[i]);
    }
    const long largePeak = peakKiB();
    const double o = median(ours), th = median(theirs);
    std::printf("file: %zu MB, rounds: %d (median)\n", mb, rounds);
    std::printf("archive+encipher+decipher+extract: %.3f s\n", o);
    std::printf("  archive %.3f s, encipher %.3f s, decipher %.3f s, extract %.3f s\n", median(steps[0]),
                median(steps[1]), median(steps[2]), median(steps[3]));
    std::printf("bsdtar -z + openssl enc, both ways:  %.3f s\n", th);
    std::printf("ratio: %.2f (goal <= 1.5)\n", o / th);
    std::printf("peak resident: %ld KiB after the %zu MB file, %ld KiB after the %zu MB file\n", smallPeak,
                std::max<std::size_t>(mb / 5, 1), largePeak, mb);
    return 0;
}
