#pragma once
// Governance's operations as its Python class offers them.
#include <cstdint>
#include <string>

#include "governance/governance.hpp"

namespace kernel {

Governance governance_new();
void governance_block_tool(Governance& g, const std::string& name);
void governance_set_time(Governance& g, uint64_t now_ms);

}  // namespace kernel
