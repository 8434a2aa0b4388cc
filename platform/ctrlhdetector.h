#pragma once

#include <set>
#include <vector>

// Decides from a stream of key presses and releases when "H released while a Control
// key is down" happens; the global key observer feeds it what it records. Keys are
// named by key code, as the event stream carries them. Alt held as well makes it a
// different shortcut (Ctrl+Alt+H), which does not count. Not thread-safe: one feeder.
class CtrlHDetector
{
public:
    struct Keys
    {
        unsigned h = 0;
        std::vector<unsigned> control; // left and right Control
        std::vector<unsigned> alt;     // left and right Alt
    };

    explicit CtrlHDetector(Keys keys);

    // One event; true exactly when this event is the release of H with Control down.
    bool feed(unsigned keycode, bool pressed);

    bool controlDown() const;
    bool altDown() const;
    // Forgets which keys are down (for a new recording).
    void reset() { m_down.clear(); }

private:
    bool anyDown(const std::vector<unsigned> &keys) const;

    Keys m_keys;
    std::set<unsigned> m_down;
};
