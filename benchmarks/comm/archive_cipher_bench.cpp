// The transfer's archive and cipher steps on one large file, there and back (archive, encipher,
// decipher, extract), side by side with bsdtar (gzip) plus openssl enc of the same file in the
// same run. Prints each time, the ratio and the peak resident memory at two file sizes, which
// shows whether the steps stream. Our steps run in a child process of their own, which times them
// (processor time of all its threads, wall time) and whose peak is theirs alone; the tools are
// timed by wait4(). The two sides of a round run in turn, and the verdict is the median of the
// per-round ratios with their range; the reference's peak (the largest of its tools) is printed
// beside ours.
//
//   rendo-bench-comm [--mb N] [--rounds N]
//
// The two ciphers do not do the same work, and openssl enc cannot be given ours: it has no
// authenticated mode (our AES-256-GCM tag) and no scrypt (our key derivation, log2 N 15, r 8,
// p 1, about a tenth of a second of processor time, run once to encipher and once to decipher);
// it runs AES-256-CTR with PBKDF2 (SHA-256, 10,000 iterations). The run therefore measures both
// key derivations on their own and prints the ratio without them beside the whole one, and the
// sizes of both sides' archives and enciphered files.
//
// Needs bsdtar (Debian's libarchive-tools: apt-get install libarchive-tools) and openssl on
// PATH. The file is written to a temporary folder and removed afterwards.
#include "../benchcommon.h"
#include "comm/filearchive.h"
#include "comm/filecipher.h"
#include "tests/support/tempdir.h"

#include <openssl/evp.h>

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

const char* kUsage =
    "usage: rendo-bench-comm [--mb N] [--rounds N]\n"
    "  The transfer's archive and cipher steps on one file, there and back, against bsdtar (gzip)\n"
    "  and openssl enc on the same file (Debian: libarchive-tools, openssl).\n"
    "  --mb N          size of the file in MiB, at least 1 (default 50)\n"
    "  --rounds N      rounds, at least 3 (default 3); the median of the per-round ratios is\n"
    "                  printed with their range\n";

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

struct Times {
    double steps[4] = {0, 0, 0, 0};  // archive, encipher, decipher, extract (wall)
    std::uintmax_t sizes[4] = {0, 0, 0, 0};  // our archive, our enciphered file, the tgz, openssl's file
};

