// Which failures of a settings write are another clerk's moment and worth a second try.
#include "core/lockretry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The same -901 goes into each error, so only the code and the text can tell the cases apart.
db::Error firebirdError(std::int64_t code, const std::string& line) {
    return db::Error(static_cast<std::int32_t>(code), -901, {line}, {code});
}

TEST(LockRetry, ARowAnotherClerkErasedMeanwhileIsTriedAgainOtherGenericFailuresAreNot) {
    struct Case {
        std::int64_t code;
        const char* line;
        bool transient;
    };
    // 335544382 appears with two texts and two answers: that code alone does not decide, the line
    // about the erased record does.
    const std::vector<Case> cases{
        {335544345, "lock conflict on no wait transaction", true},
        {335544382, "cannot update erased record", true},
        {335544382, "some other internal failure", false},
        {335544344, "I/O error during \"open\" operation", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lockretry::isTransient(firebirdError(c.code, c.line)), c.transient) << c.code << " " << c.line;
    // An error built from a message alone is not retried.
    EXPECT_FALSE(lockretry::isTransient(db::Error("the layer's own refusal")));
}

}  // namespace
