#pragma once

// The arithmetic of raw mouse input in pointer lock, kept apart from the window procedure
// so that it can be checked directly: a relative device reports its own movement, an
// absolute one (a pen tablet, a remote desktop) reports positions on a 0..65535 scale
// whose successive differences become the movement.

#include <windows.h>

#include <cstdint>

// The screen area that an absolute sample spans.
struct RawMouseScreenArea {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// The virtual desktop when the sample says MOUSE_VIRTUAL_DESKTOP, otherwise the primary
// screen with its top-left corner at (0, 0).
RawMouseScreenArea AbsoluteMouseScreenArea(USHORT flags);

// The movement to send for one raw mouse sample; false when nothing is to be sent.
// Relative samples: the device's own movement, nothing for (0, 0). Absolute samples are
// mapped onto `area` (x = left + MulDiv(lLastX, width, 65535), not clamped); the first one
// after pointer lock starts (skipFirstAbsolute) only records its position, each later one
// sends the difference from the last position, (0, 0) included. lastAbsX and lastAbsY
// follow every absolute sample.
bool RawMouseMovement(const RAWMOUSE& mouse, const RawMouseScreenArea& area, bool& skipFirstAbsolute,
                      int32_t& lastAbsX, int32_t& lastAbsY, int32_t& movementX, int32_t& movementY);
