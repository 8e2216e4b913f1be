// winrun: runs a Windows program under watch, for the end-to-end tests.
//
//   winrun [--timeout MS] [--trace CHANNELS] PROGRAM [ARGS...]
//
// Starts PROGRAM with ARGS; it inherits this process's environment and current folder.
// Every message box the program shows (a visible top-level window of class #32770 that
// belongs to the program's process) is recorded and answered by pressing OK. When the
// program has ended, one JSON object goes to stdout, in UTF-8:
//
//   {"exitCode": N, "threadId": T,
//    "boxes": [{"caption": C, "text": T, "threadId": B, "hasIcon": I, "seenTick": S,
//               "okTick": O}, ...],
//    "timedOut": false}
//
// threadId is the id of the program's first thread, and a box's threadId that of the
// thread that shows it. hasIcon tells whether the box's icon control holds an icon. Which
// icon it is cannot be read from another process (icons live in the process that loaded
// them), but Wine traces the message box's loading of the system icon on its "cursor"
// channel: with --trace cursor a test can read it there, by the box's thread.
//
// seenTick and okTick are GetTickCount64 values, taken when the box was found and when
// OK was pressed, so that a test can order the boxes against events that other
// programs recorded with the same clock.
//
// --trace CHANNELS (comma-separated Wine debug channels) runs the program, and whatever
// it starts, with those channels traced in addition to what WINEDEBUG already asks for.
// Wine writes its trace to the standard error it was started with, which every process
// it starts shares: winrun's own.
//
// When the program is still running after MS milliseconds (default 30000), it and every
// process it started are ended with exit code 124; the object then reports that code,
// the boxes seen so far and "timedOut": true.
//
// The program's own stdout and stderr are sent to winrun's stderr, so that stdout holds
// the JSON object alone. winrun exits with 0 when it ran the program, whatever the
// program's exit code, and with 2 on a usage error or when the program cannot be
// started; the reason then goes to stderr.

#include "TextConversion.h"

#include <nlohmann/json.hpp>

#include <windows.h>
#include <shellapi.h>

#include <cwchar>
#include <string>
#include <vector>

namespace {

constexpr DWORD kDefaultTimeoutMs = 30000;
constexpr UINT kTimedOutExitCode = 124;
constexpr DWORD kPollIntervalMs = 20;
// How long to wait for ended processes to be gone before reporting.
constexpr DWORD kTerminateWaitMs = 10000;
// The static control that holds a message box's text.
constexpr int kMessageBoxTextId = 0xFFFF;
// How long a box's icon control may take to answer.
constexpr UINT kIconQueryTimeoutMs = 2000;

struct Box {
    std::wstring caption;
    std::wstring text;
    DWORD threadId = 0;
    bool hasIcon = false;
    ULONGLONG seenTick = 0;
    ULONGLONG okTick = 0;
};

void WriteAll(HANDLE handle, const std::string& bytes)
{
    const char* data = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        DWORD written = 0;
        if (!WriteFile(handle, data, static_cast<DWORD>(left), &written, nullptr) || written == 0)
            return;
        data += written;
        left -= written;
    }
}

void Fail(const std::wstring& message)
{
    WriteAll(GetStdHandle(STD_ERROR_HANDLE), "winrun: " + WideToUtf8(message) + "\n");
}

std::wstring ErrorText(DWORD error)
{
    return L"error " + std::to_wstring(error);
}

