// Governance: the SDK's write-only record of blocked tools and the time.
#include "frame/class_builder.hpp"
#include "governance/governance_values.hpp"

namespace {

const frame::Registration reg = frame::ClassBuilder<kernel::Governance>("Governance")
                                    .constructor<&kernel::governance_new>()
                                    .method<&kernel::governance_block_tool>("block_tool", {"name"})
                                    .method<&kernel::governance_set_time>("set_time", {"now_ms"})
                                    .done();

}  // namespace
