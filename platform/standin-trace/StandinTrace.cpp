#include "StandinTrace.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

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

namespace {

// An HRESULT as "0x" and hexadecimal digits, or as a decimal number that may be
// negative (the signed form in which the host reports it).
bool ParseResult(const std::string& text, HRESULT* result) {
  const bool negative = !text.empty() && text[0] == '-';
  const std::string digits = negative ? text.substr(1) : text;
  const bool hex = digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
  const std::string number = hex ? digits.substr(2) : digits;
  if (number.empty() || number.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") != std::string::npos) {
    return false;
  }
  errno = 0;
  const unsigned long long magnitude = std::strtoull(number.c_str(), nullptr, hex ? 16 : 10);
  if (errno != 0 || magnitude > (negative ? 0x80000000ULL : 0xFFFFFFFFULL)) {
    return false;
  }
  const uint32_t bits = static_cast<uint32_t>(negative ? 0ULL - magnitude : magnitude);
  *result = static_cast<HRESULT>(bits);
  return true;
}

}  // namespace

InjectedFailure ParseInjectedFailure(const std::string& text, const std::set<std::string>& calls) {
  InjectedFailure failure;
  if (text.empty()) {
    return failure;
  }
  const size_t colon = text.find(':');
  const std::string call = text.substr(0, colon);
  if (calls.count(call) == 0) {
    failure.error = "unknown call \"" + call + "\"";
  } else if (colon != std::string::npos && !ParseResult(text.substr(colon + 1), &failure.result)) {
    failure.error = "not an HRESULT: \"" + text.substr(colon + 1) + "\"";
  } else {
    failure.call = call;
  }
  return failure;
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
