#pragma once

#include <cstdint>
#include <string>

// Emboss's own path and file helpers. Every path is a plain UTF-8 path (no
// extended-length prefix), converted to UTF-16 at each system call.

// The full path of the running executable, canonicalised ("." and ".." removed). Asked of
// the system once; later calls return the cached text.
std::string GetExecutablePath();

// `path` up to and including its last '\'. A path without '\' comes back unchanged.
std::string GetFolderOfPath(const std::string& path);

// The file's size, or 0 when it cannot be examined or is 2 GiB or larger.
int32_t GetFileSize32(const std::string& path);

// Every byte of the file; empty when it cannot be opened or its size reads as 0. A size
// too large to hold in memory throws the string's exception, with the file closed.
std::string ReadWholeFile(const std::string& path);
