#pragma once
// The little COM this window needs, without WRL (mingw-w64 has only part of it, and the
// WebView2 interfaces carry no __uuidof): an owning pointer and handlers made from lambdas.
#include <windows.h>
#include <unknwn.h>

#include <atomic>
#include <string>
#include <utility>

namespace vk::com {

/// Owns one reference of a COM object.
template <typename T>
class Ref {
 public:
  Ref() = default;
  Ref(const Ref& other) : m_ptr(other.m_ptr) {
    if (m_ptr) m_ptr->AddRef();
  }
  Ref(Ref&& other) noexcept : m_ptr(std::exchange(other.m_ptr, nullptr)) {}
  Ref& operator=(Ref other) noexcept {
    std::swap(m_ptr, other.m_ptr);
    return *this;
  }
  ~Ref() { reset(); }

  /// Takes over a reference the caller already holds (a factory's or an out-parameter's).
  static Ref adopt(T* ptr) {
    Ref ref;
    ref.m_ptr = ptr;
    return ref;
  }
  /// Adds a reference of its own.
  static Ref share(T* ptr) {
    if (ptr) ptr->AddRef();
    return adopt(ptr);
  }

  T* get() const { return m_ptr; }
  T* operator->() const { return m_ptr; }
  explicit operator bool() const { return m_ptr != nullptr; }
  /// For out-parameters: drops what is held and hands the slot over.
  T** put() {
    reset();
    return &m_ptr;
  }
  void reset() {
    if (m_ptr) std::exchange(m_ptr, nullptr)->Release();
  }

  /// The object's other interface, or empty.
  template <typename U>
  Ref<U> query(const IID& iid) const {
    Ref<U> other;
    if (m_ptr) m_ptr->QueryInterface(iid, reinterpret_cast<void**>(other.put()));
    return other;
  }

 private:
  T* m_ptr = nullptr;
};

// COM objects are destroyed by their own Release, never through an interface pointer, so the
// interfaces' missing virtual destructors do not matter here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

/// Reference counting and QueryInterface for one interface.
template <typename Interface>
class Object : public Interface {
 public:
  explicit Object(const IID& iid) : m_iid(iid) {}
  virtual ~Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, m_iid)) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --m_references;
    if (left == 0) delete this;
    return left;
  }

 private:
  const IID& m_iid;
  std::atomic<ULONG> m_references{1};
};

template <typename Interface, typename Function, typename Invoke = decltype(&Interface::Invoke)>
class Handler;

/// A completion or event handler (an interface with one Invoke) that calls a lambda.
template <typename Interface, typename Function, typename Class, typename... Args>
class Handler<Interface, Function, HRESULT (STDMETHODCALLTYPE Class::*)(Args...)> final : public Object<Interface> {
 public:
  Handler(const IID& iid, Function function) : Object<Interface>(iid), m_function(std::move(function)) {}
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return m_function(args...); }

 private:
  Function m_function;
};

#pragma GCC diagnostic pop

/// A new handler object of `Interface` (with its IID) calling `function`; the caller owns it.
template <typename Interface, typename Function>
Ref<Interface> handler(const IID& iid, Function function) {
  return Ref<Interface>::adopt(new Handler<Interface, Function>(iid, std::move(function)));
}

/// A copy of a wide string in COM's allocator, for [out] string parameters.
LPWSTR task_string(const wchar_t* text);

/// Takes a COM-allocated string (an [out] LPWSTR) and frees it.
std::wstring take_string(LPWSTR text);

}  // namespace vk::com
