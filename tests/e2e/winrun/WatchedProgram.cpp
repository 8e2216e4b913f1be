// A GUI program for the winrun and shell-open tests; its first argument picks what it
// does:
//
//   boxes [ARGS...]  shows two message boxes in turn, with non-ASCII captions and texts.
//                    The second text has three more lines, so that a test sees what the
//                    program was started with: ARGS joined by '|', the current folder
//                    and the environment variable WATCHED_NOTE. Exit code 10 * first
//                    answer + second answer: 11 when OK was pressed on both (the second
//                    box also offers Cancel, so closing it any other way gives another
//                    code).
//   exit CODE        exits at once with CODE (decimal, or hexadecimal with 0x).
//   hang             starts a copy of itself that sleeps, shows one box, then sleeps
//                    for ever.
//   sleep            sleeps for ever.
//   open ADDRESS     hands ADDRESS to the shell's "open" as the host does; exit code 0
//                    when the shell reports success, otherwise its result.

#include <windows.h>
#include <shellapi.h>

#include <cwchar>
#include <string>
#include <vector>

namespace {

std::wstring OwnPath()
{
    std::wstring path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
    path.resize(length);
    return path;
}

void StartSleepingCopy()
{
    std::wstring commandLine = L"\"" + OwnPath() + L"\" sleep";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                       &startup, &process)) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
}

int Boxes(const std::vector<std::wstring>& args)
{
    const int first = MessageBoxW(nullptr, L"Pr\u00fcfung \u20ac", L"Erste Pr\u00fcfung \u691c\u67fb",
                                  MB_OK | MB_ICONERROR);
    std::wstring text = L"\u691c\u67fb \u2713\n";
    for (size_t i = 0; i < args.size(); ++i) {
        if (i > 0)
            text += L'|';
        text += args[i];
    }
    wchar_t buffer[4096] = {};
    GetCurrentDirectoryW(4096, buffer);
    text += L'\n';
    text += buffer;
    buffer[0] = L'\0';
    GetEnvironmentVariableW(L"WATCHED_NOTE", buffer, 4096);
    text += L'\n';
    text += buffer;
    const int second = MessageBoxW(nullptr, text.c_str(), L"Zweite Pr\u00fcfung",
                                   MB_OKCANCEL | MB_ICONWARNING);
    return 10 * first + second;
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!argv || count < 2)
        return 100;
    const std::wstring mode = argv[1];
    std::vector<std::wstring> rest(argv + 2, argv + count);
    LocalFree(argv);

    if (mode == L"boxes")
        return Boxes(rest);
    if (mode == L"exit" && rest.size() == 1)
        ExitProcess(static_cast<UINT>(wcstoul(rest[0].c_str(), nullptr, 0)));
    if (mode == L"hang") {
        StartSleepingCopy();
        MessageBoxW(nullptr, L"Warten", L"Vor dem Schlaf", MB_OK);
        Sleep(INFINITE);
    }
    if (mode == L"sleep")
        Sleep(INFINITE);
    if (mode == L"open" && rest.size() == 1) {
        const HINSTANCE result =
            ShellExecuteW(nullptr, L"open", rest[0].c_str(), nullptr, nullptr, SW_SHOWDEFAULT);
        const INT_PTR code = reinterpret_cast<INT_PTR>(result);
        return code > 32 ? 0 : static_cast<int>(code);
    }
    return 100;
}
