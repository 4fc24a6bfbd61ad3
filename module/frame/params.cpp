#include "frame/params.hpp"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "text/debug_form.hpp"

namespace frame {

std::string none_text() { return "None"; }
std::string bool_text(bool v) { return v ? "True" : "False"; }
std::string float_text(double v) {
  std::string text = kernel::float_display(v);  // Python writes 0.0, not 0
  if (text.find_first_not_of("-0123456789") == std::string::npos) text += ".0";
  return text;
}
std::string int_text(long long v) { return std::to_string(v); }
std::string str_text(std::string_view v) {
  std::string text = "\"";
  text += v;
  text += '"';
  return text;
}

// Declarations run while the module's classes are registered, before any
// call: a list that breaks the frame's limits is a fault of the class file.
void ParamList::add(const char* name, std::string shown_default) {
  if (n >= kMaxParams) std::abort();
  if (shown_default.empty() && n > 0 && !shown[n - 1].empty()) std::abort();  // required after optional
  names[n] = name;
  shown[n] = std::move(shown_default);
  ++n;
}

ArgSpec ParamList::arg_spec(const char* cls, const char* fn) const {
  ArgSpec s;
  s.cls = cls;
  s.fn = fn;
  s.n = n;
  for (std::size_t i = 0; i < n; ++i) {
    s.names[i] = names[i];
    s.name_len[i] = std::strlen(names[i]);
    if (shown[i].empty()) s.required = i + 1;
  }
  return s;
}

std::string ParamList::text_signature(bool with_self) const {
  std::string sig = with_self ? "($self" : "(";
  for (std::size_t i = 0; i < n; ++i) {
    if (with_self || i > 0) sig += ", ";
    sig += names[i];
    if (!shown[i].empty()) sig += "=" + shown[i];
  }
  sig += ")";
  return sig;
}

}  // namespace frame
