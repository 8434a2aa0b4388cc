#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// One worker thread that runs controller calls in the order they were posted, so the
// window can ask the chassis for something without waiting for it: the calls keep
// their order on the wire and their waits and pauses happen here, not in the GUI
// thread. The queue and the stop flag are guarded by m_mutex; the worker owns nothing
// else. Started on first post, stopped and joined by stop() or the destructor.
class ControllerCallQueue
{
public:
    ControllerCallQueue() = default;
    ~ControllerCallQueue();
    ControllerCallQueue(const ControllerCallQueue &) = delete;
    ControllerCallQueue &operator=(const ControllerCallQueue &) = delete;

    // Queues a call; false (and nothing queued) once the queue has been stopped.
    bool post(std::function<void()> call);
    // True while a call runs or waits.
    bool busy() const;
    // Blocks until every call posted so far has run, or the time limit passed. For tests
    // and tools; the window never waits.
    bool waitIdle(int timeoutMs) const;
    // Drops the calls that have not started, lets the running one end, and joins.
    void stop();

private:
    void run();

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::deque<std::function<void()>> m_calls;
    bool m_running = false; // a call is being run
    bool m_stopped = false;
    std::thread m_worker;
};
