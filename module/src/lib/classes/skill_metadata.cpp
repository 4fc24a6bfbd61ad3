// SkillMetadata: a skill the agent may load; only name and description reach the model.
#include "frame/def.hpp"
#include "types/debug_form.hpp"
#include "types/values.hpp"

namespace {

using kernel::SkillMetadataValue;

// Runs under the shared borrow taken by the repr entry, so it must only read the record.
// Description, when_to_use and allowed_tools are left out of the text.
std::string repr(const SkillMetadataValue& v) {
  std::string out = "SkillMetadata(name=";
  kernel::append_debug_str(out, v.name);
  out += ", effort=";
  out += kernel::debug_opt(v.effort);
  // The label is shorter than the attribute name: 120 estimated tokens print as est_tokens=120, so
  // the text can't be pasted back as a constructor call.
  out += ", est_tokens=" + std::to_string(v.estimated_tokens) + ")";
  return out;
}

// Only name is required; other absent arguments keep the record's initial values. None does the
// same for allowed_tools, while for when_to_use and effort an explicit None is passed to the
// field's conversion.
const frame::Registration reg =
    frame::ClassBuilder<SkillMetadataValue>("SkillMetadata")
        .constructor_fields<frame::Arg<&SkillMetadataValue::name>, frame::Arg<&SkillMetadataValue::description>,
                            frame::Arg<&SkillMetadataValue::when_to_use>,
                            frame::Arg<&SkillMetadataValue::allowed_tools, true>,
                            frame::Arg<&SkillMetadataValue::effort>,
                            frame::Arg<&SkillMetadataValue::estimated_tokens>>(
            "(name, description=..., when_to_use=None, allowed_tools=None, effort=None, estimated_tokens=0)",
            {"name", "description", "when_to_use", "allowed_tools", "effort", "estimated_tokens"}, 1)
        .field<&SkillMetadataValue::name>("name")
        .field<&SkillMetadataValue::description>("description")
        .field<&SkillMetadataValue::when_to_use>("when_to_use")
        .field<&SkillMetadataValue::allowed_tools>("allowed_tools")
        .field<&SkillMetadataValue::effort>("effort")
        .field<&SkillMetadataValue::estimated_tokens>("estimated_tokens")
        .repr<&repr>()
        .done();

}  // namespace
