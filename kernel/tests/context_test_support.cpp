/*
 * Runs the render selection into a plain vector, so tests can compare its messages one by one.
 */
#include "context_test_support.hpp"

#include <utility>

#include "context/render_selection.hpp"

namespace {

// An output without add_block: every selected message is copied.
struct Copies {
  std::vector<kernel::Message> messages;
  void add(const kernel::Message& m) { messages.push_back(m); }
  void add(kernel::Message&& m) { messages.push_back(std::move(m)); }
};

}  // namespace

std::vector<kernel::Message> copying_render(const kernel::ContextManager& ctx, uint32_t budget) {
  Copies out;
  kernel::render_selection::select(ctx, budget, out);
  // A member of a local isn't moved implicitly; without std::move the whole vector would be
  // copied.
  return std::move(out.messages);
}
