// shellopen: the test prefix's "open" command for http and https addresses.
//
// Each invocation appends one line of JSON to the file that the environment variable
// SHELL_OPEN_LOG names (a Windows path):
//
//   {"tick": GetTickCount64(), "args": [every argument after the program name]}
//
// and does nothing else, so that a test can see which address a program handed to the
// shell, and when. The line is written with a single append, so that invocations that
// overlap do not mix their lines. Exit code 0 when the line was written, 1 otherwise.

#include "TextConversion.h"

#include <nlohmann/json.hpp>

#include <windows.h>
#include <shellapi.h>

#include <string>

namespace {

std::wstring LogPath()
{
    const wchar_t* name = L"SHELL_OPEN_LOG";
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0)
        return std::wstring();
    std::wstring path(size, L'\0');
    const DWORD length = GetEnvironmentVariableW(name, &path[0], size);
    path.resize(length < size ? length : 0);
    return path;
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    const ULONGLONG tick = GetTickCount64();

    nlohmann::ordered_json line;
    line["tick"] = tick;
    line["args"] = nlohmann::ordered_json::array();
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!argv)
        return 1;
    for (int i = 1; i < count; ++i)
        line["args"].push_back(WideToUtf8(argv[i]));
    LocalFree(argv);

    const std::wstring path = LogPath();
    if (path.empty())
        return 1;
    const std::string bytes =
        line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";

    HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    DWORD written = 0;
    const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == bytes.size() ? 0 : 1;
}
