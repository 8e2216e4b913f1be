/*
 * Turns one raw mouse sample into a movement: relative samples pass through unchanged, absolute
 * ones become screen pixels and are compared with the last position, which the caller keeps
 * between calls.
 */
#include "app/RawMouse.h"

RawMouseScreenArea AbsoluteMouseScreenArea(USHORT flags)
{
    RawMouseScreenArea area;
    if (flags & MOUSE_VIRTUAL_DESKTOP) {
        // Left and top are negative when a monitor lies left of or above the primary one.
        area.left = GetSystemMetrics(SM_XVIRTUALSCREEN);
        area.top = GetSystemMetrics(SM_YVIRTUALSCREEN);
        area.width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
        area.height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    } else {
        area.width = GetSystemMetrics(SM_CXSCREEN);
        area.height = GetSystemMetrics(SM_CYSCREEN);
    }
    return area;
}

bool RawMouseMovement(const RAWMOUSE& mouse, const RawMouseScreenArea& area, bool& skipFirstAbsolute,
                      int32_t& lastAbsX, int32_t& lastAbsY, int32_t& movementX, int32_t& movementY)
{
    if (!(mouse.usFlags & MOUSE_MOVE_ABSOLUTE)) {
        if (mouse.lLastX == 0 && mouse.lLastY == 0)
            return false;
        movementX = mouse.lLastX;
        movementY = mouse.lLastY;
        return true;
    }

    // The absolute scale runs from 0 to 65535 inclusive, hence that divisor; MulDiv rounds
    // to the nearest integer.
    int32_t x = area.left + MulDiv(mouse.lLastX, area.width, 65535);
    int32_t y = area.top + MulDiv(mouse.lLastY, area.height, 65535);
    bool send = false;
    if (skipFirstAbsolute) {
        skipFirstAbsolute = false;
    } else {
        // On a 1920-pixel-wide area at left 0, samples 32768 and then 33000 map to 960 and 967, so
        // movementX is 7.
        movementX = x - lastAbsX;
        movementY = y - lastAbsY;
        send = true;
    }
    // The skipped sample is stored too, or the next difference would start from a stale position.
    lastAbsX = x;
    lastAbsY = y;
    return send;
}
