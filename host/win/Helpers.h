#pragma once

// Portico's helpers that call Windows: extended-length paths, resources, files, icons, the
// executable's path, known folders, DPI scaling and window sizes. Paths and texts are
// UTF-8 unless the type is std::wstring. None of them reports a failure by an exception;
// each answers with an empty text, 0, false or a null handle.
//
// Utf8ToWide and WideToUtf8 are in TextConversion.h; the portable helpers (JSON lookups,
// byte strings, DPI arithmetic) in core/Helpers.h.

#include <windows.h>
#include <objidl.h>
#include <shtypes.h>

#include <cstdint>
#include <string>

#include "TextConversion.h"
#include "core/Helpers.h"

// Turns every '/' into '\' and puts a path of at least four characters into the
// extended-length form: "\\?\UNC\" in place of the two backslashes of a network path
// "\\server\share", "\\?\" before any other path. A path already in that form or in the
// device form "\\.\" gets no prefix. Nothing else changes.
std::wstring ToExtendedLengthPath(const std::wstring& path);
// Removes a leading "\\?\", and gives "\\?\UNC\server\share" ("UNC" in any letter case)
// back as "\\server\share"; any other path comes back as is.
std::wstring StripExtendedLengthPrefix(const std::wstring& path);

// The bytes of the resource of string type `type` and string name `name` in the
// executable's own module. Null when it is missing, empty or cannot be loaded; `size` is
// written only when the resource exists, so callers set it to 0 first. The bytes stay
// valid for the whole run.
const void* LoadResourceData(const std::string& type, const std::string& name, uint32_t& size);

// True when the path holds a NUL character, which settings texts can put into a path (the
// JSON escape "\u0000"). Such a path names no file: the system calls take NUL-terminated
// text and would reach the file named by the part before the NUL. The functions below
// answer it as a path that cannot be resolved, examined or opened.
bool NamesNoFile(const std::string& path);

// The full path that the file functions make of a plain path, as GetFullPathNameW resolves
// it: '/' read as '\', "." and ".." segments applied, trailing dots and spaces of the last
// name dropped. It may be longer than MAX_PATH. Empty when it cannot be resolved.
std::string GetFullPath(const std::string& path);

// True when the path's attributes can be read; a folder counts.
bool FileExists(const std::string& path);
// The file's size, 0 to 2^31 - 1; 0 for a folder, a path that cannot be examined and a
// file of 2^31 bytes or more.
uint64_t GetFileSize32(const std::string& path);
// The bytes the file holds, read at most up to the size it had when looked up; empty when
// it cannot be opened or read, is empty or is 2^31 bytes or more.
std::string ReadWholeFile(const std::string& path);

// An icon of the image's own size from an image file or a borrowed stream that GDI+ can
// decode (GDI+ must have been started); null on failure. The caller owns the icon; the
// stream's reference count is not touched.
HICON LoadIconFromFile(const std::string& path);
HICON LoadIconFromStream(IStream* stream);

// The full path of the running executable, canonical and without the extended-length
// prefix; computed once and cached (an empty outcome is retried on the next call).
std::string GetExecutablePath();
// The path of a known folder without a trailing backslash; empty when the shell has none.
std::string GetKnownFolderPath(REFKNOWNFOLDERID id);

// A length in 96-DPI pixels scaled to the screen's system DPI and rounded up; the DPI is
// read once, on the first call that finds it.
int32_t ScaleForDpi(int32_t value);
// The outer size of a window without a menu whose client area is the given size.
void ClientToWindowSize(int32_t clientWidth, int32_t clientHeight, DWORD style, DWORD exStyle,
                        int32_t& windowWidth, int32_t& windowHeight);

// The request path for the relative part of a request URI (the text after the app
// origin): percent-unescaped as UTF-8 (core/RequestPath.h), or the relative part unchanged
// when unescaping fails, among others when the result does not fit in
// RequestPathUnescapeUnits UTF-16 units with its NUL. A "%00" ends the path.
std::string UnescapeRequestPath(const std::string& relativePart);
