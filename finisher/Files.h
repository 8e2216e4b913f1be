#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Emboss's own path and file helpers. Every path is a plain UTF-8 path (no
// extended-length prefix), converted to UTF-16 at each system call.

// The full path of the running executable, canonicalised ("." and ".." removed). Asked of
// the system once; later calls return the cached text.
std::string GetExecutablePath();

// `path` with its "." and ".." segments removed (PathCanonicalizeW, MAX_PATH units), as
// UTF-8: the form in which GetExecutablePath gives the module's path.
std::string CanonicalPath(const wchar_t* path);

// `path` up to and including its last '\'. A path without '\' comes back unchanged.
std::string GetFolderOfPath(const std::string& path);

// A path that holds a NUL character names no file for the helpers below: the system calls
// would read it only up to the NUL and reach another file.

// The file opened with the runtime library in `mode`; null when it cannot be opened.
FILE* OpenFileToRead(const std::string& path, const wchar_t* mode);

// The file's size, or 0 when it cannot be examined or is 2 GiB or larger.
int32_t GetFileSize32(const std::string& path);

// The bytes the file holds, read at most up to its size; empty when it cannot be opened
// or read, or its size reads as 0. A size too large to hold in memory throws the string's
// exception, with the file closed.
std::string ReadWholeFile(const std::string& path);

// True when `path` lies inside `folder`: in it or below it. Both are resolved as the file
// functions resolve them ('/' read as '\', "." and ".." segments applied, the current
// folder for a relative path) and compared as full paths in the extended-length form,
// without regard to letter case, as Windows compares file names. The folder itself, and
// a path that does not resolve to a drive or network path, are not inside.
bool IsPathInsideFolder(const std::string& path, const std::string& folder);

// True when `path` and `other` name the same file: both resolved as IsPathInsideFolder
// resolves them and compared whole, without regard to letter case. A path that does not
// resolve to a drive or network path names no file here, not even the same as itself.
bool IsSamePath(const std::string& path, const std::string& other);
