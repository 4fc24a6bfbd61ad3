/*
 * Forwards each call to the Governance it is given, which holds all the state.
 */
#include "governance/governance_values.hpp"

namespace kernel {

Governance governance_new() { return Governance(); }

void governance_block_tool(Governance& g, const std::string& name) { g.block_tool(name); }

void governance_set_time(Governance& g, uint64_t now_ms) { g.set_time(now_ms); }

}  // namespace kernel
