// ToolResult and ToolSchema: the loop's tool traffic.
#include "frame/class_builder.hpp"
#include "records/values.hpp"

namespace {

using kernel::ToolResultValue;
using kernel::ToolSchemaValue;

const frame::Registration result_reg =
    frame::ClassBuilder<ToolResultValue>("ToolResult")
        .constructor_fields(frame::arg<&ToolResultValue::call_id>("call_id"),
                            frame::arg<&ToolResultValue::output>("output"),
                            frame::arg<&ToolResultValue::is_error>("is_error", frame::kept),
                            frame::arg<&ToolResultValue::token_count>("token_count", frame::kept))
        .field<&ToolResultValue::call_id>("call_id")
        .field<&ToolResultValue::output>("output")
        .field<&ToolResultValue::is_error>("is_error")
        .field<&ToolResultValue::token_count>("token_count")
        .done();

const frame::Registration schema_reg =
    frame::ClassBuilder<ToolSchemaValue>("ToolSchema")
        .constructor_fields(frame::arg<&ToolSchemaValue::name>("name"),
                            frame::arg<&ToolSchemaValue::description>("description"),
                            frame::arg<&ToolSchemaValue::parameters>("parameters"))
        .field<&ToolSchemaValue::name>("name")
        .field<&ToolSchemaValue::description>("description")
        .field<&ToolSchemaValue::parameters>("parameters", "JSON-encoded JSON Schema. Python: `json.dumps(schema)`.")
        .done();

}  // namespace
