// The memory and handles of the process the stand-in runs in, as a snapshot reports
// them, so that a long run can show that the host gives back what it takes.

#include "Standin.h"

#include <psapi.h>

namespace standin {

namespace {

// The handles of this process, counted by asking for each handle value in turn (they are
// multiples of 4 from 4 up, and a new handle takes the lowest free value) until 1,024 in
// a row are not handles. Wine 8's system handle table cannot serve instead: enumerating
// it while processes come and go brings its server down.
uint64_t CountOwnHandles() {
  constexpr ULONG_PTR kStep = 4;
  constexpr ULONG_PTR kGiveUpAfter = 1024;
  uint64_t count = 0;
  ULONG_PTR missed = 0;
  for (ULONG_PTR value = kStep; missed < kGiveUpAfter; value += kStep) {
    DWORD flags = 0;
    if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) {
      ++count;
      missed = 0;
    } else {
      ++missed;
    }
  }
  return count;
}

}  // namespace

void DescribeProcess(Event& event) {
  uint64_t committedPrivate = 0;
  uint64_t mapped = 0;
  MEMORY_BASIC_INFORMATION region = {};
  const char* address = nullptr;
  while (VirtualQuery(address, &region, sizeof region) == sizeof region) {
    if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) {
      committedPrivate += region.RegionSize;
    } else if (region.State == MEM_COMMIT && region.Type == MEM_MAPPED) {
      mapped += region.RegionSize;
    }
    const char* next = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
    if (next <= address) {
      break;
    }
    address = next;
  }

  // Wine leaves PrivateUsage and the handle count 0; a running process has neither at
  // 0, so a 0 is read as "not reported" and the same figure is counted another way.
  PROCESS_MEMORY_COUNTERS_EX counters = {};
  counters.cb = sizeof counters;
  uint64_t privateBytes = 0;
  if (GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                           sizeof counters)) {
    privateBytes = counters.PrivateUsage;
  }
  DWORD handleCount = 0;
  if (!GetProcessHandleCount(GetCurrentProcess(), &handleCount)) {
    handleCount = 0;
  }
  event["privateBytes"] = privateBytes != 0 ? privateBytes : committedPrivate;
  event["mappedBytes"] = mapped;
  event["handleCount"] = handleCount != 0 ? uint64_t{handleCount} : CountOwnHandles();
}

}  // namespace standin
