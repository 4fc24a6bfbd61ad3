// ToolResult and ToolSchema: the loop's tool traffic.
#include "frame/def.hpp"
#include "types/values.hpp"

namespace {

using kernel::ToolResultValue;
using kernel::ToolSchemaValue;

// The first two arguments are required, so ToolResult("c1", "ok") leaves is_error and token_count
// as the record initialises them. Arguments are converted in list order straight into the new
// object; the first failure releases it and returns the error.
const frame::Registration result_reg =
    frame::ClassBuilder<ToolResultValue>("ToolResult")
        .constructor_fields<frame::Arg<&ToolResultValue::call_id>, frame::Arg<&ToolResultValue::output>,
                            frame::Arg<&ToolResultValue::is_error>, frame::Arg<&ToolResultValue::token_count>>("(call_id, output, is_error=False, token_count=None)",
                                        {"call_id", "output", "is_error", "token_count"}, 2)
        .field<&ToolResultValue::call_id>("call_id")
        .field<&ToolResultValue::output>("output")
        .field<&ToolResultValue::is_error>("is_error")
        .field<&ToolResultValue::token_count>("token_count")
        .done();

// All 3 parameters are required, so no field falls back to its initial value. The JSON note on
// parameters is documentation: this table adds no parsing step, and the constructor and the setter
// both rely on the field type's conversion alone.
const frame::Registration schema_reg =
    frame::ClassBuilder<ToolSchemaValue>("ToolSchema")
        .constructor_fields<frame::Arg<&ToolSchemaValue::name>, frame::Arg<&ToolSchemaValue::description>,
                            frame::Arg<&ToolSchemaValue::parameters>>("(name, description, parameters)", {"name", "description", "parameters"}, 3)
        .field<&ToolSchemaValue::name>("name")
        .field<&ToolSchemaValue::description>("description")
        .field<&ToolSchemaValue::parameters>("parameters", "JSON-encoded JSON Schema. Python: `json.dumps(schema)`.")
        .done();

}  // namespace
