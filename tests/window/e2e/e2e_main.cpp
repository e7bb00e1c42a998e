// The application with a scripted scenario, for the end-to-end test under Xvfb (tools/ci-extra.sh).
// Start-up, window shell, bridge and back end are the real ones; the build adds the scenario
// (scenario.js), in offline mode a page script that starts the page offline, and test commands in
// front of dispatch_command:
//   e2e:append {line}    appends a line to the followed file
//   e2e:step {name, x?, y?}  prints "E2E-STEP name [x y]" for the test script: a screenshot, a
//                        new rule pack, a click, typing, a file dragged from the test's drag
//                        source or a right-click at that point of the window
//   e2e:proceed {name}   answers whether the test script has finished that step
//   e2e:downloads        answers [{name, text}] for the files in the downloads folder
//   e2e:escaped {name}   answers whether a file of that name is in the two folders above it
//   e2e:report VALUE     checks the scenario's report and prints "E2E-RESULT pass" or "E2E-RESULT fail: ..."
// The window stays open afterwards; the test ends the process.
//
// Environment: MV_E2E_MODE ("offline", the default; "online": the page syncs with the local
// rule-pack service; "restart": the same again, started with the data an online run left),
// MV_E2E_DROP_FILE (the file the test drags onto the page), MV_E2E_TAIL_FILE (the file the scenario follows), MV_E2E_SIGNAL_DIR (where
// the test script marks finished steps), MV_E2E_DOWNLOADS (the downloads folder the window shell
// saves to) and MV_E2E_PAGE_DIR (when set, the page is served from this built page folder instead
// of the embedded one: the online run uses a page built for the local service).

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/json/json.hpp"
#include "shell/command_call.hpp"
#include "shell/startup.hpp"

namespace {

namespace fs = std::filesystem;
using mv::json::Value;

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string tail_file() { return env("MV_E2E_TAIL_FILE"); }
std::string mode() {
  std::string m = env("MV_E2E_MODE");
  return m == "online" || m == "restart" ? m : "offline";
}
bool online() { return mode() != "offline"; }

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void substitute(std::string& text, const std::string& marker, const Value& value) {
  auto at = text.find(marker);
  if (at != std::string::npos) text.replace(at, marker.size(), mv::json::write(value));
}

std::string scenario_script() {
  std::string text = read_file(MV_E2E_SCENARIO_FILE);
  substitute(text, "__TAIL_PATH__", Value(tail_file()));
  substitute(text, "__MODE__", Value(mode()));
  return text;
}

// A built page folder as the asset source; keys are "/index.html", "/assets/...".
class FolderAssets final : public mv::window::AssetSource {
 public:
  explicit FolderAssets(fs::path root) : root_(std::move(root)) {}
  std::optional<std::vector<std::uint8_t>> get(std::string_view key) const override {
    if (!key.starts_with('/') || key.find("..") != std::string_view::npos) return std::nullopt;
    fs::path path = root_ / fs::path(key.substr(1));
    if (!fs::is_regular_file(path)) return std::nullopt;
    std::string bytes = read_file(path);
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
  }
  std::vector<std::string> script_hashes(std::string_view) const override { return {}; }

 private:
  fs::path root_;
};

Value downloads() {
  Value files = Value::array();
  std::vector<fs::path> paths;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(env("MV_E2E_DOWNLOADS"), ec)) paths.push_back(entry.path());
  std::sort(paths.begin(), paths.end());
  for (const auto& path : paths) files.push_back({{"name", path.filename().string()}, {"text", read_file(path)}});
  return files;
}

bool text_at(const Value& v, const char* key, std::string& out) {
  if (!v.is_object() || !v.contains(key) || !v[key].is_string()) return false;
  out = v[key].get<std::string>();
  return true;
}

using Expect = std::function<void(bool, const std::string&)>;

bool has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// The download entry of this name in a listing of the downloads folder.
Value download_named(const Value& listing, const std::string& name) {
  if (listing.is_array())
    for (const auto& f : listing)
      if (f.value("name", "") == name) return f;
  return Value();
}

// Save as… wrote the redacted output to a new file and left the one already there alone.
void check_save(const Value& s, const Expect& expect) {
  if (!s.is_object()) return expect(false, "no report of Save as…");
  std::string output = s.value("output", "");
  expect(has(output, "<SECRET>") && !has(output, "hunter2"), "the paste view should show the redacted output: " + output);
  expect(s.value("total", "").starts_with("Redactions: total "), "the paste view should show the count");
  expect(s.contains("saved") && s["saved"].value("text", "") == output,
         "Save as… should save the output as \"redacted (1).txt\": " + s.value("saved", Value()).dump());
  expect(download_named(s.value("after", Value()), "redacted.txt").value("text", "") == "an earlier download\n",
         "the earlier redacted.txt should stay as it was");
  expect(s.value("after", Value()).size() == s.value("before", Value()).size() + 1, "Save as… should add one file");
}

