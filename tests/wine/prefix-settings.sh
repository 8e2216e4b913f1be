#!/usr/bin/env bash
# Prefix settings that every test relies on; runs once, right after the prefix is made.
set -eu
# A test program that crashes prints its backtrace and ends at once, instead of waiting
# behind the debugger's crash dialog until its test times out.
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f
# Xvfb runs without a window manager, so Wine manages the windows itself: it draws their
# frames and never waits for a manager's answer (closing a message box, for one, takes
# milliseconds instead of seconds).
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f
