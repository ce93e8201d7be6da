#include "hub/OperationGuard.h"

#include <gtest/gtest.h>

namespace {

TEST(OperationGuard, OneHolderAtATimeAndDeferredActionsRunOnRelease) {
    OperationLock lock;
    int ran = 0;
    {
        OperationGuard first(lock);
        ASSERT_TRUE(first.acquired());
        OperationGuard second(lock);
        EXPECT_FALSE(second.acquired());
        EXPECT_TRUE(lock.busy());
        lock.whenFree([&ran] { ++ran; });
        second.release(); // not the holder: nothing runs
        EXPECT_EQ(ran, 0);
    }
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(lock.busy());
    lock.whenFree([&ran] { ++ran; }); // free: at once
    EXPECT_EQ(ran, 2);
    OperationGuard third(lock);
    EXPECT_TRUE(third.acquired());

    // Each lock is its own: another one is free while this one is held.
    OperationLock other;
    EXPECT_FALSE(other.busy());
    EXPECT_TRUE(OperationGuard(other).acquired());
}

} // namespace
