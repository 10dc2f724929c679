// A benchmark's child figures are the child's own: a benchmark that has grown large (it holds its
// reference rows) must not lend its size to the programs it measures.
#include "benchmarks/benchcommon.h"
#include "tests/support/sanitizer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

TEST(BenchChild, AChildsPeakAndStatusAreItsOwnAfterTheBenchmarkHasGrown) {
    RENDO_SKIP_IN_SANITIZER_BUILD("AddressSanitizer's shadow memory and quarantine change this process's size, "
                                  "which the child's figures are judged against");
    constexpr std::size_t kGrown = 160u << 20;
    std::unique_ptr<char[]> ballast(new char[kGrown]);
    std::memset(ballast.get(), 1, kGrown);  // touched, so resident

    const bench::Run small = bench::runChild({"true"});
    EXPECT_EQ(small.status, 0);
    EXPECT_GT(small.peakMiB, 0.0);
    EXPECT_LT(small.peakMiB, 60.0) << "the benchmark's own 160 MiB counted as the child's";

    // A child that grows past the benchmark's start is measured whole.
    const bench::Run grows = bench::runChild({"python3", "-c", "b = b'x' * (100 << 20)"});
    EXPECT_EQ(grows.status, 0);
    EXPECT_GT(grows.peakMiB, 100.0);
    EXPECT_LT(grows.peakMiB, 150.0);

    EXPECT_EQ(bench::runChild({"sh", "-c", "exit 3"}).status, 3);
    EXPECT_EQ(bench::runChild({"/no/such/program"}).status, 127);
    ballast[kGrown - 1] = 0;
}

// A side of our own times its work inside its child; the figures it hands back are its round's,
// and the peak is still the side's own, not the benchmark's.
TEST(BenchChild, ASideHandsBackItsWorkFiguresAndKeepsItsOwnPeak) {
    RENDO_SKIP_IN_SANITIZER_BUILD("AddressSanitizer's shadow memory and quarantine change this process's size, "
                                  "which the child's figures are judged against");
    constexpr std::size_t kGrown = 160u << 20;
    std::unique_ptr<char[]> ballast(new char[kGrown]);
    std::memset(ballast.get(), 1, kGrown);

    const std::string report = "import os; b = b'x' * (100 << 20); "
                               "os.write(int(os.environ['RENDO_BENCH_WORK_FD']), b'0.25 0.5\\n')";
    const bench::Run side = bench::runSide({"python3", "-c", report});
    EXPECT_EQ(side.status, 0);
    EXPECT_DOUBLE_EQ(side.cpu, 0.25);
    EXPECT_DOUBLE_EQ(side.wall, 0.5);
    EXPECT_GT(side.peakMiB, 100.0);
    EXPECT_LT(side.peakMiB, 150.0) << "the benchmark's own 160 MiB counted as the side's";

    // A side that says nothing of its work has no figure; a failed one keeps its status.
    EXPECT_EQ(bench::runSide({"true"}).status, 125);
    EXPECT_EQ(bench::runSide({"sh", "-c", "exit 3"}).status, 3);
    // A plain child is not asked for its work: it sees no channel for it.
    EXPECT_EQ(bench::runChild({"sh", "-c", "test -z \"$RENDO_BENCH_WORK_FD\""}).status, 0);
    ballast[kGrown - 1] = 0;
}

// What reportWork writes is what the parent reads back.
TEST(BenchChild, ReportWorkWritesTheFiguresTheParentReads) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const char* before = std::getenv("RENDO_BENCH_WORK_FD");
    const std::string kept = before ? before : "";
    setenv("RENDO_BENCH_WORK_FD", std::to_string(fds[1]).c_str(), 1);
    bench::Run work;
    work.cpu = 1.234567;
    work.wall = 2.5;
    bench::reportWork(work);
    close(fds[1]);
    if (before) setenv("RENDO_BENCH_WORK_FD", kept.c_str(), 1);
    else unsetenv("RENDO_BENCH_WORK_FD");
    char buf[128] = {};
    ASSERT_GT(read(fds[0], buf, sizeof buf - 1), 0);
    close(fds[0]);
    double cpu = 0, wall = 0;
    ASSERT_EQ(std::sscanf(buf, "%lf %lf", &cpu, &wall), 2) << buf;
    EXPECT_DOUBLE_EQ(cpu, 1.234567);
    EXPECT_DOUBLE_EQ(wall, 2.5);
}

TEST(BenchFigures, TheMedianIsTheMiddleValueOrTheMeanOfTheTwoMiddleOnes) {
    struct Case {
        std::vector<double> values;
        double median;
    };
    for (const Case& c : std::vector<Case>{{{}, 0},
                                           {{7}, 7},
                                           {{3, 1}, 2},
                                           {{1.30, 1.05}, 1.175},
                                           {{5, 1, 3}, 3},
                                           {{4, 1, 3, 2}, 2.5},
                                           {{9, 1, 1, 9}, 5}})
        EXPECT_DOUBLE_EQ(bench::medianOf(c.values), c.median) << ::testing::PrintToString(c.values);
}

std::vector<bench::Run> roundsOf(const std::vector<double>& cpu) {
    std::vector<bench::Run> r;
    for (double c : cpu) {
        bench::Run x;
        x.cpu = c;
        x.wall = 2 * c;
        x.status = 0;
        r.push_back(x);
    }
    return r;
}

// One noisy round moves the ratio of two medians; the rounds' own ratios keep the verdict.
TEST(BenchFigures, AVerdictIsTheMedianOfThePerRoundRatiosWithTheirRange) {
    // Ratios 1.0, 2.0, 3.0 round by round; the medians of the sides (12 and 10) would say 1.2.
    const auto ours = roundsOf({10, 12, 30}), theirs = roundsOf({10, 6, 10});
    const bench::Paired cpu = bench::pairedRatio(ours, theirs, &bench::Run::cpu);
    EXPECT_DOUBLE_EQ(cpu.median, 2.0);
    EXPECT_DOUBLE_EQ(cpu.low, 1.0);
    EXPECT_DOUBLE_EQ(cpu.high, 3.0);
    EXPECT_EQ(cpu.rounds, 3u);
    EXPECT_EQ(bench::pairedText(cpu), " 2.00 (1.00-3.00)");
    // An even count of rounds: the mean of the two middle ratios.
    const bench::Paired two = bench::pairedRatio(roundsOf({13, 9}), roundsOf({10, 10}), &bench::Run::wall);
    EXPECT_DOUBLE_EQ(two.median, 1.1);
    EXPECT_DOUBLE_EQ(two.low, 0.9);
    EXPECT_DOUBLE_EQ(two.high, 1.3);
    EXPECT_EQ(bench::pairedRatio({}, theirs, &bench::Run::cpu).rounds, 0u);
}

TEST(BenchFigures, EachRoundBeginsOneSideLater) {
    std::string order;
    for (long r = 0; r < 4; ++r) {
        bench::inTurn(r, {[&] { order += 'a'; }, [&] { order += 'b'; }});
        order += ' ';
    }
    EXPECT_EQ(order, "ab ba ab ba ");
    order.clear();
    for (long r = 0; r < 3; ++r) {
        bench::inTurn(r, {[&] { order += 'a'; }, [&] { order += 'b'; }, [&] { order += 'c'; }});
        order += ' ';
    }
    EXPECT_EQ(order, "abc bca cab ");
}

}  // namespace
