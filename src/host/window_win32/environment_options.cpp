/*
 * A WebView2 environment options object is built by hand here. SchemeRegistration describes one
 * custom scheme that is treated as secure, has an authority and allows one origin.
 * EnvironmentOptions answers its getters with empty strings, the target runtime version and no
 * single sign-on, and hands out that one registration. Its setters return E_NOTIMPL, so everything
 * is fixed at construction. environment_options creates both objects, each starting with one
 * reference, which Refs adopt.
 */
#include "host/window_win32/environment_options.h"

#include <atomic>
#include <vector>

namespace vk {

namespace {

// Destroyed by their own Release only (see com.h).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

/// One custom scheme.
class SchemeRegistration final : public com::Object<ICoreWebView2CustomSchemeRegistration> {
 public:
  SchemeRegistration(std::wstring scheme, std::wstring origin)
      : Object(IID_ICoreWebView2CustomSchemeRegistration), m_scheme(std::move(scheme)), m_origin(std::move(origin)) {}

  // The caller owns the returned string and frees it with CoTaskMemFree, so it is copied with
  // task_string; a failed copy reports E_OUTOFMEMORY.
  HRESULT STDMETHODCALLTYPE get_SchemeName(LPWSTR* name) override {
    if (!name) return E_POINTER;
    *name = com::task_string(m_scheme.c_str());
    return *name ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE get_TreatAsSecure(BOOL* secure) override {
    if (!secure) return E_POINTER;
    *secure = TRUE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_TreatAsSecure(BOOL) override { return E_NOTIMPL; }
  // Returns a one-element array allocated with CoTaskMemAlloc; the caller frees both the array and
  // the string in it.
  HRESULT STDMETHODCALLTYPE GetAllowedOrigins(UINT32* count, LPWSTR** origins) override {
    if (!count || !origins) return E_POINTER;
    *origins = static_cast<LPWSTR*>(::CoTaskMemAlloc(sizeof(LPWSTR)));
    if (!*origins) return E_OUTOFMEMORY;
    (*origins)[0] = com::task_string(m_origin.c_str());
    *count = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetAllowedOrigins(UINT32, LPCWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_HasAuthorityComponent(BOOL* has) override {
    if (!has) return E_POINTER;
    *has = TRUE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_HasAuthorityComponent(BOOL) override { return E_NOTIMPL; }

 private:
  std::wstring m_scheme;
  std::wstring m_origin;
};

/// The environment options: the defaults the SDK's own options object has, plus the scheme.
class EnvironmentOptions final : public ICoreWebView2EnvironmentOptions, public ICoreWebView2EnvironmentOptions4 {
 public:
  explicit EnvironmentOptions(com::Ref<ICoreWebView2CustomSchemeRegistration> scheme) : m_scheme(std::move(scheme)) {}
  virtual ~EnvironmentOptions() = default;
  EnvironmentOptions(const EnvironmentOptions&) = delete;
  EnvironmentOptions& operator=(const EnvironmentOptions&) = delete;

  // Because the class implements two interfaces, it cannot use com::Object, which serves one IID.
  // Each accepted IID is cast to its own base so the caller gets the matching vtable; IUnknown
  // resolves through the first base, and AddRef runs only on success.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ICoreWebView2EnvironmentOptions)) {
      *out = static_cast<ICoreWebView2EnvironmentOptions*>(this);
    } else if (IsEqualIID(iid, IID_ICoreWebView2EnvironmentOptions4)) {
      *out = static_cast<ICoreWebView2EnvironmentOptions4*>(this);
    } else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
  // The count starts at 1 for the creator's reference, and the object deletes itself on the last
  // Release.
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --m_references;
    if (left == 0) delete this;
    return left;
  }

  // L"" still yields an allocated one-character buffer, so callers always receive a string to
  // free.
  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override { return text(L"", value); }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return text(L"", value); }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    return text(kTargetRuntimeVersion, value);
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
    if (!allow) return E_POINTER;
    *allow = FALSE;  // the page signs in to its own backend, never with the Windows account
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) override { return E_NOTIMPL; }

  // Hands out the single stored registration in a one-element array that the caller frees.
  HRESULT STDMETHODCALLTYPE GetCustomSchemeRegistrations(UINT32* count,
                                                         ICoreWebView2CustomSchemeRegistration*** registrations) override {
    if (!count || !registrations) return E_POINTER;
    *registrations = static_cast<ICoreWebView2CustomSchemeRegistration**>(
        ::CoTaskMemAlloc(sizeof(ICoreWebView2CustomSchemeRegistration*)));
    if (!*registrations) return E_OUTOFMEMORY;
    // The array entry is an owning reference for the caller, while m_scheme keeps its own, so a
    // reference is added before handing it out.
    m_scheme->AddRef();
    (*registrations)[0] = m_scheme.get();
    *count = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetCustomSchemeRegistrations(UINT32, ICoreWebView2CustomSchemeRegistration**) override {
    return E_NOTIMPL;
  }

 private:
  static HRESULT text(const wchar_t* value, LPWSTR* out) {
    if (!out) return E_POINTER;
    *out = com::task_string(value);
    return *out ? S_OK : E_OUTOFMEMORY;
  }

  com::Ref<ICoreWebView2CustomSchemeRegistration> m_scheme;
  std::atomic<ULONG> m_references{1};
};

#pragma GCC diagnostic pop

}  // namespace

com::Ref<ICoreWebView2EnvironmentOptions> environment_options(const std::wstring& scheme, const std::wstring& origin) {
  // adopt is used because both constructors start the count at 1; the static_cast picks the
  // ICoreWebView2EnvironmentOptions base of the two.
  auto registration = com::Ref<ICoreWebView2CustomSchemeRegistration>::adopt(new SchemeRegistration(scheme, origin));
  return com::Ref<ICoreWebView2EnvironmentOptions>::adopt(
      static_cast<ICoreWebView2EnvironmentOptions*>(new EnvironmentOptions(std::move(registration))));
}

}  // namespace vk
