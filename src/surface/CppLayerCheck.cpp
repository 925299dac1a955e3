// The header-only C++ layer held to Interfaces.def at compile time: each row has a wrapper of
// its name taking the row's inputs and giving its one output (or nothing).
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "eOlvestraSOAP/eOlvestraSOAP.hpp"

namespace {

template <class T>
struct In {};
template <class T>
struct Out {};
template <class... T>
struct List {};

using CppInText = In<std::string_view>;
using CppInInt32 = In<std::int32_t>;
using CppInBool = In<bool>;
using CppOutText = Out<std::string>;
using CppRetvalText = Out<std::string>;
using CppOutInt32 = Out<std::int32_t>;

using CppClassFunc = eOlvestraSOAP::Function;
using CppClassPack = eOlvestraSOAP::Pack;

// The member function type a row asks for. A second output has no form in the C++ layer,
// so it matches no specialisation and fails here.
template <class Object, class Result, class Args, class... Params>
struct Wrapper;
template <class Object, class Result, class... Args>
struct Wrapper<Object, Result, List<Args...>> {
  using type = Result (Object::*)(Args...);
};
template <class Object, class Result, class... Args, class T, class... Rest>
struct Wrapper<Object, Result, List<Args...>, In<T>, Rest...>
    : Wrapper<Object, Result, List<Args..., T>, Rest...> {};
template <class Object, class... Args, class T, class... Rest>
struct Wrapper<Object, void, List<Args...>, Out<T>, Rest...>
    : Wrapper<Object, T, List<Args...>, Rest...> {};

#define EOLV_CPP_PARAM(direction, type, name) , Cpp##direction##type
#define EOLV_METHOD(kind, dispid, name, help, ...)                                         \
  static_assert(                                                                           \
      std::is_same_v<decltype(&CppClass##kind::name),                                      \
                     Wrapper<CppClass##kind, void, List<> EOLV_PP_EACH(EOLV_CPP_PARAM,     \
                                                                        __VA_ARGS__)>::type>, \
      "eOlvestraSOAP.hpp: the wrapper of " #kind "::" #name " differs from its row");
#include "surface/Interfaces.def"

}  // namespace
