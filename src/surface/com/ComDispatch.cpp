// IDispatch::Invoke for script hosts. ITypeInfo::Invoke alone refuses what VBScript passes
// for an [out] BSTR* or long* (every variable comes as VT_BYREF|VT_VARIANT: Type mismatch)
// and what JScript cannot pass at all (trailing [out] arguments). The front end rewrites
// the arguments into one positional list the type library accepts and copies the results
// back; whatever it cannot map goes to ITypeInfo::Invoke unchanged, which answers with the
// standard code.
#include <memory>
#include <vector>

#include "surface/com/ComObject.h"

namespace eolvestra::com {
namespace {

class FuncDesc {
 public:
  FuncDesc(ITypeInfo* info, DISPID id, WORD flags) : info_(info) {
    TYPEATTR* attr = nullptr;
    if (FAILED(info->GetTypeAttr(&attr))) {
      return;
    }
    for (UINT i = 0; i < attr->cFuncs && desc_ == nullptr; ++i) {
      FUNCDESC* candidate = nullptr;
      if (FAILED(info->GetFuncDesc(i, &candidate))) {
        continue;
      }
      if (candidate->memid == id && (candidate->invkind & flags) != 0) {
        desc_ = candidate;
      } else {
        info->ReleaseFuncDesc(candidate);
      }
    }
    info->ReleaseTypeAttr(attr);
  }
  ~FuncDesc() {
    if (desc_ != nullptr) {
      info_->ReleaseFuncDesc(desc_);
    }
  }
  FuncDesc(const FuncDesc&) = delete;
  FuncDesc& operator=(const FuncDesc&) = delete;
  const FUNCDESC* get() const { return desc_; }

 private:
  ITypeInfo* info_;
  FUNCDESC* desc_ = nullptr;
};

// A typed temporary standing in for one [out] argument. On success its value replaces what
// the caller's variable held, which is freed then; on failure the variable keeps it.
struct Holder {
  VARIANT value;
  VARIANT* copyBack;  // the caller's VT_BYREF|VT_VARIANT target, or null
  BSTR* textBack;     // the caller's VT_BYREF|VT_BSTR target, or null
};

class ArgumentPlan {
 public:
  // False when the call cannot be mapped; the caller's arguments then go as they are.
  bool Build(const FUNCDESC& func, const DISPPARAMS& params);
  DISPPARAMS* Params() { return &params_; }
  // The caller's index of the argument at `index` of the rewritten list, if it has one.
  bool CallerIndex(UINT index, UINT& callerIndex) const;
  void Finish(bool succeeded);
  ~ArgumentPlan() { Finish(false); }

 private:
  void Supply(VARIANTARG& arg, VARTYPE type, VARIANT* copyBack, BSTR* textBack = nullptr);

