// The two loader functions that WebView2Loader.dll exports.

#include <cstdio>
#include <fstream>
#include <sstream>

#include <shlobj.h>

#include "WebView.h"

using namespace standin;

namespace {

// The page script named by STANDIN_SCRIPT; no script means no steps. A script that
// cannot be read or parsed is traced and played as one without steps.
Json LoadScript(const Config& config) {
  // An empty object stands for "no steps". It is returned for an unset path, an unreadable file
  // and bad JSON alike, and the last two also leave a scriptError line in the trace.
  if (config.scriptPath.empty()) {
    return Json::object();
  }
  std::string text;
  // Binary mode hands the bytes to the parser unchanged, with no line-end translation and no stop
  // at a Ctrl+Z byte.
  if (FILE* file = _wfopen(config.scriptPath.c_str(), L"rb")) {
    char buffer[4096];
    size_t read;
    // A short count is not an error: a 5000-byte script arrives as 4096 and then 904 bytes, and
    // the following 0 ends the loop.
    while ((read = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
      text.append(buffer, read);
    }
    std::fclose(file);
  } else {
    WriteTrace(config.tracePath, {{"event", "scriptError"},
                                  {"path", ToUtf8(config.scriptPath.c_str())},
                                  {"message", "cannot read the script"}});
    return Json::object();
  }
  try {
    Json script = Json::parse(text);
    // Valid JSON such as [] or 3 parses without throwing, so it is rejected here by hand. The
    // throw lands in the catch below, which traces it like a syntax error.
    if (!script.is_object()) {
      throw std::runtime_error("the script is not a JSON object");
    }
    return script;
  } catch (const std::exception& error) {
    WriteTrace(config.tracePath,
               {{"event", "scriptError"}, {"path", ToUtf8(config.scriptPath.c_str())}, {"message", error.what()}});
    return Json::object();
  }
}

// An option text of the host's options object, or null when unset.
Json OptionText(ICoreWebView2EnvironmentOptions* options,
                HRESULT (STDMETHODCALLTYPE ICoreWebView2EnvironmentOptions::*getter)(LPWSTR*)) {
  if (options == nullptr) {
    return nullptr;
  }
  LPWSTR value = nullptr;
  // A failed getter and a null string both become JSON null, which keeps an unset option distinct
  // from one set to an empty string.
  if (FAILED((options->*getter)(&value)) || value == nullptr) {
    return nullptr;
  }
  Json text = ToUtf8(value);
  // The getter's string belongs to the caller and must go back to the COM allocator. This comes
  // after the conversion because Json holds its own copy of the text.
  CoTaskMemFree(value);
  return text;
}

}  // namespace

// Probes for the runtime, traces the outcome and then turns it into an HRESULT. The trace line
// comes before the decision, so an unsuccessful probe is recorded too.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE GetAvailableCoreWebView2BrowserVersionString(
    PCWSTR browserExecutableFolder, LPWSTR* versionInfo) {
  // Checked ahead of everything else, so a call without an out pointer leaves no trace line.
  if (versionInfo == nullptr) {
    return E_POINTER;
  }
  *versionInfo = nullptr;
  const Config config = ReadConfig();
  const ProbeResult probe = ProbeRuntime(browserExecutableFolder, config);
  Event event{{"event", "probe"}, {"browserExecutableFolder", TextOrNull(browserExecutableFolder)}, {"found", probe.found}};
  // The key is left out when the probe gave no folder, instead of being written as an empty
  // string.
  if (!probe.resolvedFolder.empty()) {
    event["resolvedFolder"] = ToUtf8(probe.resolvedFolder.c_str());
  }
  WriteTrace(config.tracePath, event);
  if (!probe.found) {
    // ERROR_FILE_NOT_FOUND is 2, so the host sees 0x80070002, and *versionInfo is still null from
    // above.
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  }
  return CopyOut(kBrowserVersion, versionInfo);
}

// The work runs in a lambda under RunGuarded. A return inside leaves just the lambda, so the
// HRESULT travels out through the captured result. S_OK means that the completion was posted, not
// that the handler has run.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browserExecutableFolder, PCWSTR userDataFolder, ICoreWebView2EnvironmentOptions* environmentOptions,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* environmentCreatedHandler) {
  HRESULT result = S_OK;
  RunGuarded("environment", [&] {
    const Config config = ReadConfig();
    const ProbeResult probe = ProbeRuntime(browserExecutableFolder, config);
    std::wstring forcedHostingMode;
    // The flag separates an unset variable, traced as null, from one that is set but empty, traced
    // as "".
    const bool forced = GetVariable(L"COREWEBVIEW2_FORCED_HOSTING_MODE", &forcedHostingMode);
    // Written before the checks below, so rejected calls appear in the trace as well.
    WriteTrace(config.tracePath,
               {{"event", "environment"},
                {"browserExecutableFolder", TextOrNull(browserExecutableFolder)},
                {"userDataFolder", TextOrNull(userDataFolder)},
                {"withOptions", environmentOptions != nullptr},
                {"additionalBrowserArguments",
                 OptionText(environmentOptions, &ICoreWebView2EnvironmentOptions::get_AdditionalBrowserArguments)},
                {"targetCompatibleBrowserVersion",
                 OptionText(environmentOptions, &ICoreWebView2EnvironmentOptions::get_TargetCompatibleBrowserVersion)},
                {"forcedHostingMode", forced ? Json(ToUtf8(forcedHostingMode.c_str())) : Json(nullptr)},
                {"found", probe.found}});
    // Tested before the probe result: with no handler and no runtime, the host gets E_POINTER.
    if (environmentCreatedHandler == nullptr) {
      result = E_POINTER;
      return;
    }
    if (!probe.found) {
      // As the real loader does: the call fails and the handler is never called.
      result = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
      return;
    }
    if (userDataFolder != nullptr && *userDataFolder != L'\0') {
      // The runtime keeps its profile there and creates the folder when it is missing.
      SHCreateDirectoryExW(nullptr, userDataFolder, nullptr);
    }

    // Created after the checks, so a rejected call does not load the script or trace a
    // scriptError.
    auto session = std::make_shared<Session>(config, LoadScript(config));
    ComPtr<Environment> environment = Make<Environment>(session);
    // Takes a reference of its own, since the host may release the handler as soon as this
    // function returns.
    ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> handler(environmentCreatedHandler);
    session->Progress();  // the watchdog runs from here
    // The lambda captures both pointers by value. Those copies keep the environment and the
    // handler alive after the locals here are gone.
    Dispatcher::Get().Post([environment, handler] {
      RunGuarded("environmentCreated", [&] { handler->Invoke(S_OK, environment.Get()); });
    });
  });
  return result;
}
