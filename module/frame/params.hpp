#pragma once
// Parameter declarations. Each parameter of a constructor or static method is
// declared once, by name and, where it has one, its default; the argument
// description (names, required count), the defaults a call falls back on and
// the text signature all come from that one declaration.
//
//   .constructor<&make_signal>("source", "urgency", frame::opt("signal_type", "event"),
//                              frame::opt("dedupe_key", frame::none))
//   .constructor_fields(frame::arg<&V::max_tokens>("max_tokens", frame::kept),
//                       frame::arg<&V::criteria>("criteria", frame::none),
//                       frame::arg<&V::metadata>("metadata", frame::kept, "..."))
//
// A required parameter is a bare name. Defaults are shown in the signature as
// Python writes them (None, True, 0.0, "text"); a field's default is the one
// its record starts with, so it is written only there.
#include <cstddef>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "frame/args.hpp"
#include "frame/traits.hpp"

namespace frame {

// The default None: absence and None both leave the parameter "not given".
struct NoneDefault {};
inline constexpr NoneDefault none{};
// A field parameter whose absence keeps the record's own default.
struct KeptDefault {};
inline constexpr KeptDefault kept{};

// A parameter with a default value, converted to the parameter's type.
template <class D>
struct Opt {
  const char* name;
  D value;
};
template <class D>
Opt<D> opt(const char* name, D value) {
  return Opt<D>{name, value};
}

// A constructor parameter that sets one field of the record directly; what
// its default is belongs to its type, so a call pays for no test it does not need.
enum class FieldDefault { kRequired, kKept, kNoneKept };
template <auto M, FieldDefault K>
struct FieldArg {
  const char* name;
  const char* shown = nullptr;  // the default as the signature shows it, when not the value itself
};
template <auto M>
FieldArg<M, FieldDefault::kRequired> arg(const char* name) {
  return {name};
}
// Absent: the field keeps its default, shown as its value (or as `shown`).
template <auto M>
FieldArg<M, FieldDefault::kKept> arg(const char* name, KeptDefault, const char* shown = nullptr) {
  return {name, shown};
}
// Absent or None: the field keeps its default; shown as None.
template <auto M>
FieldArg<M, FieldDefault::kNoneKept> arg(const char* name, NoneDefault) {
  return {name, "None"};
}

// The defaults the signature can show as values; any other needs its text given.
template <class D>
struct showable_default : std::bool_constant<std::is_same_v<D, NoneDefault> || std::is_arithmetic_v<D> ||
                                             std::is_constructible_v<std::string_view, const D&>> {};
template <class D>
struct showable_default<std::optional<D>> : std::true_type {};  // None when empty
template <class D>
concept ShowableDefault = showable_default<D>::value;

// The texts of defaults as Python writes them: None, True, 0.0, 25, "text".
// Out of line: the class files' hot conversions share their translation units.
std::string none_text();
std::string bool_text(bool v);
std::string float_text(double v);
std::string int_text(long long v);
std::string str_text(std::string_view v);

// A default value as the text signature shows it.
template <ShowableDefault D>
std::string default_text(const D& v) {
  if constexpr (std::is_same_v<D, NoneDefault>) {
    return none_text();
  } else if constexpr (std::is_same_v<D, bool>) {
    return bool_text(v);
  } else if constexpr (std::is_floating_point_v<D>) {
    return float_text(v);
  } else if constexpr (std::is_integral_v<D>) {
    return int_text(static_cast<long long>(v));
  } else if constexpr (std::is_constructible_v<std::string_view, const D&>) {
    return str_text(std::string_view(v));
  } else {
    if (!v) return none_text();
    if constexpr (ShowableDefault<typename D::value_type>) return default_text(*v);
    std::abort();  // a value the signature cannot show: the declaration gives the text
  }
}

// The parameters as the frame keeps them: names, which are required, and
// each default's text. Required parameters come first.
struct ParamList {
  const char* names[kMaxParams] = {};
  std::string shown[kMaxParams];  // empty: required
  std::size_t n = 0;

  void add(const char* name, std::string shown_default = {});
  // The argument description of "{cls}.{fn}()".
  ArgSpec arg_spec(const char* cls, const char* fn) const;
  // "(a, b=None)", or "($self, a, b=None)" for a method.
  std::string text_signature(bool with_self) const;
};

namespace detail {

// The argument description and declared defaults of a function's parameters
// (Vals: their types, self left out), filled once when its class is declared.
template <auto Fn, class Vals>
struct FnSpec {
  static inline ArgSpec spec;
  static inline typename Optionals<Vals>::Type defaults;
};

// One declaration: a bare name (required) or opt(name, default).
template <class P>
void declare_param(ParamList& list, std::optional<P>&, const char* name) {
  list.add(name);
}
template <class P, class D>
void declare_param(ParamList& list, std::optional<P>& fallback, const Opt<D>& decl) {
  list.add(decl.name, default_text(decl.value));
  if constexpr (std::is_same_v<D, NoneDefault>) {
    static_assert(is_optional<P>::value, "a None default needs an optional parameter");
  } else {
    static_assert(!is_optional<P>::value, "an optional parameter's default is None");
    fallback = P(decl.value);
  }
}

// Fills the defaults of Fn from its declarations, one per parameter, and
// gives the list they make.
template <auto Fn, class Vals, class... D, std::size_t... I>
ParamList declare_params(std::index_sequence<I...>, const D&... decls) {
  static_assert(sizeof...(D) == std::tuple_size_v<Vals>, "one declaration per parameter");
  static_assert(sizeof...(D) <= kMaxParams);
  ParamList list;
  auto& defaults = FnSpec<Fn, Vals>::defaults;
  (declare_param(list, std::get<I>(defaults), decls), ...);
  return list;
}

}  // namespace detail

}  // namespace frame
