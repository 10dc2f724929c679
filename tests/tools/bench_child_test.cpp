// A benchmark's child figures are the child's own: a benchmark that has grown large (it holds its
// reference rows) must not lend its size to the programs it measures.
#include "benchmarks/benchcommon.h"
#include "tests/support/sanitizer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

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

}  // namespace