// A suggested name with a path stays in the folder; a blob: link for a new window is saved too,
// and the page stays where it was.
void check_hostile(const Value& h, const Expect& expect) {
  if (!h.is_object()) return expect(false, "no report of the hostile downloads");
  bool named = false, opened = false;
  for (const auto& f : h.value("files", Value::array())) {
    named |= f.value("text", "") == "hostile name";
    opened |= f.value("text", "") == "opened as a new window";
  }
  expect(named && opened, "both hostile downloads should be saved in the folder: " + h.dump());
  expect(h.value("escaped", true) == false, "a suggested name must not leave the downloads folder");
  expect(h.value("location", "").starts_with("morvellan://localhost/"), "a download must not replace the page");
}

// The Streams view showed the appended lines redacted, dropped the one sent while paused, and
// exported what it showed.
void check_streams(const Value& s, const Expect& expect) {
  if (!s.is_object()) return expect(false, "no report of the Streams view");
  std::string text = s.value("text", "");
  expect(has(text, "first ") && has(text, "second ") && has(text, "third ") && has(text, "after-resume"),
         "the view should show every appended line: " + text);
  for (const char* secret : {"swordfish", "bob@example.org", "ghp_", "carol@example.net", "wJalrXUtnFEMI", "hunter4", "10.1.2.3"})
    expect(!has(text, secret), std::string("the view should show lines redacted, found ") + secret);
  expect(has(text, "<SECRET>") && has(text, "<EMAIL>"), "the view should show the markers: " + text);
  expect(!has(text, "while-paused") && s.value("shownWhilePaused", true) == false, "a line sent while paused should be dropped");
  auto lines = std::count(text.begin(), text.end(), '\n');
  expect(s.value("counters", "") == "Lines: " + std::to_string(lines) + " • Redactions: 0",
         "the counters should count the shown lines: " + s.value("counters", Value()).dump());
  expect(s.contains("exported") && s["exported"].value("text", "") == text,
         "Export should save the shown text as stream-redacted.txt: " + s.value("exported", Value()).dump());
  expect(s.contains("ended") && s["ended"].value("event", "") == "stream:ended", "Stop should end the stream");
  expect(s.value("textAfterStop", "") == text, "Stop should keep the text");
}

// A file dragged onto the header changed nothing; dragged onto the input field, its text became
// the input; the page never left.
void check_drop(const Value& d, const Expect& expect) {
  if (!d.is_object()) return expect(false, "no report of the dropped file");
  const std::string dropped = read_file(env("MV_E2E_DROP_FILE"));
  expect(!dropped.empty(), "the test should drag a file with some text");
  expect(d.value("inputAfterOutside", "?") == "", "a drop on the header should leave the input empty: " +
                                                        d.value("inputAfterOutside", Value()).dump());
  expect(d.value("input", "") == dropped, "the dropped file's text should become the input: " + d.value("input", Value()).dump());
  for (const char* key : {"locationAfterOutside", "location", "locationAfterMenu"})
    expect(d.value(key, "").starts_with("morvellan://localhost/"),
           std::string("the page should stay after the drop (") + key + "): " + d.value(key, Value()).dump());
}

// The pack's rule redacted the ticket through the page.
void check_ticket(const Value& r, const Expect& expect) {
  std::string ticket = r.value("ticket", "");
  expect(has(ticket, "<SECRET>") && !has(ticket, "TKT-123456-ABCD"), "the pack's rule should redact the ticket: " + ticket);
}

void check_rules(const Value& r, std::size_t rows, std::size_t custom, const Expect& expect) {
  if (!r.is_object()) return expect(false, "no report of the Rules view");
  expect(r.value("rows", 0u) == rows, "the Rules view should list " + std::to_string(rows) + " rules: " + r.dump());
  std::size_t customs = 0, built_in = 0;
  for (const auto& source : r.value("sources", Value::array())) {
    customs += source == "custom";
    built_in += source == "built-in";
  }
  expect(customs == custom && built_in + custom == rows, "the Rules view should show " + std::to_string(custom) +
                                                             " custom rules and the rest built in");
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
  check_save(r.value("save", Value()), expect);
  check_drop(r.value("drop", Value()), expect);
  check_hostile(r.value("hostile", Value()), expect);
  check_streams(r.value("streams", Value()), expect);
  check_rules(r.value("rules", Value()), 31, 0, expect);
  return failures;
}

