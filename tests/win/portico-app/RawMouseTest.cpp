/*
 * Checks how raw mouse samples become the movement sent to a page, by feeding made-up samples to
 * RawMouseMovement. The caller owns the state between samples: a flag to skip the first absolute
 * one and the last absolute position. Play carries that state through a whole sequence, while the
 * last test calls the function directly to look at the stored position itself.
 */
#include "app/RawMouse.h"

#include <gtest/gtest.h>

namespace {

RAWMOUSE Sample(USHORT flags, LONG x, LONG y)
{
    // Zeroed first, so buttons and wheel data are empty and only flags and movement matter.
    RAWMOUSE mouse = {};
    mouse.usFlags = flags;
    mouse.lLastX = x;
    mouse.lLastY = y;
    return mouse;
}

struct Step {
    USHORT flags;
    LONG x, y;
    bool sent;
    int32_t movementX, movementY;
};

// Feeds the samples in order through one pointer-lock session that has just started.
void Play(const RawMouseScreenArea& area, const std::vector<Step>& steps)
{
    // A new session has no earlier position to measure from, so its first absolute sample must
    // only be recorded.
    bool skipFirstAbsolute = true;
    int32_t lastAbsX = 0;
    int32_t lastAbsY = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        // An unlikely starting value: a sample reported as sent without its movement being written
        // would fail the comparison.
        int32_t movementX = 12345;
        int32_t movementY = 12345;
        bool sent = RawMouseMovement(Sample(step.flags, step.x, step.y), area, skipFirstAbsolute, lastAbsX,
                                     lastAbsY, movementX, movementY);
        SCOPED_TRACE("sample " + std::to_string(i));
        EXPECT_EQ(sent, step.sent);
        if (step.sent) {
            EXPECT_EQ(movementX, step.movementX);
            EXPECT_EQ(movementY, step.movementY);
        }
    }
}

constexpr USHORT Relative = MOUSE_MOVE_RELATIVE;
constexpr USHORT Absolute = MOUSE_MOVE_ABSOLUTE;
constexpr USHORT AbsoluteVirtual = MOUSE_MOVE_ABSOLUTE | MOUSE_VIRTUAL_DESKTOP;

TEST(RawMouseMovement, RelativeSamplesSendTheDeviceMovementAndNothingForNoMovement)
{
    // 70000 does not fit in 16 bits, so a narrowed value would show.
    Play({0, 0, 1920, 1080}, {
                                 {Relative, 0, 0, false, 0, 0},
                                 {Relative, -3, 5, true, -3, 5},
                                 {Relative, 0, 0, false, 0, 0},
                                 {Relative, 70000, -1, true, 70000, -1},
                             });
}

// The last step gives 0 - 1920 = -1920: the relative sample before it left the stored position
// alone.
TEST(RawMouseMovement, AbsoluteSamplesSendDifferencesAfterTheFirst)
{
    // Primary screen 1920 x 1080: 32768 lands on 960 (nearest integer), 65535 on 1920.
    Play({0, 0, 1920, 1080}, {
                                 {Absolute, 32768, 0, false, 0, 0},   // only records (960, 0)
                                 {Absolute, 32768, 0, true, 0, 0},    // no change is still sent
                                 {Absolute, 65535, 65535, true, 960, 1080},
                                 {Relative, 0, 0, false, 0, 0},       // relative (0, 0) between
                                 {Absolute, 0, 65535, true, -1920, 0},
                             });
}

TEST(RawMouseMovement, VirtualDesktopSamplesAreOffsetByItsOrigin)
{
    // A virtual desktop from x = -1280 that spans 3200 pixels: 0 is -1280, 65535 is 1920.
    RawMouseScreenArea area = {-1280, -200, 3200, 1280};
    // With nothing to skip, the very first absolute sample is already sent.
    bool skip = false;
    int32_t lastX = 0, lastY = 0, movementX = 0, movementY = 0;
    ASSERT_TRUE(RawMouseMovement(Sample(AbsoluteVirtual, 0, 0), area, skip, lastX, lastY, movementX, movementY));
    EXPECT_EQ(lastX, -1280);
    EXPECT_EQ(lastY, -200);
    EXPECT_EQ(movementX, -1280);  // from the reset position (0, 0)
    ASSERT_TRUE(RawMouseMovement(Sample(AbsoluteVirtual, 65535, 65535), area, skip, lastX, lastY, movementX,
                                 movementY));
    // -1280 + 3200 = 1920 and -200 + 1280 = 1080.
    EXPECT_EQ(lastX, 1920);
    EXPECT_EQ(lastY, 1080);
}

}  // namespace
