#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "engine/rule.hpp"

namespace mv::engine {

namespace {

// One message per rejected pattern; a failed write is ignored.
void report_compile_failure(const std::string& name, const std::string& error, const std::string& pattern) {
  std::string message = "[rules] compile failed: name='" + name + "' error='" + error + "' pattern=\n" + pattern + "\n";
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

std::vector<CompiledRule> compile_rules(std::vector<Rule> rules) {
  for (Rule& rule : rules) {
    if (rule.priority == 0) rule.priority = default_rule_priority;
  }

  std::vector<CompiledRule> compiled;
  compiled.reserve(rules.size());
  for (Rule& rule : rules) {
    std::string text = rule.case_insensitive ? "(?i)" + rule.pattern : std::move(rule.pattern);
    auto regex = regex::Regex::compile(text);
    if (!regex.ok()) {
      report_compile_failure(rule.name, regex.error(), text);
      continue;
    }
    compiled.push_back(CompiledRule{std::move(rule.name), std::move(rule.replacement), std::move(regex).value(),
                                    rule.priority});
  }

  std::stable_sort(compiled.begin(), compiled.end(),
                   [](const CompiledRule& a, const CompiledRule& b) { return a.priority < b.priority; });
  return compiled;
}

}  // namespace mv::engine
