#pragma once
// For the context suites: the copying render, and message comparison (role,
// content, count and the tool calls' ids and names; their JSON arguments are
// never touched by the context).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "context/context_manager.hpp"
#include "records/message.hpp"

// The render's selection as plain copies of the zone messages (sharing their
// texts, parts and calls): what render_snapshot must hold, message for
// message, without taking any block.
std::vector<kernel::Message> copying_render(const kernel::ContextManager& ctx, uint32_t budget);

inline ::testing::AssertionResult same_message(const kernel::Message& a, const kernel::Message& b) {
  if (a.role != b.role) return ::testing::AssertionFailure() << "roles differ";
  if (!(a.content == b.content)) return ::testing::AssertionFailure() << "contents differ";
  if (a.token_count != b.token_count) return ::testing::AssertionFailure() << "token counts differ";
  // Equal sizes are required before the loop, which indexes both lists with the same i.
  if (a.tool_calls.size() != b.tool_calls.size()) return ::testing::AssertionFailure() << "tool call counts differ";
  for (std::size_t i = 0; i < a.tool_calls.size(); ++i) {
    if (a.tool_calls[i].id != b.tool_calls[i].id || a.tool_calls[i].name != b.tool_calls[i].name)
      return ::testing::AssertionFailure() << "tool call " << i << " differs";
  }
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult same_messages(const std::vector<kernel::Message>& a,
                                                const std::vector<kernel::Message>& b) {
  // Lists of different length fail here, before an element is read, even if the shorter one
  // matches the start of the longer.
  if (a.size() != b.size()) return ::testing::AssertionFailure() << "sizes " << a.size() << " and " << b.size();
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto r = same_message(a[i], b[i]);
    // The index is added to the inner reason, giving for example "roles differ at 2".
    if (!r) return r << " at " << i;
  }
  return ::testing::AssertionSuccess();
}
