#pragma once
// Message comparison for the context suites: role, content, count and the
// tool calls' ids and names (their JSON arguments are never touched by the context).
#include <gtest/gtest.h>

#include <vector>

#include "records/message.hpp"

inline ::testing::AssertionResult same_message(const kernel::Message& a, const kernel::Message& b) {
  if (a.role != b.role) return ::testing::AssertionFailure() << "roles differ";
  if (!(a.content == b.content)) return ::testing::AssertionFailure() << "contents differ";
  if (a.token_count != b.token_count) return ::testing::AssertionFailure() << "token counts differ";
  if (a.tool_calls.size() != b.tool_calls.size()) return ::testing::AssertionFailure() << "tool call counts differ";
  for (std::size_t i = 0; i < a.tool_calls.size(); ++i) {
    if (a.tool_calls[i].id != b.tool_calls[i].id || a.tool_calls[i].name != b.tool_calls[i].name)
      return ::testing::AssertionFailure() << "tool call " << i << " differs";
  }
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult same_messages(const std::vector<kernel::Message>& a,
                                                const std::vector<kernel::Message>& b) {
  if (a.size() != b.size()) return ::testing::AssertionFailure() << "sizes " << a.size() << " and " << b.size();
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto r = same_message(a[i], b[i]);
    if (!r) return r << " at " << i;
  }
  return ::testing::AssertionSuccess();
}
