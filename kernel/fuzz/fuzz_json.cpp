// Fuzz target for the JSON reader and writer. Properties checked on every
// input: the lenient reader never throws and agrees with the strict one; an
// accepted text, written compactly, reads back as an equal value, and writing
// that value again gives the same text; a refusal names a position inside the
// text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "json/json.hpp"

namespace {

[[noreturn]] void broken(const char* what, std::string_view detail) {
  std::fprintf(stderr, "fuzz_json: %s: %.*s\n", what, static_cast<int>(detail.size()), detail.data());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using kernel::JsonValue;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const JsonValue lenient = JsonValue::parse_lenient(text);
  auto strict = JsonValue::parse_strict(text);

  if (!strict) {
    const kernel::JsonError& e = strict.failure();
    if (e.message.empty()) broken("refusal without a message", text);
    if (e.line == 0 || e.line > size + 1 || e.column > size) broken("refusal outside the text", e.to_string());
    if (!lenient.is_null()) broken("lenient reading kept a refused text", text);
    return 0;
  }

  const JsonValue& value = strict.value();
  if (!(lenient == value)) broken("lenient and strict readings differ", text);

  const std::string written = value.write_compact();
  auto reread = JsonValue::parse_strict(written);
  if (!reread) broken("written text refused", reread.failure().to_string() + " in " + written);
  if (!(reread.value() == value)) broken("written text reads back a different value", written);
  const std::string rewritten = reread.value().write_compact();
  if (rewritten != written) broken("second writing differs", rewritten);
  return 0;
}
