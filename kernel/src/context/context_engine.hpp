#pragma once
// The operations of a stand-alone context engine (one ContextManager and
// nothing else) as its Python class offers them.
#include <cstdint>
#include <string>
#include <vector>

#include "context/context_manager.hpp"
#include "types/role.hpp"
#include "types/values.hpp"

namespace kernel::context_engine {

// A text message of `role` with the count `tokens`: system messages go to the
// system zone, the others to the history.
void add_message(ContextManager& ctx, Role role, std::string content, uint32_t tokens);

// Compresses at the level the pressure calls for; answers the tokens saved,
// 0 when nothing ran or the total rose.
uint32_t compress(ContextManager& ctx);

// The context rendered within its own budget. The zone messages are not
// copied here: each becomes the value of a new Python message only when the
// result list is built, so a render copies every text once.
class RenderedMessages {
 public:
  explicit RenderedMessages(const ContextManager& ctx);
  std::size_t size() const noexcept { return refs_.size(); }
  MessageValue value_at(std::size_t i) const;
  // Warms the text of message i (if any) for a later value_at(i).
  void prefetch(std::size_t i) const noexcept {
    if (i < refs_.size() && refs_[i] && refs_[i]->is_text()) refs_[i]->text().prefetch();
  }

 private:
  const ContextManager* ctx_;
  std::vector<const Message*> refs_;  // nullptr: the dashboard message
};

// Replaces the skills map with the records' internal forms.
void set_available_skills(ContextManager& ctx, const std::vector<SkillMetadataValue>& skills);

}  // namespace kernel::context_engine
