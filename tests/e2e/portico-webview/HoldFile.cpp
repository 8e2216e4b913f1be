// hold_file PATH: opens PATH for reading and writing with no sharing, so that no other
// process can open it, creates PATH.held to say so, and keeps it open until PATH.release
// exists (or 30 s have passed). Exit code 0, or 1 when PATH cannot be opened.

#include <windows.h>
#include <shellapi.h>

#include <string>

namespace {

bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!args || count < 2)
        return 1;
    const std::wstring path = args[1];
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    HANDLE marker = CreateFileW((path + L".held").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (marker != INVALID_HANDLE_VALUE)
        CloseHandle(marker);
    for (int waited = 0; waited < 30000 && !Exists(path + L".release"); waited += 50)
        Sleep(50);
    CloseHandle(file);
    return 0;
}