// The online run: the footer shows the pack once applied, and its rule redacts.
std::vector<std::string> check_online(const Value& r) {
  std::vector<std::string> failures;
  auto expect = [&](bool ok, const std::string& what) {
    if (!ok) failures.push_back(what);
  };
  if (r.contains("error")) {
    failures.push_back("scenario failed: " + r["error"].dump());
    return failures;
  }
  expect(r.value("firstMode", "") == "• Online", "the footer should say Online: " + r.value("firstMode", ""));
  expect(r.value("firstFooter", "") == "Rules loaded: 32 (custom: 1)", "the first pack should give 32 rules");
  std::string etag;
  expect(text_at(r, "etag", etag) && !etag.empty(), "the applied pack should store its ETag: " + r.value("etag", Value()).dump());
  check_ticket(r, expect);
  expect(r.value("location", "").starts_with("morvellan://localhost/"), "the page should come from the asset scheme");
  return failures;
}

// The restart with the online run's data: the stored ETag brings the pack in force again; a
// second pack follows after going offline and online, the Rules view shows it.
std::vector<std::string> check_restart(const Value& r) {
  std::vector<std::string> failures;
  auto expect = [&](bool ok, const std::string& what) {
    if (!ok) failures.push_back(what);
  };
  if (r.contains("error")) {
    failures.push_back("scenario failed: " + r["error"].dump());
    return failures;
  }
  std::string stored, second_etag;
  expect(text_at(r, "storedEtag", stored) && !stored.empty(),
         "the page should start with the ETag it stored: " + r.value("storedEtag", Value()).dump());
  expect(r.value("restartFooter", "") == "Rules loaded: 32 (custom: 1)", "after the restart the pack should give 32 rules");
  expect(r.value("restartMode", "") == "• Online" && r.value("secondMode", "") == "• Online",
         "the footer should say Online: " + r.value("restartMode", "") + " / " + r.value("secondMode", ""));
  check_ticket(r, expect);
  expect(r.value("secondFooter", "") == "Rules loaded: 33 (custom: 2)", "the second pack should give 33 rules");
  expect(text_at(r, "secondEtag", second_etag) && !second_etag.empty() && stored != second_etag,
         "each applied pack should store its own ETag: " + r.value("storedEtag", Value()).dump() + " / " +
             r.value("secondEtag", Value()).dump());
  expect(r.value("dark", false) == true, "the theme switch should turn the page dark");
  check_rules(r.value("rules", Value()), 33, 2, expect);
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
  if (call.name == "e2e:step") {
    std::string where = args.contains("x") ? " " + args["x"].dump() + " " + args["y"].dump() : "";
    std::printf("E2E-STEP %s%s\n", args.value("name", "").c_str(), where.c_str());
    std::fflush(stdout);
    call.responder->resolve(nullptr);
    return true;
  }
  if (call.name == "e2e:proceed") {
    auto name = args.value("name", "");
    bool done = !name.empty() && name.find('/') == std::string::npos && fs::exists(fs::path(env("MV_E2E_SIGNAL_DIR")) / name);
    call.responder->resolve(done);
    return true;
  }
  if (call.name == "e2e:escaped") {
    auto name = args.value("name", "");
    fs::path folder = env("MV_E2E_DOWNLOADS");
    call.responder->resolve(fs::exists(folder.parent_path() / name) || fs::exists(folder.parent_path().parent_path() / name));
    return true;
  }
  if (call.name == "e2e:downloads") {
    call.responder->resolve(downloads());
    return true;
  }
  if (call.name == "e2e:report") {
    std::printf("E2E-REPORT %s\n", args.dump().c_str());
    auto failures = mode() == "online" ? check_online(args) : mode() == "restart" ? check_restart(args) : check(args);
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
      if (!online())
        builder.page_script("try { localStorage.setItem('offline', '1'); } catch (_) {}",
                            mv::window::ScriptTime::document_start);
      if (auto page = env("MV_E2E_PAGE_DIR"); !page.empty()) context.assets = std::make_unique<FolderAssets>(page);
      builder.page_script(scenario_script());
      return build(builder, std::move(context));
    };
    mv::shell::run_with(ops);
  } catch (const mv::shell::FatalError&) {
    return mv::shell::kStartupFailureExit;
  }
}
