#pragma once

#include <cstdint>
#include <string>

// The folder of the running test program, ending with '\'.
std::string TestProgramFolder();

// A new, empty folder for the running test case, ending with '\'. Each case gets its own,
// so cases can run in parallel.
std::string MakeTestFolder();

// Writes `bytes` as the whole file, creating or replacing it.
void WriteTestFile(const std::string& path, const std::string& bytes);

// Makes the file `size` bytes long, writing only `head` at its start (a sparse file, so
// sizes of gigabytes cost no disk space). False when the file cannot be made.
bool MakeSparseFile(const std::string& path, int64_t size, const std::string& head = std::string());
