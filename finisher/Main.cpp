#include "ExecutableUpdate.h"
#include "Files.h"
#include "TextConversion.h"

#include <windows.h>
#include <shlobj.h>

#include <string>
#include <vector>

namespace {

// Emboss's own folder, then the architecture subfolders of an export, in visiting order.
const char* const kTargetFolders[] = {"", "x86\\", "x64\\", "arm64\\", "win32\\", "win64\\"};

const wchar_t* const kCaption = L"Emboss";

} // namespace

// Visits every target folder, updates what it can and reports all folders in one box.
// The arguments are ignored: everything comes from the folder of the executable.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    const std::string appFolder = GetFolderOfPath(GetExecutablePath());
    std::vector<std::string> results;
    for (const char* subfolder : kTargetFolders) {
        std::string result = UpdateExecutableInFolder(appFolder, subfolder);
        if (!result.empty())
            results.push_back(result);
    }

    if (results.empty()) {
        MessageBoxW(nullptr,
                    L"Failed to find or update any executable files. Check the folder structure is correct. "
                    L"(Try running this tool immediately after extracting an export, since Vellum exports with "
                    L"the expected folder structure.) Also check that you have write access to the executable "
                    L"files.",
                    kCaption, MB_OK | MB_ICONERROR);
        return 0;
    }

    // The new icons must show in Explorer without a restart.
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    std::string text = "Successfully updated the following executable files:\n\n";
    for (const std::string& result : results)
        text += result + "\n";
    MessageBoxW(nullptr, Utf8ToWide(text).c_str(), kCaption, MB_OK | MB_ICONINFORMATION);
    return 0;
}
