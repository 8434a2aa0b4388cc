/*
 * Keeps the set of key codes currently down: presses add and releases remove. A release of the H
 * code triggers when a Control code is in the set and no Alt code is; code 0 is ignored, and zero
 * entries in the key lists never count.
 */
#include "platform/ctrlhdetector.h"

#include <utility>

CtrlHDetector::CtrlHDetector(Keys keys) : m_keys(std::move(keys)) {}

bool CtrlHDetector::feed(unsigned keycode, bool pressed)
{
    if (keycode == 0)
        return false;
    if (pressed) {
        m_down.insert(keycode);
        return false;
    }
    // Judge the release against the state before it, then forget the key.
    const bool trigger = keycode == m_keys.h && controlDown() && !altDown();
    m_down.erase(keycode);
    return trigger;
}

bool CtrlHDetector::controlDown() const
{
    return anyDown(m_keys.control);
}

bool CtrlHDetector::altDown() const
{
    return anyDown(m_keys.alt);
}

bool CtrlHDetector::anyDown(const std::vector<unsigned> &keys) const
{
    for (unsigned k : keys) {
        if (k != 0 && m_down.count(k))
            return true;
    }
    return false;
}
