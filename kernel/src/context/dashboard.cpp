/*
 * Prints the run status as a labelled text block and measures how much of it is free text. text()
 * serves the render, which charges a quarter of its bytes against the budget. text_field_bytes()
 * serves the token total and leaves out labels, numbers and separators, so the two lengths differ.
 */
#include "context/dashboard.hpp"

#include <charconv>
#include <cstdio>

namespace kernel {

namespace {

void append_decimal(std::string& out, uint64_t n) {
  char buf[24];
  int len = std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(n));
  out.append(buf, static_cast<std::size_t>(len));
}

}  // namespace

std::string Dashboard::text() const {
  std::string out;
  out.reserve(160 + goal_progress.size() + scratchpad.size());
  out += "[DASHBOARD]\nrho=";
  char buf[400];  // room for the widest fixed-point double
  // Gives three digits after the point in any locale: 0.0 prints as 0.000. to_chars writes no
  // terminator, so the end comes from res.ptr.
  auto res = std::to_chars(buf, buf + sizeof buf, rho, std::chars_format::fixed, 3);
  out.append(buf, res.ptr);
  out += " budget=";
  append_decimal(out, budget);
  out += " errors=";
  append_decimal(out, errors);
  out += " depth=";
  append_decimal(out, depth);
  out += " interrupt=";
  out += interrupt ? "true" : "false";
  out += "\ngoal_progress: ";
  out += goal_progress;
  out += "\nplan:\n";
  if (plan.empty()) {
    out += "(none)";
  } else {
    for (std::size_t i = 0; i < plan.size(); ++i) {
      if (i) out += '\n';
      out += "  ";
      append_decimal(out, i + 1);
      out += ". ";
      out += plan[i];
    }
  }
  out += "\nactive_questions: ";
  if (active_questions.empty()) {
    out += "(none)";
  } else {
    for (std::size_t i = 0; i < active_questions.size(); ++i) {
      if (i) out += ", ";
      out += active_questions[i];
    }
  }
  out += "\nscratchpad: ";
  out += scratchpad;
  return out;
}

uint64_t Dashboard::text_field_bytes() const noexcept {
  uint64_t d = uint64_t{goal_progress.size()} + uint64_t{scratchpad.size()};
  // Items count without their numbers or separators: a plan of "ab" and "cde" adds 5.
  for (const auto& item : plan) d += item.size();
  for (const auto& item : active_questions) d += item.size();
  return d;
}

}  // namespace kernel
