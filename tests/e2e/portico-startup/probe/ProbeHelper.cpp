// A small DLL that a variant of the probe extension library imports at link time, so that
// a test can ship it beside Outrigger.dll and see which copy the loader resolved the
// import to: it reports the path it was loaded from.
#include <windows.h>

extern "C" IMAGE_DOS_HEADER __ImageBase;

// Writes this module's full path into `buffer` (NUL-terminated, truncated to `size`
// characters) and returns its length, as GetModuleFileNameW does.
extern "C" __declspec(dllexport) DWORD ProbeHelperModulePath(wchar_t* buffer, DWORD size)
{
    return GetModuleFileNameW(reinterpret_cast<HMODULE>(&__ImageBase), buffer, size);
}
