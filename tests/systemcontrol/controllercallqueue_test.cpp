// The window's call queue: calls run in order on one thread that is not the caller's,
// and stopping drops what has not started.
#include "systemcontrol/controllercallqueue.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

TEST(ControllerCallQueueTest, RunsCallsInOrderOnOneOtherThread)
{
    ControllerCallQueue queue;
    std::mutex m;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    for (int i = 0; i < 20; ++i) {
        // Each call copies i, so it records its own index, and locks m because it writes the
        // vectors from the queue's thread while this thread reads them later.
        ASSERT_TRUE(queue.post([&, i] {
            std::lock_guard<std::mutex> lock(m);
            order.push_back(i);
            threads.push_back(std::this_thread::get_id());
        }));
    }
    // The vectors are read only after waitIdle reports the queue drained within 5000, so the reads
    // below cannot race the calls.
    ASSERT_TRUE(queue.waitIdle(5000));
    std::vector<int> expected(20);
    for (int i = 0; i < 20; ++i)
        expected[i] = i;
    EXPECT_EQ(order, expected);
    // Every recorded id has to equal the first one, which shows a single worker, and has to differ
    // from the test thread, which shows that no call ran on the caller.
    for (const std::thread::id &id : threads) {
        EXPECT_EQ(id, threads.front());
        EXPECT_NE(id, std::this_thread::get_id());
    }
    EXPECT_FALSE(queue.busy());
}

TEST(ControllerCallQueueTest, StopLetsTheRunningCallEndAndDropsTheRest)
{
    ControllerCallQueue queue;
    std::atomic<bool> started{false};
    std::atomic<bool> release{false};
    std::atomic<int> ran{0};
    // The first call spins until release is set, so it is still running when stop() is called, and
    // the second call waits queued behind it.
    queue.post([&] {
        started = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ++ran;
    });
    queue.post([&] { ++ran; });
    // Waiting for started makes stop() find a call in progress; without it, stop could drop both
    // calls and ran would stay 0.
    while (!started)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(queue.busy());
    // stop() is expected to wait for the running call, which spins until release, so another
    // thread must set release while stop() blocks.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        release = true;
    });
    queue.stop();
    releaser.join();
    // Only the first call counts: it finished, and the queued second one was dropped.
    EXPECT_EQ(ran.load(), 1);
    EXPECT_FALSE(queue.post([&] { ++ran; })); // a stopped queue takes nothing
}
