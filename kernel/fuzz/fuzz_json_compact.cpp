// Fuzz target for the compact text builder: on every input, compact_strict
// gives what parse_strict followed by write_compact gives, the same text or
// the same refusal at the same position.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "types/json.hpp"

namespace {

[[noreturn]] void broken(const char* what, std::string_view detail) {
  std::fprintf(stderr, "fuzz_json_compact: %s: %.*s\n", what, static_cast<int>(detail.size()), detail.data());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using kernel::JsonValue;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto tree = JsonValue::parse_strict(text);
  auto compact = JsonValue::compact_strict(text);
  if (tree.index() != compact.index()) broken("one road refused, the other accepted", text);
  if (tree.index() == 1) {
    if (std::get<1>(tree).to_string() != std::get<1>(compact).to_string()) {
      broken("refusals differ", std::get<1>(tree).to_string() + " / " + std::get<1>(compact).to_string());
    }
    return 0;
  }
  if (std::get<0>(tree).write_compact() != std::get<0>(compact)) broken("texts differ", text);
  return 0;
}
