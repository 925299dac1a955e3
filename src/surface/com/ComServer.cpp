/*
 * Holds the state the in-process COM server shares: its module handle, the parsed GUIDs, the type
 * library and the counts that tell whether the server is in use. The module handle has to be set
 * first, because the type library is loaded from the path it yields. LoadTypeInfos has to succeed
 * before the type info getters are called, as they read the loaded set without a check. Errors
 * pass from the thread's error record into COM error information just before a failure code is
 * returned.
 */
#include "surface/com/ComServer.h"

#include <atomic>
#include <mutex>
#include <stdexcept>

#include "surface/Boundary.h"
#include "surface/TypeLibrary.h"

namespace eolvestra::com {
namespace {

// Null until SetModule runs; GetModuleFileNameW takes null to mean the process's executable, so
// ModulePath would then name the host instead of this module.
HMODULE module = nullptr;
std::atomic<long> serverObjects{0};
std::atomic<long> serverLocks{0};

std::size_t Index(ObjectKind kind) {
  return kind == ObjectKind::Func ? 0 : 1;
}

struct Guids {
  GUID iid[2];
  GUID clsid[2];
};

// Parsed once, on first use. If a GUID does not parse, the exception leaves the static
// uninitialised and the next call tries again.
const Guids& AllGuids() {
  static const Guids guids = [] {
    Guids g{};
    for (const ObjectKind kind : {ObjectKind::Func, ObjectKind::Pack}) {
      const EOLV_INTERFACE_INFO& description = InterfaceInfo(kind);
      g.iid[Index(kind)] = GuidOf(description.iid);
      g.clsid[Index(kind)] = GuidOf(description.clsid);
    }
    return g;
  }();
  return guids;
}

// The vtable side of a dual interface: a dual's TKIND_DISPATCH info refers to it at -1.
HRESULT VtableSide(ITypeInfo* dispatch, ComPtr<ITypeInfo>& vtable) {
  HREFTYPE ref = 0;
  HRESULT hr = dispatch->GetRefTypeOfImplType(static_cast<UINT>(-1), &ref);
  if (SUCCEEDED(hr)) {
    hr = dispatch->GetRefTypeInfo(ref, &vtable);
  }
  return hr;
}

HRESULT Load(TypeInfos& infos) {
  std::wstring path;
  try {
    path = ModulePath();
  } catch (...) {
    return HRESULT_FROM_WIN32(GetLastError());
  }
  // REGKIND_NONE loads the library without registering it. From here the first failure skips the
  // remaining steps and is the result returned.
  HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, &infos.library);
  for (const ObjectKind kind : {ObjectKind::Func, ObjectKind::Pack}) {
    const std::size_t i = Index(kind);
    if (SUCCEEDED(hr)) {
      hr = infos.library->GetTypeInfoOfGuid(InterfaceId(kind), &infos.dispatch[i]);
    }
    if (SUCCEEDED(hr)) {
      hr = VtableSide(infos.dispatch[i].Get(), infos.vtable[i]);
    }
  }
  if (SUCCEEDED(hr)) {
    hr = infos.library->GetTypeInfoOfGuid(__uuidof(IeOlvestraDiagnostics),
                                          &infos.diagnosticsDispatch);
  }
  if (SUCCEEDED(hr)) {
    hr = VtableSide(infos.diagnosticsDispatch.Get(), infos.diagnosticsVtable);
  }
  return hr;
}

// Kept for the life of the process: releasing COM objects while the module unloads, under
// the loader lock, is not safe.
TypeInfos* loaded = nullptr;

}  // namespace

HMODULE Module() noexcept {
  return module;
}

void SetModule(HMODULE handle) noexcept {
  module = handle;
}

std::wstring ModulePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) {
      throw std::runtime_error("The module's path cannot be found");
    }
    // A truncated path returns the full buffer size, so only a smaller n proves that it fitted;
    // otherwise the buffer doubles, from 260 to 520 characters and so on.
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

