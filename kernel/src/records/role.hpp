#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace kernel {

enum class Role : uint8_t { System = 0, User = 1, Assistant = 2, Tool = 3 };

// Exact byte match with the four lower-case names; anything else is refused.
std::optional<Role> parse_role(std::string_view text) noexcept;
std::string_view role_name(Role role) noexcept;

}  // namespace kernel
