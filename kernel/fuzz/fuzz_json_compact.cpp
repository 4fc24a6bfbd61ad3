// Fuzz target for the compact text builder: on every input, compact_strict
// gives what parse_strict followed by write_compact gives, the same text or
// the same refusal at the same position.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "json/json.hpp"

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
  if (tree.ok() != compact.ok()) broken("one road refused, the other accepted", text);
  if (!tree) {
    const kernel::JsonError& a = tree.failure();
    const kernel::JsonError& b = compact.failure();
    if (a.code != b.code || a.offset != b.offset || a.to_string() != b.to_string()) {
      broken("refusals differ", a.to_string() + " / " + b.to_string());
    }
    return 0;
  }
  if (tree.value().write_compact() != compact.value()) broken("texts differ", text);
  return 0;
}