// Processor seconds of one key derivation with our cipher's parameters (the median of three).
double ourKeyDerivation() {
    std::vector<double> runs;
    unsigned char key[32];
    const unsigned char salt[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const std::string pw = "bench-password";
    for (int i = 0; i < 3; ++i) {
        bench::InProcess t;
        const std::uint64_t n = std::uint64_t{1} << 15, r = 8, p = 1;
        if (EVP_PBE_scrypt(pw.data(), pw.size(), salt, sizeof salt, n, r, p, 128 * r * (n + p + 2) + (1u << 20), key,
                           sizeof key) != 1) {
            std::fprintf(stderr, "rendo-bench-comm: scrypt failed\n");
            std::exit(2);
        }
        runs.push_back(t.stop().cpu);
    }
    return bench::medianOf(runs);
}

// Processor seconds of openssl enc on an empty file: its start and its key derivation, the part
// of each of its two runs that does not depend on the file (the median of three).
double theirKeyDerivation(const fs::path& dir, const std::string& password) {
    const fs::path empty = dir / "empty", out = dir / "empty.enc";
    std::ofstream(empty).close();
    std::vector<double> runs;
    for (int i = 0; i < 3; ++i) {
        const bench::Run r = bench::runChild({"openssl", "enc", "-aes-256-ctr", "-pbkdf2", "-salt", "-pass",
                                              "pass:" + password, "-in", empty.string(), "-out", out.string()});
        if (r.status != 0) {
            std::fprintf(stderr, "rendo-bench-comm: openssl enc failed\n");
            std::exit(2);
        }
        runs.push_back(r.cpu);
    }
    fs::remove(empty);
    fs::remove(out);
    return bench::medianOf(runs);
}

// Our side, in its child: the four steps on the file, timed, then checked (the file back byte
// for byte). Prints "steps" with the wall seconds of each step and "sizes" with the archive's
// and the enciphered file's bytes.
int ourSide(const fs::path& dir, const fs::path& file, const std::string& password) {
    fs::create_directories(dir / "ours");
    double steps[4] = {0, 0, 0, 0};
    bench::InProcess measure;
    auto lap = Clock::now();
    auto step = [&](int i) {
        auto now = Clock::now();
        steps[i] = seconds(now - lap);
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
    const bench::Run work = measure.stop();
    if (!sameFiles(file, out)) {
        std::fprintf(stderr, "our round trip changed the file\n");
        return 2;
    }
    std::printf("steps %.6f %.6f %.6f %.6f\n", steps[0], steps[1], steps[2], steps[3]);
    std::printf("sizes %ju %ju\n", static_cast<std::uintmax_t>(fs::file_size(dir / "a.lzh")),
                static_cast<std::uintmax_t>(fs::file_size(dir / "a.wen")));
    for (const char* n : {"a.lzh", "a.wen", "b.lzh"}) fs::remove(dir / n);
    fs::remove_all(dir / "ours");
    bench::reportWork(work);
    return 0;
}

// Our side run as its child; its steps and sizes go into t.
bench::Run ours(const fs::path& dir, const fs::path& file, Times& t) {
    const fs::path out = dir / "ours.txt";
    const bench::Run r =
        bench::runSide({fs::canonical("/proc/self/exe").string(), "--child", dir.string(), file.string()}, out.string());
    if (r.status != 0) {
        std::fprintf(stderr, "our steps failed (status %d)\n", r.status);
        std::exit(2);
    }
    std::ifstream in(out);
    for (std::string key; in >> key;) {
        if (key == "steps") in >> t.steps[0] >> t.steps[1] >> t.steps[2] >> t.steps[3];
        else if (key == "sizes") in >> t.sizes[0] >> t.sizes[1];
    }
    return r;
}

// The reference: bsdtar and openssl, there and back; their sizes go into t.
bench::Run theirs(const fs::path& dir, const fs::path& file, const std::string& password, Times& t) {
    fs::create_directories(dir / "theirs");
    // The tools run directly (no shell); the password goes as openssl's pass: argument.
    const std::string pass = "pass:" + password;
    using bench::runChild;
    const bench::Run r = bench::sumOf({
        runChild({"bsdtar", "-czf", (dir / "t.tgz").string(), "-C", file.parent_path().string(), file.filename().string()}),
        runChild({"openssl", "enc", "-aes-256-ctr", "-pbkdf2", "-salt", "-pass", pass, "-in", (dir / "t.tgz").string(), "-out",
                  (dir / "t.enc").string()}),
        runChild({"openssl", "enc", "-d", "-aes-256-ctr", "-pbkdf2", "-pass", pass, "-in", (dir / "t.enc").string(), "-out",
                  (dir / "u.tgz").string()}),
        runChild({"bsdtar", "-xzf", (dir / "u.tgz").string(), "-C", (dir / "theirs").string()}),
    });
    if (r.status != 0 || !sameFiles(file, dir / "theirs" / file.filename())) {
        std::fprintf(stderr, "bsdtar or openssl failed (is libarchive-tools installed?)\n");
        std::exit(2);
    }
    t.sizes[2] = fs::file_size(dir / "t.tgz");
    t.sizes[3] = fs::file_size(dir / "t.enc");
    for (const char* n : {"t.tgz", "t.enc", "u.tgz"}) fs::remove(dir / n);
    fs::remove_all(dir / "theirs");
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string password = comm::cipherPassword("Rv7#kQ", "bench-password");
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0) return ourSide(argv[2], argv[3], password);
    std::string mbText = "50", roundsText = "3";
    std::vector<std::string> operands;
    if (int rc = bench::parseCommandLine(argc, argv, kUsage, {{"--mb", &mbText}, {"--rounds", &roundsText}}, operands, 0);
        rc >= 0)
        return rc;
    long mbValue = 0, rounds = 0;
    if (!bench::wholeNumber("--mb", mbText, 1, mbValue) || !bench::wholeNumber("--rounds", roundsText, 3, rounds)) return 64;
    const auto mb = static_cast<std::size_t>(mbValue);
    const std::string loadAtStart = bench::loadAverage();
    testsupport::TempDir dir("rendo-bench-comm");

    // A small file first: each side's peak with it is the base the large file must not grow.
    fs::path small = dir.file("small.fbk");
    makeFile(small, std::max<std::size_t>(mb / 5, 1) << 20);
    Times smallTimes;
    const double smallPeak = ours(dir.path(), small, smallTimes).peakMiB;
    const double smallTheirsPeak = theirs(dir.path(), small, password, smallTimes).peakMiB;
    fs::remove(small);

    fs::path file = dir.file("vqacc.fbk");
    makeFile(file, mb << 20);
    std::vector<bench::Run> oursRuns, theirsRuns;
    std::vector<double> steps[4];
    std::uintmax_t sizes[4] = {0, 0, 0, 0};
    for (long r = 0; r < rounds; ++r) {
        Times t;
        bench::inTurn(r, {[&] { oursRuns.push_back(ours(dir.path(), file, t)); },
                          [&] { theirsRuns.push_back(theirs(dir.path(), file, password, t)); }});
        for (int i = 0; i < 4; ++i) steps[i].push_back(t.steps[i]);
        std::copy(std::begin(t.sizes), std::end(t.sizes), sizes);
    }
    const double ourKdf = ourKeyDerivation(), theirKdf = theirKeyDerivation(dir.path(), password);
    const bench::Summary o = bench::summarize(oursRuns), th = bench::summarize(theirsRuns);
    std::printf("file: %zu MiB; checked: both round trips give the file back byte for byte\n", mb);
    bench::printTableHeader(static_cast<int>(rounds));
    bench::printRow("archive+encipher+decipher+extract", o);
    bench::printRow("bsdtar -z + openssl enc, both ways", th);
    std::printf("  our steps (wall): archive %.3f s, encipher %.3f s, decipher %.3f s, extract %.3f s\n",
                bench::medianOf(steps[0]), bench::medianOf(steps[1]), bench::medianOf(steps[2]), bench::medianOf(steps[3]));
    bench::printVerdict("ours / reference", oursRuns, theirsRuns, 1.5);
    auto mib = [](std::uintmax_t b) { return static_cast<double>(b) / (1 << 20); };
    std::printf("  sizes, MiB: our archive %.2f, enciphered %.2f; the tgz %.2f, openssl's file %.2f\n", mib(sizes[0]),
                mib(sizes[1]), mib(sizes[2]), mib(sizes[3]));
    std::printf("  cipher: ours AES-256-GCM, scrypt (log2 N 15, r 8, p 1); reference AES-256-CTR, PBKDF2-SHA256\n"
                "          10,000 iterations (openssl enc has neither GCM nor scrypt)\n");
    std::printf("  key derivation, processor s: ours %.3f, twice a round; reference %.3f a run (with its start), twice\n",
                ourKdf, theirKdf);
    // Round by round, each side less its two key derivations.
    std::vector<bench::Run> oursBare = oursRuns, theirsBare = theirsRuns;
    for (auto& r : oursBare) r.cpu -= 2 * ourKdf;
    for (auto& r : theirsBare) r.cpu -= 2 * theirKdf;
    std::printf("  %-26s processor %s\n", "without key derivations",
                bench::pairedText(bench::pairedRatio(oursBare, theirsBare, &bench::Run::cpu)).c_str());
    bench::printVerdictNote(oursRuns.size());
    std::printf("  peak resident, ours (its child): %.1f MiB with the %zu MiB file, %.1f MiB with the %zu MiB file\n",
                smallPeak, std::max<std::size_t>(mb / 5, 1), o.peakMiB, mb);
    std::printf("  peak resident, reference (largest tool): %.1f MiB with the %zu MiB file, %.1f MiB with the %zu MiB file\n",
                smallTheirsPeak, std::max<std::size_t>(mb / 5, 1), th.peakMiB, mb);
    std::printf("load average: %s at start, %s at end\n", loadAtStart.c_str(), bench::loadAverage().c_str());
    return 0;
}