// One argument in the form that CommandLineToArgvW and the C runtime read back as the
// same text: quoted when it is empty or holds white space or quotes, with the
// backslashes before a quote, or before the closing quote, doubled.
void AppendQuoted(std::wstring& line, const std::wstring& arg)
{
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"')
            line.append(backslashes * 2 + 1, L'\\');
        else
            line.append(backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

std::wstring BuildCommandLine(const std::vector<std::wstring>& argv)
{
    // The program name is read with different rules (no backslash escapes), and a
    // Windows path holds no quote, so it is simply quoted whole.
    std::wstring line = L"\"" + argv[0] + L"\"";
    for (size_t i = 1; i < argv.size(); ++i) {
        line += L' ';
        AppendQuoted(line, argv[i]);
    }
    return line;
}

std::wstring WindowText(HWND window)
{
    const int length = GetWindowTextLengthW(window);
    if (length <= 0)
        return std::wstring();
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const int got = GetWindowTextW(window, &text[0], length + 1);
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return text;
}

struct Search {
    DWORD processId;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectMessageBox(HWND window, LPARAM param)
{
    auto* search = reinterpret_cast<Search*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != search->processId || !IsWindowVisible(window))
        return TRUE;
    wchar_t className[16] = {};
    if (GetClassNameW(window, className, 16) > 0 && wcscmp(className, L"#32770") == 0)
        search->found.push_back(window);
    return TRUE;
}

// Whether one of the box's icon controls (a static control of the icon type) shows an
// icon. Its handle tells nothing more: it belongs to the box's process.
BOOL CALLBACK FindShownIcon(HWND control, LPARAM param)
{
    wchar_t className[16] = {};
    if (GetClassNameW(control, className, 16) == 0 || _wcsicmp(className, L"Static") != 0)
        return TRUE;
    if ((GetWindowLongW(control, GWL_STYLE) & SS_TYPEMASK) != SS_ICON || !IsWindowVisible(control))
        return TRUE;
    DWORD_PTR icon = 0;
    if (SendMessageTimeoutW(control, STM_GETICON, 0, 0, SMTO_ABORTIFHUNG, kIconQueryTimeoutMs, &icon) && icon) {
        *reinterpret_cast<bool*>(param) = true;
        return FALSE;
    }
    return TRUE;
}

bool HasIcon(HWND box)
{
    bool shown = false;
    EnumChildWindows(box, FindShownIcon, reinterpret_cast<LPARAM>(&shown));
    return shown;
}

// Watches one process for message boxes and answers each once.
class BoxWatcher {
public:
    explicit BoxWatcher(DWORD processId) : processId_(processId) {}

    void Poll()
    {
        // Forget answered boxes that are gone, so that a later box that happens to get
        // the same handle is not mistaken for one already answered.
        for (size_t i = 0; i < answered_.size();) {
            if (IsWindow(answered_[i])) {
                ++i;
            } else {
                answered_.erase(answered_.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
        Search search{processId_, {}};
        EnumWindows(CollectMessageBox, reinterpret_cast<LPARAM>(&search));
        for (HWND window : search.found) {
            if (IsAnswered(window))
                continue;
            Box box;
            box.seenTick = GetTickCount64();
            box.caption = WindowText(window);
            HWND textControl = GetDlgItem(window, kMessageBoxTextId);
            if (textControl)
                box.text = WindowText(textControl);
            box.threadId = GetWindowThreadProcessId(window, nullptr);
            box.hasIcon = HasIcon(window);
            // Posted rather than sent: a box whose thread is busy cannot stall the watch.
            PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(window, IDOK)));
            box.okTick = GetTickCount64();
            answered_.push_back(window);
            boxes_.push_back(box);
        }
    }

    const std::vector<Box>& Boxes() const { return boxes_; }

private:
    bool IsAnswered(HWND window) const
    {
        for (HWND known : answered_) {
            if (known == window)
                return true;
        }
        return false;
    }

    DWORD processId_;
    std::vector<HWND> answered_;
    std::vector<Box> boxes_;
};

// An inheritable copy of one of winrun's standard handles, or null when it has none.
HANDLE InheritableCopy(DWORD which)
{
    HANDLE source = GetStdHandle(which);
    if (source == nullptr || source == INVALID_HANDLE_VALUE)
        return nullptr;
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), source, GetCurrentProcess(), &copy, 0, TRUE,
                         DUPLICATE_SAME_ACCESS))
        return nullptr;
    return copy;
}

// Ends every process of the job (or, without a job, the program alone) and waits until
// they are gone, so that nothing of a timed-out run is left behind.
void EndAll(HANDLE job, HANDLE process)
{
    const ULONGLONG deadline = GetTickCount64() + kTerminateWaitMs;
    if (job == nullptr || !TerminateJobObject(job, kTimedOutExitCode))
        TerminateProcess(process, kTimedOutExitCode);
    WaitForSingleObject(process, kTerminateWaitMs);
    if (job == nullptr)
        return;
    while (GetTickCount64() < deadline) {
        JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info = {};
        if (!QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &info,
                                       sizeof(info), nullptr) ||
            info.ActiveProcesses == 0)
            return;
        Sleep(kPollIntervalMs);
    }
}

// Adds "trace+CHANNEL" for each of the comma-separated channels to WINEDEBUG, which the
// program inherits. False when the list names no channel.
bool AddTraceChannels(const std::wstring& channels)
{
    std::wstring value;
    const DWORD length = GetEnvironmentVariableW(L"WINEDEBUG", nullptr, 0);
    if (length > 0) {
        value.resize(length);
        value.resize(GetEnvironmentVariableW(L"WINEDEBUG", &value[0], length));
    }
    bool any = false;
    size_t start = 0;
    while (start <= channels.size()) {
        size_t end = channels.find(L',', start);
        if (end == std::wstring::npos)
            end = channels.size();
        const std::wstring channel = channels.substr(start, end - start);
        if (!channel.empty()) {
            if (!value.empty())
                value += L',';
            value += L"trace+" + channel;
            any = true;
        }
        start = end + 1;
    }
    return any && SetEnvironmentVariableW(L"WINEDEBUG", value.c_str());
}

