// The Ctrl+H decision made on recorded key events.
#include "platform/ctrlhdetector.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Key codes as a common PC keyboard map gives them.
constexpr unsigned H = 43;
constexpr unsigned CtrlL = 37;
constexpr unsigned CtrlR = 105;
constexpr unsigned AltL = 64;
constexpr unsigned ShiftL = 50;
constexpr unsigned J = 44;

struct Event
{
    unsigned key;
    bool pressed;
};
Event down(unsigned k)
{
    return {k, true};
}
Event up(unsigned k)
{
    return {k, false};
}

struct Case
{
    std::string name;
    std::vector<Event> events;
    std::vector<int> triggers; // indices of the events that must report Ctrl+H
};

class CtrlHDetectorCases : public ::testing::TestWithParam<Case>
{
};

TEST_P(CtrlHDetectorCases, ReportsExactlyTheExpectedEvents)
{
    CtrlHDetector detector({H, {CtrlL, CtrlR}, {AltL, 108}});
    std::vector<int> triggered;
    const Case &c = GetParam();
    for (size_t i = 0; i < c.events.size(); ++i) {
        if (detector.feed(c.events[i].key, c.events[i].pressed))
            triggered.push_back(int(i));
    }
    EXPECT_EQ(triggered, c.triggers);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, CtrlHDetectorCases,
    ::testing::Values(
        Case{"CtrlHeldHReleased", {down(CtrlL), down(H), up(H), up(CtrlL)}, {2}},
        Case{"PressWithoutRelease", {down(CtrlL), down(H)}, {}}, Case{"HAlone", {down(H), up(H)}, {}},
        Case{"ControlLetGoBeforeH", {down(CtrlL), down(H), up(CtrlL), up(H)}, {}},
        Case{"RightControl", {down(CtrlR), down(H), up(H), up(CtrlR)}, {2}},
        Case{"OtherControlStillHeld", {down(CtrlL), down(CtrlR), up(CtrlL), down(H), up(H)}, {4}},
        Case{"RepeatedWhileControlHeld", {down(CtrlL), down(H), up(H), down(H), up(H), up(CtrlL)}, {2, 4}},
        Case{"ShiftDoesNotMatter", {down(ShiftL), down(CtrlL), down(H), up(H)}, {3}},
        Case{"WithAltIsAnotherShortcut", {down(CtrlL), down(AltL), down(H), up(H)}, {}},
        Case{"AltLetGoFirst", {down(CtrlL), down(AltL), down(H), up(AltL), up(H)}, {4}},
        Case{"OtherKeyWithControl", {down(CtrlL), down(J), up(J)}, {}},
        Case{"ControlReleaseAloneDoesNothing", {down(CtrlL), up(CtrlL), down(H), up(H)}, {}},
        Case{"UnknownKeyCodeZeroIsIgnored", {down(0), down(CtrlL), down(H), up(H), up(0)}, {3}}),
    [](const ::testing::TestParamInfo<Case> &info) { return info.param.name; });

TEST(CtrlHDetector, ResetForgetsHeldControl)
{
    CtrlHDetector detector({H, {CtrlL, CtrlR}, {AltL}});
    detector.feed(CtrlL, true);
    EXPECT_TRUE(detector.controlDown());
    detector.reset();
    EXPECT_FALSE(detector.controlDown());
    detector.feed(H, true);
    EXPECT_FALSE(detector.feed(H, false));
}

} // namespace
