#pragma once
// The tools the kernel offers on its own besides the registered ones. The SDK
// carries out their calls; the kernel never reads their arguments.
#include <vector>

#include "records/records.hpp"

namespace kernel {

// Lists the skills in ascending byte order of their names; name and
// description are inserted verbatim.
ToolSchema skill_tool(const std::vector<const SkillMetadata*>& skills);
ToolSchema memory_tool();
ToolSchema knowledge_tool();

}  // namespace kernel