std::string Report(DWORD exitCode, DWORD threadId, const std::vector<Box>& boxes, bool timedOut)
{
    nlohmann::ordered_json report;
    report["exitCode"] = exitCode;
    report["threadId"] = threadId;
    report["boxes"] = nlohmann::ordered_json::array();
    for (const Box& box : boxes) {
        nlohmann::ordered_json entry;
        entry["caption"] = WideToUtf8(box.caption);
        entry["text"] = WideToUtf8(box.text);
        entry["threadId"] = box.threadId;
        entry["hasIcon"] = box.hasIcon;
        entry["seenTick"] = box.seenTick;
        entry["okTick"] = box.okTick;
        report["boxes"].push_back(entry);
    }
    report["timedOut"] = timedOut;
    return report.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

int Run(const std::vector<std::wstring>& args)
{
    DWORD timeoutMs = kDefaultTimeoutMs;
    size_t first = 0;
    while (first < args.size() && (args[first] == L"--timeout" || args[first] == L"--trace")) {
        const std::wstring& option = args[first];
        if (first + 1 >= args.size()) {
            Fail(option + L" needs a value");
            return 2;
        }
        const std::wstring& value = args[first + 1];
        if (option == L"--timeout") {
            wchar_t* end = nullptr;
            const unsigned long long parsed = wcstoull(value.c_str(), &end, 10);
            if (value.empty() || value[0] < L'0' || value[0] > L'9' || *end != L'\0' || parsed == 0 ||
                parsed > 0xFFFFFFFEull) {
                Fail(L"bad time-out: " + value);
                return 2;
            }
            timeoutMs = static_cast<DWORD>(parsed);
        } else if (!AddTraceChannels(value)) {
            Fail(L"bad trace channels: " + value);
            return 2;
        }
        first += 2;
    }
    if (first >= args.size()) {
        Fail(L"usage: winrun [--timeout MS] [--trace CHANNELS] PROGRAM [ARGS...]");
        return 2;
    }
    std::vector<std::wstring> childArgs(args.begin() + static_cast<std::ptrdiff_t>(first),
                                        args.end());
    std::wstring commandLine = BuildCommandLine(childArgs);

    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    HANDLE childIn = InheritableCopy(STD_INPUT_HANDLE);
    HANDLE childOut = InheritableCopy(STD_ERROR_HANDLE);
    HANDLE childErr = InheritableCopy(STD_ERROR_HANDLE);
    const bool redirect = childOut != nullptr && childErr != nullptr;
    if (redirect) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = childIn;
        startup.hStdOutput = childOut;
        startup.hStdError = childErr;
    }

    // The program runs in a job of its own, so that a time-out can end whatever it has
    // started as well. It starts suspended until it is in the job.
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    PROCESS_INFORMATION process = {};
    const BOOL started = CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr,
                                        redirect ? TRUE : FALSE, CREATE_SUSPENDED, nullptr,
                                        nullptr, &startup, &process);
    const DWORD startError = GetLastError();
    for (HANDLE handle : {childIn, childOut, childErr}) {
        if (handle)
            CloseHandle(handle);
    }
    if (!started) {
        Fail(L"cannot start " + childArgs[0] + L": " + ErrorText(startError));
        if (job)
            CloseHandle(job);
        return 2;
    }
    if (job && !AssignProcessToJobObject(job, process.hProcess)) {
        CloseHandle(job);
        job = nullptr;
    }
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);

    BoxWatcher watcher(process.dwProcessId);
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    bool timedOut = false;
    for (;;) {
        watcher.Poll();
        if (WaitForSingleObject(process.hProcess, kPollIntervalMs) == WAIT_OBJECT_0)
            break;
        if (GetTickCount64() >= deadline) {
            timedOut = true;
            EndAll(job, process.hProcess);
            break;
        }
    }

    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hProcess);
    // The job is closed without ending what is left in it: a program that has ended
    // normally may have handed work to another process (a shell "open") that must finish.
    if (job)
        CloseHandle(job);

    WriteAll(GetStdHandle(STD_OUTPUT_HANDLE), Report(exitCode, process.dwThreadId, watcher.Boxes(), timedOut));
    return 0;
}

} // namespace

int main()
{
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!argv) {
        Fail(L"cannot read the command line");
        return 2;
    }
    std::vector<std::wstring> args;
    for (int i = 1; i < count; ++i)
        args.emplace_back(argv[i]);
    LocalFree(argv);
    return Run(args);
}
