// ToolResult and ToolSchema: the loop's tool traffic.
#include "frame/def.hpp"
#include "types/values.hpp"

namespace {

using kernel::ToolResultValue;
using kernel::ToolSchemaValue;

ToolResultValue make_tool_result(std::string call_id, std::string output, frame::Maybe<bool> is_error,
                                 std::optional<uint32_t> token_count) {
  return ToolResultValue{std::move(call_id), std::move(output), is_error.value_or(false), token_count};
}

ToolSchemaValue make_tool_schema(std::string name, std::string description, std::string parameters) {
  return ToolSchemaValue{std::move(name), std::move(description), std::move(parameters)};
}

const frame::Registration result_reg =
    frame::ClassBuilder<ToolResultValue>(4, "ToolResult")
        .constructor<&make_tool_result>("(call_id, output, is_error=False, token_count=None)",
                                        {"call_id", "output", "is_error", "token_count"}, 2)
        .field<&ToolResultValue::call_id>("call_id")
        .field<&ToolResultValue::output>("output")
        .field<&ToolResultValue::is_error>("is_error")
        .field<&ToolResultValue::token_count>("token_count")
        .done();

const frame::Registration schema_reg =
    frame::ClassBuilder<ToolSchemaValue>(5, "ToolSchema")
        .constructor<&make_tool_schema>("(name, description, parameters)", {"name", "description", "parameters"}, 3)
        .field<&ToolSchemaValue::name>("name")
        .field<&ToolSchemaValue::description>("description")
        .field<&ToolSchemaValue::parameters>("parameters", "JSON-encoded JSON Schema. Python: `json.dumps(schema)`.")
        .done();

}  // namespace
