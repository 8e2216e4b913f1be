#pragma once

// The window procedure of the main window's class "WindowsPortico".

#include <windows.h>

// The id of the 10 ms timer that runs on the main window while pointer lock is on.
constexpr UINT_PTR PointerLockTimerId = 1000;

// One raw input record of a mouse (48 bytes on 64-bit Windows), overwritten by each
// WM_INPUT and valid only while that message is handled.
extern RAWINPUT g_rawInput;

// Gives the web view host its share of the window's messages (mouse and pointer input in
// "visual" hosting, moves, sizes, focus), turns raw mouse input into pointer-lock
// movement, re-clips the cursor on the pointer-lock timer, keeps the Alt key from opening
// the window menu and ends the message loop when the window is destroyed. It reaches the
// host only through g_webView and forwards nothing while that is null.
LRESULT CALLBACK WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
