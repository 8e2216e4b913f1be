#pragma once

// The trace that every stand-in DLL writes, and the small helpers around it.

#include <set>
#include <string>

#include <windows.h>

#include <nlohmann/json.hpp>

namespace standin {

// Objects keep their members in insertion order, so trace lines read as written.
using Json = nlohmann::ordered_json;

// The value of a process environment variable as it stands now; false when unset.
bool GetVariable(const wchar_t* name, std::wstring* value);

// "0x" and eight upper-case hexadecimal digits.
std::string HexResult(HRESULT result);

// "0x" and sixteen upper-case hexadecimal digits: the identity of an object in the
// trace, the same text in every stand-in for the same pointer.
std::string HexPointer(const void* pointer);

// A failure that a test asks a stand-in to inject, written "<call>[:<HRESULT>]": that
// call fails with that HRESULT, E_FAIL (0x80004005) when none is given. The HRESULT is
// hexadecimal with "0x" or decimal, signed as the host reports it or not.
struct InjectedFailure {
  std::string call;   // empty: nothing fails
  HRESULT result = E_FAIL;
  std::string error;  // why the text was not understood; nothing fails then
};

// Reads an injected failure of one of `calls` from `text`; an empty text injects nothing.
InjectedFailure ParseInjectedFailure(const std::string& text, const std::set<std::string>& calls);

// Appends one JSON object as one line to the file at path (a Windows path), with `tick`
// (GetTickCount64) added last. The file is opened, written, flushed and closed for each
// line. An empty path writes nothing.
void WriteTrace(const std::wstring& path, Json event);

}  // namespace standin
