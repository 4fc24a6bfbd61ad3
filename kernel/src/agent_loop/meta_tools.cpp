/*
 * Builds the schemas of the built-in tools the loop offers beside the registered ones: loading a
 * skill, searching memory and searching knowledge. Small helpers assemble the JSON parameter
 * schema from typed properties, and the three public functions add the name and the description.
 * Nothing is kept between calls, so the skill list is written afresh from the skills passed in.
 */
#include "agent_loop/meta_tools.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

namespace kernel {
namespace {

JsonValue text(std::string_view s) { return JsonValue::string(std::string(s)); }

JsonValue typed_property(std::string_view type, std::string_view description) {
  JsonObject p;
  p.set("type", text(type));
  p.set("description", text(description));
  return JsonValue::object(std::move(p));
}

// Takes exactly one required name, which becomes a one-element array; other properties are thereby
// optional.
JsonValue object_schema(JsonObject properties, std::string_view required) {
  JsonObject schema;
  schema.set("type", text("object"));
  schema.set("properties", JsonValue::object(std::move(properties)));
  schema.set("required", JsonValue::array(JsonArray{text(required)}));
  return JsonValue::object(std::move(schema));
}

// Only query is required. The default for top_k is told to the model in the description text, not
// as a schema keyword, so changing it means changing the words as well.
JsonValue search_parameters(std::string_view query_doc, std::string_view top_k_doc) {
  JsonObject props;
  props.set("query", typed_property("string", query_doc));
  props.set("top_k", typed_property("integer", top_k_doc));
  return object_schema(std::move(props), "query");
}

}  // namespace

ToolSchema skill_tool(const std::vector<const SkillMetadata*>& skills) {
  // Sorts a copy of the pointers, so the caller's order is untouched and, with distinct names, the
  // description comes out the same whatever order the skills arrive in.
  std::vector<const SkillMetadata*> sorted(skills);
  // string_view compares as unsigned bytes.
  std::sort(sorted.begin(), sorted.end(),
            [](const SkillMetadata* a, const SkillMetadata* b) { return a->name.view() < b->name.view(); });

  std::string description =
      "Load a skill into your context to access specialized instructions for a task.\n\n<available_skills>\n";
  // An entry ends with a newline, which puts the closing tag on its own line, also when the list
  // is empty.
  for (const SkillMetadata* s : sorted) {
    description += "  <skill>\n    <name>";
    description += s->name.view();
    description += "</name>\n    <description>";
    description += s->description;
    description += "</description>\n  </skill>\n";
  }
  description += "</available_skills>";

  JsonObject props;
  props.set("name", typed_property("string", "The name of the skill to load."));
  return ToolSchema{InlineString("skill"), std::move(description), object_schema(std::move(props), "name")};
}

// Shares its parameter schema with knowledge_tool; the two differ only in name and wording.
ToolSchema memory_tool() {
  return ToolSchema{InlineString("memory"),
                    "Search your long-term memory for relevant past experiences and knowledge. Call this when you need "
                    "context from prior sessions that is not present in the current conversation.",
                    search_parameters("Natural-language description of what you want to recall.",
                                      "Maximum number of memory entries to return. Defaults to 5.")};
}

ToolSchema knowledge_tool() {
  return ToolSchema{
      InlineString("knowledge"),
      "Search the external knowledge base for facts, documentation, or reference data. Call this when you "
      "need information that may exist in the knowledge base but is not in your context.",
      search_parameters("What you want to look up.", "Maximum number of results to return. Defaults to 5.")};
}

}  // namespace kernel
