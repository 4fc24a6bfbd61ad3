// SkillMetadata: a skill the agent may load; only name and description reach the model.
#include "frame/class_builder.hpp"
#include "frame/repr.hpp"
#include "records/values.hpp"

namespace {

using kernel::SkillMetadataValue;

std::string repr(const SkillMetadataValue& v) {
  return frame::Repr("SkillMetadata").str("name", v.name).opt("effort", v.effort).num("est_tokens", v.estimated_tokens);
}

const frame::Registration reg =
    frame::ClassBuilder<SkillMetadataValue>("SkillMetadata")
        .constructor_fields(frame::arg<&SkillMetadataValue::name>("name"),
                            frame::arg<&SkillMetadataValue::description>("description", frame::kept, "..."),
                            frame::arg<&SkillMetadataValue::when_to_use>("when_to_use", frame::kept),
                            frame::arg<&SkillMetadataValue::allowed_tools>("allowed_tools", frame::none),
                            frame::arg<&SkillMetadataValue::effort>("effort", frame::kept),
                            frame::arg<&SkillMetadataValue::estimated_tokens>("estimated_tokens", frame::kept))
        .field<&SkillMetadataValue::name>("name")
        .field<&SkillMetadataValue::description>("description")
        .field<&SkillMetadataValue::when_to_use>("when_to_use")
        .field<&SkillMetadataValue::allowed_tools>("allowed_tools")
        .field<&SkillMetadataValue::effort>("effort")
        .field<&SkillMetadataValue::estimated_tokens>("estimated_tokens")
        .repr<&repr>()
        .done();

}  // namespace
