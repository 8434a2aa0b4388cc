// The device-link lock of the shared data holder.
#include "datamodel/controldatamodel.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

// The reporter can only leave its wait after releaseLink sets linkBusy to 0 and wakes linkFree, so
// a release that changes the flag without notifying would leave join blocked.
TEST(ControlDataModelTest, ReleaseLinkWakesAWaitingReporter)
{
    ControlDataModel *model = ControlDataModel::instance();
    ASSERT_EQ(model, ControlDataModel::instance());
    {
        std::lock_guard<std::mutex> lock(model->linkMutex);
        // Setting -1 under linkMutex marks the link as taken before the reporter starts, so its
        // wait predicate is false at first.
        model->linkBusy = -1;
    }
    std::atomic<bool> got{false};
    std::thread reporter([&] {
        std::unique_lock<std::mutex> lock(model->linkMutex);
        model->linkFree.wait(lock, [&] { return model->linkBusy == 0; });
        model->linkBusy = -1;
        got = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(got.load());
    model->releaseLink();
    reporter.join();
    EXPECT_TRUE(got.load());
    // The reporter took the link again with -1, so a second release is needed to leave the shared
    // singleton free (0) for later tests.
    model->releaseLink();
    EXPECT_EQ(model->linkBusy, 0);
}

} // namespace
