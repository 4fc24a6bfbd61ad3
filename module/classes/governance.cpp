// Governance: the SDK's write-only record of blocked tools and the time.
#include "governance/governance.hpp"

#include "frame/class_builder.hpp"

namespace {

using kernel::Governance;

Governance make_governance() { return Governance(); }

void set_time(Governance& g, uint64_t now_ms) { g.set_time(now_ms); }

void block_tool(Governance& g, std::string name) { g.block_tool(name); }

const frame::Registration reg = frame::ClassBuilder<Governance>("Governance")
                                    .constructor<&make_governance>()
                                    .method<&block_tool>("block_tool", {"name"})
                                    .method<&set_time>("set_time", {"now_ms"})
                                    .done();

}  // namespace
