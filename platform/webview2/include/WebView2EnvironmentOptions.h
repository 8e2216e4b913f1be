// CoreWebView2EnvironmentOptions: the options object that the host passes to
// CreateCoreWebView2EnvironmentWithOptions, created with Microsoft::WRL::Make.
// It implements every method of ICoreWebView2EnvironmentOptions. The target compatible
// browser version starts as the version of the API these declarations describe;
// additional browser arguments and the language start unset (null), single sign-on
// with the system's primary account off.

#ifndef PORTICO_WEBVIEW2_ENVIRONMENT_OPTIONS_H
#define PORTICO_WEBVIEW2_ENVIRONMENT_OPTIONS_H

#include <cwchar>
#include <string>

#include <WebView2.h>
#include <wrl/implements.h>

class CoreWebView2EnvironmentOptions
    : public Microsoft::WRL::RuntimeClass<Microsoft::WRL::RuntimeClassFlags<Microsoft::WRL::ClassicCom>,
                                          ICoreWebView2EnvironmentOptions> {
 public:
  static constexpr const wchar_t* DefaultTargetCompatibleBrowserVersion = L"148.0.3967.48";

  CoreWebView2EnvironmentOptions() = default;

  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
    return CopyOut(additionalBrowserArguments_, value);
  }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
    return Store(additionalBrowserArguments_, value);
  }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return CopyOut(language_, value); }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override { return Store(language_, value); }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    return CopyOut(targetCompatibleBrowserVersion_, value);
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
    return Store(targetCompatibleBrowserVersion_, value);
  }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
    if (allow == nullptr) {
      return E_POINTER;
    }
    *allow = allowSingleSignOnUsingOSPrimaryAccount_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override {
    allowSingleSignOnUsingOSPrimaryAccount_ = allow;
    return S_OK;
  }

 private:
  // A text option: unset (null) or a value, possibly empty.
  struct Text {
    bool set = false;
    std::wstring value;
  };

  static HRESULT Store(Text& option, LPCWSTR value) {
    option.set = value != nullptr;
    option.value = value ? value : L"";
    return S_OK;
  }

  // Hands out a copy from the COM task allocator, or null when the option is unset.
  static HRESULT CopyOut(const Text& option, LPWSTR* value) {
    if (value == nullptr) {
      return E_POINTER;
    }
    *value = nullptr;
    if (!option.set) {
      return S_OK;
    }
    const size_t bytes = (option.value.size() + 1) * sizeof(wchar_t);
    *value = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (*value == nullptr) {
      return E_OUTOFMEMORY;
    }
    std::wmemcpy(*value, option.value.c_str(), option.value.size() + 1);
    return S_OK;
  }

  Text additionalBrowserArguments_;
  Text language_;
  Text targetCompatibleBrowserVersion_{true, DefaultTargetCompatibleBrowserVersion};
  BOOL allowSingleSignOnUsingOSPrimaryAccount_ = FALSE;
};

#endif  // PORTICO_WEBVIEW2_ENVIRONMENT_OPTIONS_H
