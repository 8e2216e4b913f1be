/*
 * Lists an executable's icon resources through nested system enumerations, by type, then name,
 * then language, appending one record at the innermost level. The callbacks pass results through
 * the global list, so a lookup answers for the latest scan only.
 */
#include "IconResources.h"

#include "TextConversion.h"

std::vector<ExistingResource> g_existingResources;

namespace {

constexpr WORD kUsEnglish = 0x0409;

// An integer name is a pointer whose value is the number itself, so RT_ICON gives 3; a text name's
// address would pass for an id.
int32_t ResourceNumber(LPCWSTR name)
{
    return static_cast<int32_t>(reinterpret_cast<ULONG_PTR>(name));
}

} // namespace

BOOL CALLBACK EnumResLangProc(HMODULE, LPCWSTR type, LPCWSTR name, WORD language, LONG_PTR)
{
    ExistingResource record;
    record.type = ResourceNumber(type);
    record.isIntegerId = IS_INTRESOURCE(name);
    if (record.isIntegerId)
        record.id = ResourceNumber(name);
    else
        record.name = name; // the system's text lives only during the callback
    record.language = language;
    g_existingResources.push_back(record);
    return TRUE;
}

BOOL CALLBACK EnumResNameProc(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR)
{
    EnumResourceLanguagesW(module, type, name, EnumResLangProc, 0);
    // Goes on to the next name even when this one's languages could not be listed.
    return TRUE;
}

void ScanIconResources(const std::string& exePath)
{
    g_existingResources.clear();
    HMODULE module = LoadLibraryExW(Utf8ToWide(exePath).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module == nullptr)
        return;
    EnumResourceNamesW(module, RT_ICON, EnumResNameProc, 0);
    EnumResourceNamesW(module, RT_GROUP_ICON, EnumResNameProc, 0);
    FreeLibrary(module);
}

bool HasEnglishIconResource(LPCWSTR name)
{
    const bool byId = IS_INTRESOURCE(name);
    const int32_t id = byId ? ResourceNumber(name) : 0;
    for (const ExistingResource& record : g_existingResources) {
        if (record.type != ResourceNumber(RT_ICON) || record.language != kUsEnglish)
            continue;
        if (byId) {
            // Text-named records keep id 0, so without the flag a null name would match them.
            if (record.isIntegerId && record.id == id)
                return true;
        } else if (!record.isIntegerId && record.name == name) {
            return true;
        }
    }
    return false;
}