  std::vector<VARIANTARG> args_;  // reverse order, as DISPPARAMS holds them
  std::vector<int> source_;       // per parameter: the caller's index, or -1
  std::unique_ptr<Holder[]> holders_;
  std::size_t holderCount_ = 0;
  DISPPARAMS params_{};
};

bool IsOutOnly(const ELEMDESC& param) {
  const USHORT flags = param.paramdesc.wParamFlags;
  return (flags & PARAMFLAG_FOUT) != 0 && (flags & PARAMFLAG_FIN) == 0;
}

// The type an [out] parameter points to, or VT_EMPTY when it is not one the front end maps.
VARTYPE OutTarget(const ELEMDESC& param) {
  const TYPEDESC& type = param.tdesc;
  if (type.vt != VT_PTR || type.lptdesc == nullptr) {
    return VT_EMPTY;
  }
  const VARTYPE target = type.lptdesc->vt;
  return target == VT_BSTR || target == VT_I4 || target == VT_BOOL ? target : VARTYPE{VT_EMPTY};
}

bool ArgumentPlan::Build(const FUNCDESC& func, const DISPPARAMS& params) {
  UINT count = static_cast<UINT>(func.cParams);
  if (count > 0 &&
      (func.lprgelemdescParam[count - 1].paramdesc.wParamFlags & PARAMFLAG_FRETVAL) != 0) {
    --count;  // the retval comes back as the call's result
  }
  const UINT named = params.cNamedArgs;
  if (params.cArgs < named || params.cArgs > count || (params.cArgs > 0 && !params.rgvarg) ||
      (named > 0 && !params.rgdispidNamedArgs)) {
    return false;
  }
  const UINT positional = params.cArgs - named;
  source_.assign(count, -1);
  for (UINT p = 0; p < positional; ++p) {
    source_[p] = static_cast<int>(params.cArgs - 1 - p);
  }
  for (UINT k = 0; k < named; ++k) {
    const DISPID p = params.rgdispidNamedArgs[k];
    if (p < 0 || static_cast<UINT>(p) >= count || source_[p] != -1) {
      return false;
    }
    source_[p] = static_cast<int>(k);
  }
  args_.resize(count);
  holders_ = std::make_unique<Holder[]>(count);
  for (UINT p = 0; p < count; ++p) {
    const ELEMDESC& param = func.lprgelemdescParam[p];
    VARIANTARG& arg = args_[count - 1 - p];
    VARIANTARG* given = source_[p] >= 0 ? &params.rgvarg[source_[p]] : nullptr;
    const VARTYPE target = IsOutOnly(param) ? OutTarget(param) : VARTYPE{VT_EMPTY};
    if (target != VT_EMPTY) {
      if (given != nullptr && given->vt == (VT_BYREF | VT_VARIANT) && given->pvarVal != nullptr) {
        Supply(arg, target, given->pvarVal);
      } else if (given != nullptr && given->vt == (VT_BYREF | VT_BSTR) && target == VT_BSTR &&
                 given->pbstrVal != nullptr) {
        Supply(arg, target, nullptr, given->pbstrVal);  // a String variable reused by VB
      } else if (given != nullptr && (given->vt & VT_BYREF) != 0) {
        arg = *given;  // already typed by reference: ITypeInfo::Invoke checks it
      } else {
        Supply(arg, target, nullptr);  // omitted, or a value where a variable belongs
      }
    } else if (given == nullptr) {
      return false;  // a missing [in] argument: let the type library say so
    } else if (given->vt == (VT_BYREF | VT_VARIANT) && given->pvarVal != nullptr &&
               (given->pvarVal->vt & VT_BYREF) == 0) {
      arg = *given->pvarVal;  // an [in] argument passed as a variable
    } else {
      arg = *given;
    }
  }
  params_ = {args_.data(), nullptr, count, 0};
  return true;
}

void ArgumentPlan::Supply(VARIANTARG& arg, VARTYPE type, VARIANT* copyBack, BSTR* textBack) {
  Holder& holder = holders_[holderCount_++];
  VariantInit(&holder.value);
  V_VT(&holder.value) = type;
  holder.copyBack = copyBack;
  holder.textBack = textBack;
  VariantInit(&arg);
  V_VT(&arg) = VT_BYREF | type;
  V_BYREF(&arg) = &V_I4(&holder.value);  // the union's members share one address
}

bool ArgumentPlan::CallerIndex(UINT index, UINT& callerIndex) const {
  if (index >= source_.size()) {
    return false;
  }
  const int from = source_[source_.size() - 1 - index];
  if (from < 0) {
    return false;
  }
  callerIndex = static_cast<UINT>(from);
  return true;
}

void ArgumentPlan::Finish(bool succeeded) {
  for (std::size_t i = 0; i < holderCount_; ++i) {
    Holder& holder = holders_[i];
    if (succeeded && holder.copyBack != nullptr) {
      VariantClear(holder.copyBack);
      *holder.copyBack = holder.value;  // ownership moves to the caller's variable
    } else if (succeeded && holder.textBack != nullptr) {
      SysFreeString(*holder.textBack);
      *holder.textBack = V_BSTR(&holder.value);
    } else {
      VariantClear(&holder.value);
    }
  }
  holderCount_ = 0;
}

}  // namespace

HRESULT Invoke(ITypeInfo* info, void* instance, DISPID id, WORD flags, DISPPARAMS* params,
               VARIANT* result, EXCEPINFO* exception, UINT* argError) noexcept {
  try {
    const FuncDesc func(info, id, flags);
    ArgumentPlan plan;
    // More arguments than parameters is refused here: the type library would drop the rest.
    if (params != nullptr && func.get() != nullptr &&
        params->cArgs > static_cast<UINT>(func.get()->cParams)) {
      return DISP_E_BADPARAMCOUNT;
    }
    if (params == nullptr || func.get() == nullptr || !plan.Build(*func.get(), *params)) {
      return info->Invoke(instance, id, flags, params, result, exception, argError);
    }
    UINT index = 0;
    const HRESULT hr = info->Invoke(instance, id, flags, plan.Params(), result, exception, &index);
    plan.Finish(SUCCEEDED(hr));
    UINT callerIndex = 0;
    if (argError != nullptr && (hr == DISP_E_TYPEMISMATCH || hr == DISP_E_PARAMNOTFOUND) &&
        plan.CallerIndex(index, callerIndex)) {
      *argError = callerIndex;
    }
    return hr;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace eolvestra::com
