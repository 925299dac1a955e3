#pragma once
// The in-process COM server around the function and pack objects: module state, the type
// library, the count of live server objects and the thread's error information.
#include <windows.h>  // first: the other Windows headers build on it

#include <oleauto.h>
#include <wrl/client.h>

#include <string>
#include <string_view>

#include "eOlvestraSOAP_idl.h"
#include "platform/base/AutoObject.h"
#include "platform/os/FloatingPoint.h"

namespace eolvestra::com {

using Microsoft::WRL::ComPtr;

HMODULE Module() noexcept;
void SetModule(HMODULE module) noexcept;
// The module's full path; throws on failure.
std::wstring ModulePath();

// A GUID of the interface description, which writes them in braces.
GUID GuidOf(std::string_view braced);
REFIID InterfaceId(ObjectKind kind);
REFCLSID ClassId(ObjectKind kind);

// The type library embedded in this module, loaded once, on first use.
struct TypeInfos {
  ComPtr<ITypeLib> library;
  ComPtr<ITypeInfo> vtable[2];          // TKIND_INTERFACE: what ITypeInfo::Invoke calls through
  ComPtr<ITypeInfo> dispatch[2];        // TKIND_DISPATCH: what GetTypeInfo hands to hosts
  ComPtr<ITypeInfo> diagnosticsVtable;  // the same for the diagnostics object
  ComPtr<ITypeInfo> diagnosticsDispatch;
};
// S_OK with the infos, or the failure of loading them.
HRESULT LoadTypeInfos(const TypeInfos** infos) noexcept;
ITypeInfo* VtableInfo(ObjectKind kind) noexcept;    // after a successful LoadTypeInfos
ITypeInfo* DispatchInfo(ObjectKind kind) noexcept;  // likewise
ITypeInfo* DiagnosticsVtableInfo() noexcept;        // likewise
ITypeInfo* DiagnosticsDispatchInfo() noexcept;      // likewise

// Objects made by the class factories, and server locks: what DllCanUnloadNow looks at.
void ServerObjectCreated() noexcept;
void ServerObjectDestroyed() noexcept;
void LockServer(bool lock) noexcept;
bool ServerInUse() noexcept;

// Installs the thread's error record (left by the boundary's Fail) as the COM error
// information and returns `code`.
HRESULT InstallErrorRecord(HRESULT code) noexcept;
// Sets the record for the object's interface and installs it.
HRESULT Fail(HRESULT code, ObjectKind kind, std::string_view utf8Message) noexcept;

// Settings of the deployment (registry and environment), applied once before the library's
// first use; a setting function called later overrides them.
void ApplyDeploymentSettings() noexcept;

}  // namespace eolvestra::com
