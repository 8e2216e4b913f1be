#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// The icon resources an executable holds before Emboss rewrites it, so that the update can
// remove every old icon group and each US-English image whose id a new image takes.

// One resource of the scanned executable: one record per name and language.
struct ExistingResource {
    int32_t type = 0;          // RT_ICON (3) or RT_GROUP_ICON (14)
    bool isIntegerId = false;  // named by an integer id
    int32_t id = 0;            // that id; 0 for a text name
    std::wstring name;         // the text name; empty for an integer id
    uint16_t language = 0;
};

// Every RT_ICON record, then every RT_GROUP_ICON record, in the system's enumeration
// order. Refilled by each scan.
extern std::vector<ExistingResource> g_existingResources;

// Lists the executable's icon resources into g_existingResources, loading the file as
// data only. An executable that cannot be loaded leaves the list empty.
void ScanIconResources(const std::string& exePath);

// Whether the scanned executable holds an RT_ICON in US English (0x0409) with this name:
// an integer id (below 0x10000) or a text, compared case-sensitively.
bool HasEnglishIconResource(LPCWSTR name);

BOOL CALLBACK EnumResNameProc(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR parameter);
BOOL CALLBACK EnumResLangProc(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language, LONG_PTR parameter);
