// LoopResult, LoopAction and LoopObservation: the read-only answers of the
// agent loop. None of them can be built from Python.
#include "agent_loop/loop_values.hpp"
#include "frame/class_builder.hpp"
#include "frame/repr.hpp"

namespace {

using kernel::LoopActionValue;
using kernel::LoopObservationValue;
using kernel::LoopResultValue;

constexpr const char* kActionDoc =
    "Tagged union for `LoopAction`. Inspect `kind` then read the matching field:\n"
    "- `kind == \"call_llm\"`      \xE2\x86\x92 `messages`, `tools` (includes `skill` meta-tool when skills "
    "registered)\n"
    "- `kind == \"execute_tools\"` \xE2\x86\x92 `calls`\n"
    "- `kind == \"done\"`          \xE2\x86\x92 `result`";

constexpr const char* kObservationDoc =
    "Tagged union for `LoopObservation`. Inspect `kind`:\n"
    "- `kind == \"compressed\"` \xE2\x86\x92 `action`, `rho_after`";

std::string action_repr(const LoopActionValue& v) { return frame::Repr("LoopAction").str("kind", v.kind); }

const frame::Registration result_reg = frame::ClassBuilder<LoopResultValue>("LoopResult")
                                           .readonly<&LoopResultValue::termination>("termination")
                                           .readonly<&LoopResultValue::final_message>("final_message")
                                           .readonly<&LoopResultValue::turns_used>("turns_used")
                                           .readonly<&LoopResultValue::total_tokens_used>("total_tokens_used")
                                           .done();

const frame::Registration action_reg = frame::ClassBuilder<LoopActionValue>("LoopAction")
                                           .doc(kActionDoc)
                                           .readonly<&LoopActionValue::kind>("kind")
                                           .readonly<&LoopActionValue::messages>("messages")
                                           .readonly<&LoopActionValue::tools>("tools")
                                           .readonly<&LoopActionValue::calls>("calls")
                                           .readonly<&LoopActionValue::result>("result")
                                           .repr<&action_repr>()
                                           .done();

const frame::Registration observation_reg = frame::ClassBuilder<LoopObservationValue>("LoopObservation")
                                                .doc(kObservationDoc)
                                                .readonly<&LoopObservationValue::kind>("kind")
                                                .readonly<&LoopObservationValue::action>("action")
                                                .readonly<&LoopObservationValue::rho_after>("rho_after")
                                                .done();

}  // namespace
