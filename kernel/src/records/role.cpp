/*
 * Translates between Role values and their four lower-case names.
 */
#include "records/role.hpp"

namespace kernel {

std::optional<Role> parse_role(std::string_view text) noexcept {
  if (text == "system") return Role::System;
  if (text == "user") return Role::User;
  if (text == "assistant") return Role::Assistant;
  if (text == "tool") return Role::Tool;
  return std::nullopt;
}

std::string_view role_name(Role role) noexcept {
  switch (role) {
    case Role::System:
      return "system";
    case Role::User:
      return "user";
    case Role::Assistant:
      return "assistant";
    case Role::Tool:
      return "tool";
  }
  // Reached only by a value outside the enum, such as static_cast<Role>(9), which is then named
  // "system" instead of running off the end.
  return "system";
}

}  // namespace kernel
