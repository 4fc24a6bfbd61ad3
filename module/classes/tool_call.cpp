// ToolCall: a tool call requested by the model; `arguments` is JSON text,
// parsed only when a message holding the call is taken in.
#include "frame/class_builder.hpp"
#include "frame/repr.hpp"
#include "records/values.hpp"

namespace {

using kernel::ToolCallValue;

std::string repr(const ToolCallValue& v) { return frame::Repr("ToolCall").str("id", v.id).str("name", v.name); }

const frame::Registration reg =
    frame::ClassBuilder<ToolCallValue>("ToolCall")
        .constructor_fields(frame::arg<&ToolCallValue::id>("id"), frame::arg<&ToolCallValue::name>("name"),
                            frame::arg<&ToolCallValue::arguments>("arguments"))
        .field<&ToolCallValue::id>("id")
        .field<&ToolCallValue::name>("name")
        .field<&ToolCallValue::arguments>("arguments",
                                          "Arguments encoded as a JSON string. Python: `json.dumps(args)`.")
        .repr<&repr>()
        .done();

}  // namespace
