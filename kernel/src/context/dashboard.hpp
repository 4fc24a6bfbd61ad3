#pragma once
// The run-status block printed into every rendered context. Nothing writes its
// fields after construction, so its text never changes.
#include <cstdint>
#include <string>
#include <vector>

namespace kernel {

struct Dashboard {
  std::string goal_progress;
  std::vector<std::string> plan;
  std::vector<std::string> active_questions;
  std::string scratchpad;
  double rho = 0.0;
  uint32_t budget = 0;
  uint32_t errors = 0;
  uint32_t depth = 0;
  bool interrupt = false;

  // "[DASHBOARD]\nrho=... budget=... ..." with all nine fields.
  std::string text() const;
  // Byte length of the four text fields (plan and question items included).
  uint64_t text_field_bytes() const noexcept;
};

}  // namespace kernel
