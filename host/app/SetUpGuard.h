#pragma once

// How the web view host meets failures inside WebView2's callbacks. No exception may
// reach WebView2. An event handler that fails ends the handling of that one event; a
// step of the set-up chain that fails, thrown or returned, ends the run: the hidden
// window could never be shown, and a process without a window would never end.

#include <windows.h>

// Ends the run after a set-up step that cannot go on: the hidden window goes first, as
// on every other way out, so that shutdown runs in its usual order; the quit code posted
// after the window's own (0) makes the exit code 1.
void EndRunAfterFailedSetUp(HWND window);

// Runs one step of the set-up chain. A step that throws ends the run like one that fails,
// through `abandon`, which must not throw; WebView2 is answered S_OK.
template <class Step, class Abandon>
HRESULT RunSetUpStep(Step&& step, Abandon&& abandon) noexcept
{
    try {
        return step();
    } catch (...) {
        abandon();
        return S_OK;
    }
}

// Runs the body of an event handler. One that throws ends the handling of that event;
// WebView2 is answered S_OK.
template <class Body>
HRESULT RunEventHandler(Body&& body) noexcept
{
    try {
        return body();
    } catch (...) {
        return S_OK;
    }
}
