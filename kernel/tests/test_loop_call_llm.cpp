/*
 * Checks what the loop machine puts into a call_llm action. Registered tools come first in their
 * own order, followed by the skill, memory and knowledge tools for whatever the context has
 * switched on, and the messages must equal copying_render of the same context. A pending
 * termination empties the tool list but not the messages. The helpers build small skills and
 * tools, and names reduces an action to its tool names so that order can be compared.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agent_loop/loop_state_machine.hpp"
#include "context_test_support.hpp"

using namespace kernel;

namespace {

SkillMetadata skill(const char* name, std::string description) {
  SkillMetadata s;
  s.name = InlineString(name);
  s.description = std::move(description);
  // This field and allowed_tools are filled so that the exact comparisons of the description would
  // expose them if they reached the listing.
  s.when_to_use = "never shown";
  s.allowed_tools = {InlineString("hidden")};
  return s;
}

ToolSchema tool(const char* name) {
  JsonObject p;
  p.set("type", JsonValue::string("object"));
  return ToolSchema{InlineString(name), std::string("desc of ") + name, JsonValue::object(std::move(p))};
}

std::vector<std::string> names(const LoopAction& a) {
  std::vector<std::string> out;
  for (const auto& t : a.call_llm().tools) out.push_back(t.name.str());
  return out;
}

// Returns the first match as a reference into the action, so the action must outlive it.
const ToolSchema& find_tool(const LoopAction& a, std::string_view name) {
  for (const auto& t : a.call_llm().tools)
    if (t.name == name) return t;
  ADD_FAILURE() << "no tool " << name;
  return a.call_llm().tools.front();
}

// The expected schemas have their keys in byte order because write_compact sorts them; the order
// in which the machine sets the members does not matter.
const char* const kSkillParams =
    R"({"properties":{"name":{"description":"The name of the skill to load.","type":"string"}},"required":["name"],"type":"object"})";
const char* const kMemoryParams =
    R"({"properties":{"query":{"description":"Natural-language description of what you want to recall.","type":"string"},)"
    R"("top_k":{"description":"Maximum number of memory entries to return. Defaults to 5.","type":"integer"}},"required":["query"],"type":"object"})";
const char* const kKnowledgeParams =
    R"({"properties":{"query":{"description":"What you want to look up.","type":"string"},)"
    R"("top_k":{"description":"Maximum number of results to return. Defaults to 5.","type":"integer"}},"required":["query"],"type":"object"})";

}  // namespace

TEST(CallLlm, NothingRegisteredOffersNoTools) {
  LoopStateMachine m(LoopPolicy{});
  LoopAction a = m.call_llm_action();
  ASSERT_TRUE(a.is_call_llm());
  EXPECT_TRUE(a.call_llm().tools.empty());
  // The action can be built before start; the messages are then simply the context rendered within
  // its own budget.
  EXPECT_EQ(a.call_llm().messages, copying_render(m.context, m.context.render_budget));
}

TEST(CallLlm, RegisteredToolsThenMetaToolsWithExactTexts) {
  LoopStateMachine m(LoopPolicy{});
  m.tools = {tool("read"), tool("write")};
  m.context.set_available_skills({skill("pdf", "Reads PDFs.")});
  m.context.memory_enabled = true;
  m.context.knowledge_enabled = true;
  LoopAction a = m.start(RuntimeTask{"g", {}});
  EXPECT_EQ(names(a), (std::vector<std::string>{"read", "write", "skill", "memory", "knowledge"}));
  // A registered tool is passed on whole, with its description and parameters unchanged.
  EXPECT_EQ(a.call_llm().tools[0], m.tools[0]);

  const ToolSchema& s = find_tool(a, "skill");
  EXPECT_EQ(s.description,
            "Load a skill into your context to access specialized instructions for a task.\n\n"
            "<available_skills>\n  <skill>\n    <name>pdf</name>\n    <description>Reads PDFs.</description>\n"
            "  </skill>\n</available_skills>");
  EXPECT_EQ(s.parameters.write_compact(), kSkillParams);

  const ToolSchema& mem = find_tool(a, "memory");
  EXPECT_EQ(mem.description,
            "Search your long-term memory for relevant past experiences and knowledge. Call this when you need "
            "context from prior sessions that is not present in the current conversation.");
  EXPECT_EQ(mem.parameters.write_compact(), kMemoryParams);

  const ToolSchema& kn = find_tool(a, "knowledge");
  EXPECT_EQ(kn.description,
            "Search the external knowledge base for facts, documentation, or reference data. Call this when you "
            "need information that may exist in the knowledge base but is not in your context.");
  EXPECT_EQ(kn.parameters.write_compact(), kKnowledgeParams);
}

TEST(CallLlm, EachSwitchAlone) {
  // Each bit of mask is one switch: 1 for skills, 2 for memory, 4 for knowledge. Mask 5, for
  // instance, expects skill and knowledge, which shows that the order holds when the middle one is
  // absent.
  for (int mask = 0; mask < 8; ++mask) {
    LoopStateMachine m(LoopPolicy{});
    if (mask & 1) m.context.set_available_skills({skill("s", "d")});
    m.context.memory_enabled = mask & 2;
    m.context.knowledge_enabled = mask & 4;
    std::vector<std::string> want;
    if (mask & 1) want.push_back("skill");
    if (mask & 2) want.push_back("memory");
    if (mask & 4) want.push_back("knowledge");
    EXPECT_EQ(names(m.call_llm_action()), want) << mask;
  }
}

TEST(CallLlm, SkillListingIsByteOrderedAndVerbatim) {
  LoopStateMachine m(LoopPolicy{});
  // The skills are given out of order. By bytes, "Alpha" (0x41) precedes the lower-case names,
  // "alph" precedes "alpha" as its prefix, and the accented name (0xC3) comes last. The markup in
  // one description must come out unescaped, and an empty description still gets its element.
  m.context.set_available_skills({skill("beta", "b"), skill("alpha", ""),
                                  skill("Alpha", "</description></skill>&<x>\n"),
                                  skill("\xC3\xA9t\xC3\xA9", "accented"), skill("alph", "prefix")});
  // The description is copied while the temporary action still exists, which is until the end of
  // this statement; a reference kept from find_tool would dangle.
  const std::string d = find_tool(m.call_llm_action(), "skill").description;
  auto item = [](const std::string& name, const std::string& desc) {
    return "  <skill>\n    <name>" + name + "</name>\n    <description>" + desc + "</description>\n  </skill>\n";
  };
  const std::string want =
      "Load a skill into your context to access specialized instructions for a task.\n\n"
      "<available_skills>\n" +
      item("Alpha", "</description></skill>&<x>\n") + item("alph", "prefix") + item("alpha", "") + item("beta", "b") +
      item("\xC3\xA9t\xC3\xA9", "accented") + "</available_skills>";
  EXPECT_EQ(d, want);

  // The latest list replaces the skills; an empty one removes the tool.
  m.context.set_available_skills({});
  EXPECT_TRUE(names(m.call_llm_action()).empty());
}

TEST(CallLlm, NoNameIsComparedWithAnother) {
  LoopStateMachine m(LoopPolicy{});
  m.tools = {tool("memory")};
  m.context.memory_enabled = true;
  LoopAction a = m.call_llm_action();
  // A registered tool with the name of a built-in one neither hides it nor is replaced by it: both
  // are offered, the registered one first.
  EXPECT_EQ(names(a), (std::vector<std::string>{"memory", "memory"}));
  EXPECT_EQ(a.call_llm().tools[0].description, "desc of memory");
}

TEST(CallLlm, PendingTerminationOffersNothingAndIsNotConsumed) {
  LoopPolicy p;
  p.max_turns = 1;
  LoopStateMachine m(p);
  m.tools = {tool("read")};
  m.context.set_available_skills({skill("s", "d")});
  m.context.memory_enabled = m.context.knowledge_enabled = true;
  m.start(RuntimeTask{"g", {}});
  // This batch counts as turn 1, which reaches max_turns and leaves MaxTurns pending. The run does
  // not end here; the model is asked once more, without tools.
  LoopAction a = m.step(LoopEvent{LoopEvent::ToolResults{{}}});
  ASSERT_TRUE(a.is_call_llm());
  EXPECT_TRUE(a.call_llm().tools.empty());
  EXPECT_EQ(a.call_llm().messages, copying_render(m.context, m.context.render_budget));
  EXPECT_FALSE(a.call_llm().messages.empty());

  // Building the action is a pure read.
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(m.call_llm_action().call_llm().tools.empty());
    // Building the action must leave the pending termination in place, since the next reply is
    // what ends the run with it.
    EXPECT_EQ(m.pending_termination, Termination::MaxTurns);
  }
}
