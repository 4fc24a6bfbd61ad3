/*
 * Maps a pressure to one of five levels and a level to its text name.
 */
#include "context/compression/compression_level.hpp"

namespace kernel {

CompressionLevel CompressionLevel::for_pressure(double pressure) noexcept {
  // Tested from the highest bound down, so the first match wins: 0.92 fails 0.95, passes 0.9 and
  // gives ContextCollapse. Exactly 0.7, or a NaN, gives None.
  if (pressure > 0.95) return AutoCompact;
  if (pressure > 0.9) return ContextCollapse;
  if (pressure > 0.8) return MicroCompact;
  if (pressure > 0.7) return SnipCompact;
  return None;
}

std::string_view CompressionLevel::name() const noexcept {
  switch (value_) {
    case None:
      return "none";
    case SnipCompact:
      return "snip_compact";
    case MicroCompact:
      return "micro_compact";
    case ContextCollapse:
      return "context_collapse";
    case AutoCompact:
      return "auto_compact";
  }
  return "none";
}

}  // namespace kernel
