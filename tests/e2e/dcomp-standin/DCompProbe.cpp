// Builds a window's visual tree the way the host does, through the dcomp.dll that the
// loader gives it (imported by name, as Portico imports it), and prints one JSON object:
// the file that dcomp.dll was loaded from, the window, the result of each call made
// (up to the first failure) and the pointers handed out.

#include <windows.h>

#include <d3d11.h>
#include <dcomp.h>
#include <dxgi.h>

#include <cstdio>
#include <string>

namespace {

std::string Hex(const void* pointer) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%016llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pointer)));
  return text;
}

std::string Result(const char* call, HRESULT result) {
  char text[64];
  std::snprintf(text, sizeof text, "\"%s\": \"0x%08lX\"", call, static_cast<unsigned long>(result));
  return text;
}

}  // namespace

int main() {
  HWND window = CreateWindowExW(0, L"STATIC", L"dcomp probe", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  ID3D11Device* d3dDevice = nullptr;
  IDXGIDevice* dxgiDevice = nullptr;
  IDCompositionDevice* device = nullptr;
  IDCompositionTarget* target = nullptr;
  IDCompositionVisual* visual = nullptr;
  std::string results;
  HRESULT result = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT,
                                     nullptr, 0, D3D11_SDK_VERSION, &d3dDevice, nullptr, nullptr);
  results += Result("d3d11", result);
  if (SUCCEEDED(result)) {
    result = d3dDevice->QueryInterface(__uuidof(IDXGIDevice), reinterpret_cast<void**>(&dxgiDevice));
    results += ", " + Result("dxgi", result);
  }
  if (SUCCEEDED(result)) {
    result = DCompositionCreateDevice(dxgiDevice, __uuidof(IDCompositionDevice), reinterpret_cast<void**>(&device));
    results += ", " + Result("createDevice", result);
  }
  if (SUCCEEDED(result)) {
    result = device->CreateTargetForHwnd(window, TRUE, &target);
    results += ", " + Result("createTargetForHwnd", result);
  }
  if (SUCCEEDED(result)) {
    result = device->CreateVisual(&visual);
    results += ", " + Result("createVisual", result);
  }
  if (SUCCEEDED(result)) {
    result = target->SetRoot(visual);
    results += ", " + Result("setRoot", result);
  }
  if (SUCCEEDED(result)) {
    result = device->Commit();
    results += ", " + Result("commit", result);
  }

  // The module path as the loader reports it; a Windows path holds no character that
  // JSON must escape but the backslash.
  wchar_t module[MAX_PATH] = L"";
  GetModuleFileNameW(GetModuleHandleW(L"dcomp.dll"), module, MAX_PATH);
  std::string path;
  for (const wchar_t* c = module; *c; ++c) {
    if (*c == L'\\') path += '\\';
    path += static_cast<char>(*c < 0x80 ? *c : '?');
  }
  std::printf("{\"module\": \"%s\", \"window\": %llu, \"results\": {%s}, \"device\": \"%s\", \"target\": \"%s\", "
              "\"visual\": \"%s\"}\n",
              path.c_str(), static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(window)), results.c_str(),
              Hex(device).c_str(), Hex(target).c_str(), Hex(visual).c_str());
  std::fflush(stdout);

  if (visual) visual->Release();
  if (target) target->Release();
  if (device) device->Release();
  if (dxgiDevice) dxgiDevice->Release();
  if (d3dDevice) d3dDevice->Release();
  DestroyWindow(window);
  return 0;
}
