#include "hub/OperationGuard.h"

#include <gtest/gtest.h>

namespace {

TEST(OperationGuard, OneHolderAtATimeAndDeferredActionsRunOnRelease) {
    int ran = 0;
    {
        OperationGuard first;
        ASSERT_TRUE(first.acquired());
        OperationGuard second;
        EXPECT_FALSE(second.acquired());
        EXPECT_TRUE(OperationGuard::busy());
        OperationGuard::whenFree([&ran] { ++ran; });
        second.release(); // not the holder: nothing runs
        EXPECT_EQ(ran, 0);
    }
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(OperationGuard::busy());
    OperationGuard::whenFree([&ran] { ++ran; }); // free: at once
    EXPECT_EQ(ran, 2);
    OperationGuard third;
    EXPECT_TRUE(third.acquired());
}

} // namespace
