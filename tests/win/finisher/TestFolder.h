#pragma once

#include <string>

// The folder of the running test program, ending with '\'.
std::string TestProgramFolder();

// A new, empty folder for the running test case, ending with '\'. Each case gets its own,
// so cases can run in parallel.
std::string MakeTestFolder();

// Writes `bytes` as the whole file, creating or replacing it.
void WriteTestFile(const std::string& path, const std::string& bytes);