GUID GuidOf(std::string_view braced) {
  const std::wstring text(braced.begin(), braced.end());
  GUID guid{};
  if (FAILED(CLSIDFromString(text.c_str(), &guid))) {
    throw std::logic_error("A GUID of the interface description does not parse");
  }
  return guid;
}

REFIID InterfaceId(ObjectKind kind) {
  return AllGuids().iid[Index(kind)];
}

REFCLSID ClassId(ObjectKind kind) {
  return AllGuids().clsid[Index(kind)];
}

HRESULT LoadTypeInfos(const TypeInfos** infos) noexcept {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  if (loaded == nullptr) {
    auto fresh = new (std::nothrow) TypeInfos;
    if (fresh == nullptr) {
      return E_OUTOFMEMORY;
    }
    // Published in `loaded` only when complete: after a failure the partial set is deleted, its
    // ComPtrs release what they hold, and a later call starts afresh.
    const HRESULT hr = Load(*fresh);
    if (FAILED(hr)) {
      delete fresh;
      return hr;
    }
    loaded = fresh;
  }
  *infos = loaded;
  return S_OK;
}

ITypeInfo* VtableInfo(ObjectKind kind) noexcept {
  return loaded->vtable[Index(kind)].Get();
}

ITypeInfo* DispatchInfo(ObjectKind kind) noexcept {
  return loaded->dispatch[Index(kind)].Get();
}

ITypeInfo* DiagnosticsVtableInfo() noexcept {
  return loaded->diagnosticsVtable.Get();
}

ITypeInfo* DiagnosticsDispatchInfo() noexcept {
  return loaded->diagnosticsDispatch.Get();
}

void ServerObjectCreated() noexcept {
  ++serverObjects;
}

void ServerObjectDestroyed() noexcept {
  --serverObjects;
}

// An unlock without its lock is ignored: a count below zero would hide the next lock.
void LockServer(bool lock) noexcept {
  if (lock) {
    ++serverLocks;
    return;
  }
  long locks = serverLocks.load();
  // A failed exchange reloads `locks`, so the test for zero is repeated on the current count. With
  // one lock and two racing unlocks, one takes 1 to 0 and the other then sees 0 and stops.
  while (locks > 0 && !serverLocks.compare_exchange_weak(locks, locks - 1)) {
  }
}

bool ServerInUse() noexcept {
  return serverObjects.load() != 0 || serverLocks.load() != 0;
}

HRESULT InstallErrorRecord(HRESULT code) noexcept {
  std::optional<ErrorRecord> record;
  try {
    record = TakeErrorRecord();
  } catch (...) {
  }
  ComPtr<ICreateErrorInfo> create;
  ComPtr<IErrorInfo> info;
  if (!record || FAILED(CreateErrorInfo(&create)) || FAILED(create.As(&info))) {
    // Clears the thread's error information, so that the host does not pair this code with the
    // text of an earlier failure.
    SetErrorInfo(0, nullptr);
    return code;
  }
  // Stays GUID_NULL when the record names no interface.
  GUID iid = GUID_NULL;
  if (!record->iid.empty()) {
    CLSIDFromString(reinterpret_cast<LPCOLESTR>(record->iid.c_str()), &iid);
  }
  create->SetGUID(iid);
  create->SetSource(const_cast<LPOLESTR>(reinterpret_cast<LPCOLESTR>(record->source.c_str())));
  create->SetDescription(
      const_cast<LPOLESTR>(reinterpret_cast<LPCOLESTR>(record->description.c_str())));
  create->SetHelpFile(nullptr);
  create->SetHelpContext(0);
  SetErrorInfo(0, info.Get());
  return code;
}

HRESULT Fail(HRESULT code, ObjectKind kind, std::string_view utf8Message) noexcept {
  // The record must be set first, since InstallErrorRecord takes its text from there.
  eolvestra::Fail(code, &kind, utf8Message);
  return InstallErrorRecord(code);
}

}  // namespace eolvestra::com
