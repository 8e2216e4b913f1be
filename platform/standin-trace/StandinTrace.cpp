#include "StandinTrace.h"

#include <cstdio>

namespace standin {

bool GetVariable(const wchar_t* name, std::wstring* value) {
  value->clear();
  SetLastError(ERROR_SUCCESS);
  const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) {
    return GetLastError() != ERROR_ENVVAR_NOT_FOUND;
  }
  std::wstring buffer(size, L'\0');
  const DWORD length = GetEnvironmentVariableW(name, buffer.data(), size);
  buffer.resize(length < size ? length : 0);
  *value = buffer;
  return true;
}

std::string HexResult(HRESULT result) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(result));
  return text;
}

std::string HexPointer(const void* pointer) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%016llX",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pointer)));
  return text;
}

void WriteTrace(const std::wstring& path, Json event) {
  if (path.empty()) {
    return;
  }
  event["tick"] = GetTickCount64();
  const std::string line = event.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
  // Opened for each line, so that every line is on disk when it has been written, a
  // later call may name another trace file, and the lines of several stand-ins sharing
  // one file follow each other in the order of the calls.
  FILE* file = _wfopen(path.c_str(), L"ab");
  if (file == nullptr) {
    return;
  }
  std::fwrite(line.data(), 1, line.size(), file);
  std::fflush(file);
  std::fclose(file);
}

}  // namespace standin
