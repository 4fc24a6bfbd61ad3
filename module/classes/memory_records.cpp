// SessionData and MemoryEntry: the inputs of idle-time memory consolidation.
#include "frame/class_builder.hpp"
#include "frame/repr.hpp"
#include "records/values.hpp"

namespace {

using kernel::MemoryEntryValue;
using kernel::SessionDataValue;

constexpr const char* kMetadataDoc = "JSON-encoded metadata blob.";

std::string session_repr(const SessionDataValue& v) {
  return frame::Repr("SessionData").str("session_id", v.session_id).str("agent_id", v.agent_id);
}

std::string memory_repr(const MemoryEntryValue& v) {
  return frame::Repr("MemoryEntry").str("text", v.text).real("score", v.score);
}

const frame::Registration session_reg =
    frame::ClassBuilder<SessionDataValue>("SessionData")
        .doc("A single session of agent messages, used as input to `IdlePipeline.feed_trigger`.")
        .constructor_fields(frame::arg<&SessionDataValue::session_id>("session_id"),
                            frame::arg<&SessionDataValue::agent_id>("agent_id"),
                            frame::arg<&SessionDataValue::messages>("messages"),
                            frame::arg<&SessionDataValue::metadata>("metadata", frame::kept, "..."),
                            frame::arg<&SessionDataValue::created_at_ms>("created_at_ms", frame::kept),
                            frame::arg<&SessionDataValue::updated_at_ms>("updated_at_ms", frame::kept))
        .field<&SessionDataValue::session_id>("session_id")
        .field<&SessionDataValue::agent_id>("agent_id")
        .field<&SessionDataValue::messages>("messages")
        .field<&SessionDataValue::metadata>("metadata", kMetadataDoc)
        .field<&SessionDataValue::created_at_ms>("created_at_ms")
        .field<&SessionDataValue::updated_at_ms>("updated_at_ms")
        .repr<&session_repr>()
        .done();

const frame::Registration memory_reg =
    frame::ClassBuilder<MemoryEntryValue>("MemoryEntry")
        .doc("A long-term memory entry as stored by the agent.")
        .constructor_fields(frame::arg<&MemoryEntryValue::text>("text"),
                            frame::arg<&MemoryEntryValue::score>("score", frame::kept),
                            frame::arg<&MemoryEntryValue::metadata>("metadata", frame::kept, "..."))
        .field<&MemoryEntryValue::text>("text")
        .field<&MemoryEntryValue::score>("score")
        .field<&MemoryEntryValue::metadata>("metadata", kMetadataDoc)
        .repr<&memory_repr>()
        .done();

}  // namespace
