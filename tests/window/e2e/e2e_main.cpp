// The application with a scripted scenario, for the end-to-end test under Xvfb (tools/ci-extra.sh).
// Start-up, window shell, bridge and back end are the real ones; the build adds a page script
// that starts the page in offline mode, the scenario (scenario.js) and two test commands in front
// of dispatch_command:
//   e2e:append {line}  appends a line to the followed file
//   e2e:report VALUE   checks the scenario's report and prints "E2E-RESULT pass" or "E2E-RESULT fail: ..."
// The window stays open afterwards so the test can take its screenshot; the test ends the process.
//
// Environment: MV_E2E_TAIL_FILE, the file the scenario follows.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/json/json.hpp"
#include "shell/startup.hpp"

namespace {

using mv::json::Value;

std::string tail_file() {
  const char* path = std::getenv("MV_E2E_TAIL_FILE");
  return path ? path : "";
}

std::string scenario_script() {
  std::ifstream in(MV_E2E_SCENARIO_FILE);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto at = text.find("__TAIL_PATH__");
  if (at != std::string::npos) text.replace(at, 13, mv::json::write(Value(tail_file())));
  return text;
}

bool text_at(const Value& v, const char* key, std::string& out) {
  if (!v.is_object() || !v.contains(key) || !v[key].is_string()) return false;
  out = v[key].get<std::string>();
  return true;
}

// Every expectation of the scenario, with what failed.
std::vector<std::string> check(const Value& r) {
  std::vector<std::string> failures;
  auto expect = [&](bool ok, const std::string& what) {
    if (!ok) failures.push_back(what);
  };
  auto refusal = [&](const char* key, const std::string& expected) {
    std::string got;
    bool ok = r.contains("refusals") && text_at(r["refusals"], key, got) && got == expected;
    expect(ok, std::string("refusal ") + key + " should be \"" + expected + "\", got " +
                   (r.contains("refusals") && r["refusals"].contains(key) ? r["refusals"][key].dump() : "nothing"));
  };
  if (r.contains("error")) {
    failures.push_back("scenario failed: " + r["error"].dump());
    return failures;
  }
  std::string redacted, stream_id, line;
  expect(r.contains("redact") && text_at(r["redact"], "redacted", redacted) &&
             redacted.find("hunter2") == std::string::npos && redacted.find("alice@example.com") == std::string::npos,
         "redact should hide the password and the address: " + r.value("redact", Value()).dump());
  expect(r.contains("redact") && r["redact"].value("total", 0) >= 2, "redact should count at least 2 redactions");
  expect(r.contains("ruleInfo") && r["ruleInfo"].value("total", 0) >= 31 && r["ruleInfo"].value("custom", -1) == 0,
         "rule_info should give the built-in rules: " + r.value("ruleInfo", Value()).dump());
  expect(text_at(r, "streamId", stream_id) && stream_id.starts_with("tail-"), "start_tail should answer a stream id");
  expect(r.contains("line") && text_at(r["line"], "line", line) && r["line"].value("id", "") == stream_id &&
             line.find("swordfish") == std::string::npos && line.find("bob@example.org") == std::string::npos,
         "a redacted stream:line should arrive for the stream: " + r.value("line", Value()).dump());
  expect(r.value("stopped", false) == true, "stop_tail should answer true");
  expect(r.contains("ended") && r["ended"].is_object() && r["ended"].value("id", "") == stream_id,
         "stream:ended should arrive for the stream: " + r.value("ended", Value()).dump());
  expect(r.contains("unlisten") && r["unlisten"].is_null(), "unlisten should answer null");
  refusal("writeFile", "Command plugin:fs|write_file not allowed by ACL");
  refusal("readFile", "forbidden path: /etc/hostname");
  refusal("spawn", "program not allowed on the configured shell scope: sh");
  refusal("ftp", "url not allowed by the opener scope: ftp://example.com/");
  refusal("unknownCommand", "Command Redact not found");
  refusal("unknownPlugin", "Command plugin:nope|nothing not allowed by ACL");
  refusal("menu", "Command plugin:menu|new is not supported by this window shell");
  refusal("notText", "invalid IPC message: expected a JSON text");
  std::string text;
  expect(r.contains("refusals") && text_at(r["refusals"], "malformed", text) && text.starts_with("invalid IPC message: "),
         "a malformed message should be refused");
  expect(r.contains("refusals") && text_at(r["refusals"], "shellOpen", text) &&
             text.starts_with("target not allowed by the shell's open rule"),
         "shell open of a file address should be refused");
  expect(r.contains("refusals") && r["refusals"].value("hugeLength", 0) > (8 << 20), "a huge path should be refused whole");
  expect(r.contains("pageScripts") && r["pageScripts"].value("alert", false) && r["pageScripts"].value("confirm", false),
         "the dialog page script should replace alert and confirm");
  expect(r.value("foreignFrame", "") == "about:blank",
         "a frame may not navigate to another origin: " + r.value("foreignFrame", Value()).dump());
  expect(r.value("appName", "") == "morvellan-client", "plugin:app|name should answer the product name");
  expect(r.value("location", "").starts_with("morvellan://localhost/"), "the page should come from the asset scheme");
  return failures;
}

bool e2e_command(mv::shell::CommandCall& call) {
  const auto& args = std::get<Value>(call.args);
  if (call.name == "e2e:append") {
    std::ofstream out(tail_file(), std::ios::app);
    out << args.value("line", "") << "\n";
    call.responder->resolve(nullptr);
    return true;
  }
  if (call.name == "e2e:report") {
    std::printf("E2E-REPORT %s\n", args.dump().c_str());
    auto failures = check(args);
    if (failures.empty()) {
      std::printf("E2E-RESULT pass\n");
    } else {
      std::printf("E2E-RESULT fail:");
      for (const auto& f : failures) std::printf("\n  - %s", f.c_str());
      std::printf("\n");
    }
    std::fflush(stdout);
    call.responder->resolve(nullptr);
    return true;
  }
  return false;
}

}  // namespace

int main(int, char**) {
  try {
    auto ops = mv::shell::default_startup_ops();
    auto dispatch = ops.handler;
    ops.handler = [dispatch](mv::shell::CommandCall call) { return e2e_command(call) || dispatch(std::move(call)); };
    auto build = ops.build_app;
    ops.build_app = [build](mv::window::Builder& builder, mv::window::AppContext context) {
      // Offline from the first render: the test sends nothing to the product's web service.
      builder.page_script("try { localStorage.setItem('offline', '1'); } catch (_) {}",
                          mv::window::ScriptTime::document_start);
      builder.page_script(scenario_script());
      return build(builder, std::move(context));
    };
    mv::shell::run_with(ops);
  } catch (const mv::shell::FatalError&) {
    return mv::shell::kStartupFailureExit;
  }
}
