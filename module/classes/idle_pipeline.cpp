// IdlePipeline and its results: the idle memory-consolidation cycle.
#include "frame/class_builder.hpp"
#include "frame/repr.hpp"
#include "memory/idle_values.hpp"

namespace {

using kernel::CurationResultValue;
using kernel::CurationStatsValue;
using kernel::IdlePipeline;
using kernel::IdlePipelineActionValue;
using kernel::IdleRunResultValue;

std::string stats_repr(const CurationStatsValue& v) {
  return frame::Repr("CurationStats")
      .num("added", v.entries_added)
      .num("removed", v.duplicates_removed)
      .num("conflicts", v.conflicts_resolved);
}

std::string run_result_repr(const IdleRunResultValue& v) {
  return frame::Repr("IdleRunResult").num("sessions", v.sessions_processed).num("insights", v.insights_extracted);
}

std::string action_repr(const IdlePipelineActionValue& v) {
  return frame::Repr("IdlePipelineAction").str("kind", v.kind);
}

const frame::Registration stats_reg = frame::ClassBuilder<CurationStatsValue>("CurationStats")
                                          .readonly<&CurationStatsValue::insights_processed>("insights_processed")
                                          .readonly<&CurationStatsValue::duplicates_removed>("duplicates_removed")
                                          .readonly<&CurationStatsValue::conflicts_resolved>("conflicts_resolved")
                                          .readonly<&CurationStatsValue::entries_added>("entries_added")
                                          .repr<&stats_repr>()
                                          .done();

const frame::Registration result_reg =
    frame::ClassBuilder<CurationResultValue>("CurationResult")
        .doc("The delta `DreamStore.commit` must apply: add `to_add`, remove `to_remove_indices`.")
        .readonly<&CurationResultValue::to_add>("to_add")
        .readonly<&CurationResultValue::to_remove_indices>(
            "to_remove_indices", "Indices into the `existing_memories` slice passed to `feed_trigger`.")
        .readonly<&CurationResultValue::stats>("stats")
        .done();

const frame::Registration run_result_reg = frame::ClassBuilder<IdleRunResultValue>("IdleRunResult")
                                               .readonly<&IdleRunResultValue::sessions_processed>("sessions_processed")
                                               .readonly<&IdleRunResultValue::insights_extracted>("insights_extracted")
                                               .repr<&run_result_repr>()
                                               .done();

const frame::Registration action_reg =
    frame::ClassBuilder<IdlePipelineActionValue>("IdlePipelineAction")
        .doc(
            "Tagged union returned by `IdlePipeline` methods. Inspect `kind`:\n"
            "- `\"synthesize_insights\"` \u2192 `messages`\n"
            "- `\"commit_memories\"`     \u2192 `agent_id`, `curation_result`, `run_result`\n"
            "- `\"noop\"` | `\"aborted\"`")
        .readonly<&IdlePipelineActionValue::kind>("kind")
        .readonly<&IdlePipelineActionValue::messages>("messages")
        .readonly<&IdlePipelineActionValue::agent_id>("agent_id")
        .readonly<&IdlePipelineActionValue::curation_result>("curation_result")
        .readonly<&IdlePipelineActionValue::run_result>("run_result")
        .repr<&action_repr>()
        .done();

const frame::Registration pipeline_reg =
    frame::ClassBuilder<IdlePipeline>("IdlePipeline")
        .doc(
            "Kernel state machine for the idle dreaming cycle.\n"
            "\n"
            "Drive it like this:\n"
            "1. `feed_trigger(sessions, existing_memories, now_ms)` \u2192 `\"synthesize_insights\"` action\n"
            "2. Call LLM with `action.messages`, collect the text response\n"
            "3. `feed_synthesis_result(text)` \u2192 `\"commit_memories\"` action\n"
            "4. Apply `action.curation_result` via `DreamStore.commit`, then call `reset()`")
        .constructor<&kernel::idle_new>("agent_id")
        .method<&kernel::idle_feed_trigger>(
            "feed_trigger", {"sessions", "existing_memories", "now_ms"},
            "Phase 1 \u2014 provide sessions + current memory snapshot; kernel builds the LLM prompt.")
        .method<&kernel::idle_feed_synthesis_result>(
            "feed_synthesis_result", {"content"},
            "Phase 2 \u2014 feed back the LLM's synthesis text; kernel parses and curates.")
        .method_noargs<&kernel::idle_is_idle>("is_idle")
        .method_noargs<&kernel::idle_reset>("reset",
                                            "Reset to `Idle` after handling `CommitMemories` to allow the next cycle.")
        .done();

}  // namespace
