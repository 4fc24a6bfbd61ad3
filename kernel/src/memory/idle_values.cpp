/*
 * Translates between the pipeline's own types and plain value types, and offers the pipeline as
 * free functions. A trigger is converted in full before it is fed, and the resulting action is
 * flattened into one struct with a kind string. Counts and indexes narrow to 32 bits on the way
 * out.
 */
#include "memory/idle_values.hpp"

#include "base/numeric.hpp"

namespace kernel {

namespace {
// Keeps the value modulo 2^32: 4294967301 comes out as 5.
constexpr uint32_t low32(uint64_t v) noexcept { return static_cast<uint32_t>(v); }
}  // namespace

CurationStatsValue from_core(const CurationStats& s) {
  return CurationStatsValue{low32(s.insights_processed), low32(s.duplicates_removed), low32(s.conflicts_resolved),
                            low32(s.entries_added)};
}

CurationResultValue from_core(const CurationResult& r) {
  CurationResultValue v;
  v.to_add.reserve(r.to_add.size());
  for (const auto& m : r.to_add) v.to_add.push_back(from_core(m));
  v.to_remove_indices.reserve(r.to_remove_indices.size());
  // The order of the indexes is kept as the curation gave it.
  for (uint64_t i : r.to_remove_indices) v.to_remove_indices.push_back(low32(i));
  v.stats = from_core(r.stats);
  return v;
}

IdleRunResultValue from_core(const IdleRunResult& r) {
  return IdleRunResultValue{low32(r.sessions_processed), low32(r.insights_extracted)};
}

// Flattens the variant: kind names the alternative, and only the fields belonging to it are
// filled, the others keeping their defaults. A reader must therefore look at kind first.
IdlePipelineActionValue from_core(const IdlePipelineAction& action) {
  IdlePipelineActionValue v;
  std::visit(
      [&](const auto& a) {
        using T = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<T, idle::SynthesizeInsights>) {
          v.kind = "synthesize_insights";
          v.messages = messages_from_core(a.messages);
        } else if constexpr (std::is_same_v<T, idle::CommitMemories>) {
          v.kind = "commit_memories";
          v.agent_id = a.agent_id;
          v.curation_result = from_core(a.curation_result);
          v.run_result = from_core(a.run_result);
        } else if constexpr (std::is_same_v<T, idle::Noop>) {
          v.kind = "noop";
        } else {
          // Reached by idle::Aborted alone now; an alternative added to the variant would also
          // land here without a compile error.
          v.kind = "aborted";
        }
      },
      action);
  return v;
}

namespace {

// Every session is converted (also those the cycle will not use); the first
// bad one is the failure and the pipeline is not fed.
Outcome<idle::Trigger> trigger_from_values(const std::vector<SessionDataValue>& sessions,
                                           const std::vector<MemoryEntryValue>& existing_memories, double now_ms) {
  idle::Trigger t;
  t.sessions.reserve(sessions.size());
  for (const auto& s : sessions) {
    auto converted = to_core(s);
    // The half-filled trigger is discarded, so the caller gets either all sessions or a failure.
    if (!converted) return converted.take_failure();
    t.sessions.push_back(std::move(converted).value());
  }
  t.existing_memories.reserve(existing_memories.size());
  for (const auto& m : existing_memories) t.existing_memories.push_back(to_core(m));
  t.now_ms = ms_from_float(now_ms);
  return t;
}

}  // namespace

IdlePipeline idle_new(std::string agent_id) { return IdlePipeline(std::move(agent_id)); }

Outcome<IdlePipelineActionValue> idle_feed_trigger(IdlePipeline& pipeline,
                                                   const std::vector<SessionDataValue>& sessions,
                                                   const std::vector<MemoryEntryValue>& existing_memories,
                                                   double now_ms) {
  auto trigger = trigger_from_values(sessions, existing_memories, now_ms);
  // Returning before feed() leaves the state as it was, so a pending cycle survives bad input.
  if (!trigger) return trigger.take_failure();
  return from_core(pipeline.feed(std::move(trigger).value()));
}

// Unlike a trigger, the reply is not passed to feed() in this body; it moves into the returned
// object, built with the pipeline.
SynthesisAnswer idle_feed_synthesis_result(IdlePipeline& pipeline, std::string content) {
  return SynthesisAnswer(pipeline, std::move(content));
}

// False after a finished cycle too, since that ends in Done; only idle_reset() leads back to Idle.
bool idle_is_idle(const IdlePipeline& pipeline) { return pipeline.is_idle(); }

// A reply fed after this finds no pending cycle and is answered with "aborted".
void idle_reset(IdlePipeline& pipeline) { pipeline.reset(); }

}  // namespace kernel
