/*
 * Destroys the window, then ends the message loop with code 1.
 */
#include "app/SetUpGuard.h"

void EndRunAfterFailedSetUp(HWND window)
{
    DestroyWindow(window);
    PostQuitMessage(1);
}
