#include "systemcontrol/controllercallqueue.h"

#include <chrono>

ControllerCallQueue::~ControllerCallQueue()
{
    stop();
}

bool ControllerCallQueue::post(std::function<void()> call)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_stopped || !call)
        return false;
    if (!m_worker.joinable())
        m_worker = std::thread(&ControllerCallQueue::run, this);
    m_calls.push_back(std::move(call));
    m_changed.notify_all();
    return true;
}

bool ControllerCallQueue::busy() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_running || !m_calls.empty();
}

bool ControllerCallQueue::waitIdle(int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [this] { return m_stopped || (!m_running && m_calls.empty()); });
}

void ControllerCallQueue::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopped = true;
        m_calls.clear();
        m_changed.notify_all();
    }
    if (m_worker.joinable() && m_worker.get_id() != std::this_thread::get_id())
        m_worker.join();
}

void ControllerCallQueue::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stopped || !m_calls.empty(); });
        if (m_stopped)
            return;
        std::function<void()> call = std::move(m_calls.front());
        m_calls.pop_front();
        m_running = true;
        lock.unlock();
        call();
        lock.lock();
        m_running = false;
        m_changed.notify_all();
    }
}
