/*
 * Tests Router, which takes a page message, checks its origin and window label, parses the
 * command, and sends it to a built-in plugin group or the application handler, or refuses it.
 * FakeDesktop records what it was asked to do and answers dialogs from preset fields, calling each
 * callback at once. RouterTest builds one Router from the real app context and four plugins. send
 * wraps each message in a ReplySlot whose main thread runs tasks immediately, so the single answer
 * is ready as soon as handle returns.
 */
#include "platform/window/router.hpp"

#include <gtest/gtest.h>

#include "config/app_context.hpp"

namespace mv::window {
namespace {

// Desktop services that record what they were asked and answer as told.
struct FakeDesktop final : Desktop {
  std::vector<std::string> opened;
  std::vector<std::vector<std::string>> revealed;
  std::vector<MessageDialog> messages;
  bool choice = true;
  std::optional<std::vector<std::string>> chosen;
  std::vector<FileDialog> file_dialogs;

  Result<void> open_uri(const std::string& uri) override {
    opened.push_back(uri);
    return {};
  }
  Result<void> reveal(const std::vector<std::string>& paths) override {
    revealed.push_back(paths);
    return {};
  }
  void show_message(MessageDialog dialog, std::function<void(bool)> done) override {
    messages.push_back(dialog);
    // The callback runs synchronously with the preset choice, so the reply is settled before
    // handle returns.
    done(choice);
  }
  void choose_files(FileDialog dialog, std::function<void(std::optional<std::vector<std::string>>)> done) override {
    file_dialogs.push_back(dialog);
    // chosen stays empty until a test sets it, so an open dialog shown before then answers null.
    done(chosen);
  }
};

struct Sink final : ReplySink {
  std::shared_ptr<std::vector<std::string>> out;
  void send(std::string text) override { out->push_back(std::move(text)); }
};

class RouterTest : public testing::Test {
 protected:
  RouterTest() {
    RouterParts parts;
    parts.context = &context_;
    parts.plugins = {&opener_plugin(), &shell_plugin(), &dialog_plugin(), &fs_plugin()};
    // Records every name that reaches the handler. Returning false for any name but redact makes
    // the router answer that the command was not found.
    parts.handler = [this](CommandCall call) {
      calls_.push_back(call.name);
      if (call.name != "redact") return false;
      call.responder->resolve(json::Value{{"redacted", "<SECRET>"}, {"total", 1}});
      return true;
    };
    parts.desktop = &desktop_;
    // The router's listen and emit commands act on this same hub, so tests can inspect its
    // listeners and scripts directly.
    parts.events = events_;
    parts.local_origins = {"morvellan://localhost"};
    router_ = std::make_unique<Router>(std::move(parts));
  }

  // The one answer the message got.
  std::string send(std::string text, std::string uri = "morvellan://localhost/index.html", std::string label = "main",
                   bool is_text = true) {
    // Each message gets its own slot, and the inline main thread sends in place. The EXPECT checks
    // that the router answered exactly once, refusals included, and empty text is returned if no
    // answer arrived.
    auto answers = std::make_shared<std::vector<std::string>>();
    auto sink = std::make_unique<Sink>();
    sink->out = answers;
    router_->handle(PageMessage{std::move(text), is_text, std::move(uri), std::move(label)},
                    std::make_shared<ReplySlot>(std::move(sink), MainThread{[](auto f) { f(); }, [] { return true; }}));
    EXPECT_EQ(answers->size(), 1u);
    return answers->empty() ? "" : answers->front();
  }

  std::string call(const std::string& cmd, const json::Value& args) {
    return send(json::Value{{"cmd", cmd}, {"args", args}}.dump());
  }

  // Wraps an error message in the failure answer format, which has ok set to false and an error
  // field.
  static std::string refused(const std::string& error) { return encode_failure(error); }

  // Members are initialized in declaration order before the constructor body builds router_ from
  // them, and events_ captures scripts_, which is declared before it.
  AppContext context_ = config::build_app_context();
  FakeDesktop desktop_;
  std::vector<std::string> scripts_;
  std::shared_ptr<EventHub> events_ =
      std::make_shared<EventHub>([this](std::string s) { scripts_.push_back(std::move(s)); });
  std::vector<std::string> calls_;
  std::unique_ptr<Router> router_;
};

TEST_F(RouterTest, ApplicationCommandsGoToTheHandler) {
  EXPECT_EQ(call("redact", {{"input", "x"}}), R"({"ok":true,"value":{"redacted":"<SECRET>","total":1}})");
  EXPECT_EQ(calls_, std::vector<std::string>{"redact"});
}

TEST_F(RouterTest, DeclinedNamesAreNotFound) {
  EXPECT_EQ(call("Redact", json::Value::object()), refused("Command Redact not found"));
  // Names are matched exactly: a capitalized name or one with a trailing space reaches the
  // handler, which declines it.
  EXPECT_EQ(call("sync_rules ", json::Value::object()), refused("Command sync_rules  not found"));
}

TEST_F(RouterTest, ListenAndUnlistenWorkInMain) {
  // listen answers with the new listener id, which is 1 for the first listener on this hub, and
  // unlisten takes that id as eventId.
  EXPECT_EQ(call("plugin:event|listen", {{"event", "stream:line"}, {"handler", 4}}), R"({"ok":true,"value":1})");
  EXPECT_EQ(events_->listener_count("stream:line"), 1u);
  EXPECT_EQ(call("plugin:event|unlisten", {{"event", "stream:line"}, {"eventId", 1}}), R"({"ok":true,"value":null})");
  EXPECT_EQ(events_->listener_count("stream:line"), 0u);
}

TEST_F(RouterTest, ListenChecksItsArguments) {
  // A missing or mistyped argument gives an error naming the argument and the command's short
  // name.
  EXPECT_EQ(call("plugin:event|listen", {{"event", "stream:line"}}),
            refused("invalid args `handler` for command `listen`: command listen missing required key handler"));
  EXPECT_EQ(call("plugin:event|listen", {{"event", 5}, {"handler", 1}}),
            refused("invalid args `event` for command `listen`: invalid type: integer `5`, expected a string"));
}

TEST_F(RouterTest, PageEmitReachesListeners) {
  call("plugin:event|listen", {{"event", "ping"}, {"handler", 2}});
  EXPECT_EQ(call("plugin:event|emit", {{"event", "ping"}, {"payload", {{"n", 1}}}}), R"({"ok":true,"value":null})");
  ASSERT_EQ(scripts_.size(), 1u);
  EXPECT_NE(scripts_[0].find(R"("payload":{"n":1})"), std::string::npos);
  // A plain string target other than main reaches no listener, while a WebviewWindow target
  // labelled main delivers a second script.
  call("plugin:event|emit_to", {{"target", "other"}, {"event", "ping"}});
  EXPECT_EQ(scripts_.size(), 1u);
  call("plugin:event|emit_to", {{"target", {{"kind", "WebviewWindow"}, {"label", "main"}}}, {"event", "ping"}});
  EXPECT_EQ(scripts_.size(), 2u);
}

TEST_F(RouterTest, WriteFileIsNotAllowedAndWritesNothing) {
  // The ACL refuses this before anything runs, so the handler never sees it.
  EXPECT_EQ(call("plugin:fs|write_file", {{"path", "/tmp/x"}, {"data", json::Value::array({1})}}),
            refused("Command plugin:fs|write_file not allowed by ACL"));
  EXPECT_TRUE(calls_.empty());
}

TEST_F(RouterTest, AnotherOriginIsRefusedWithoutRunningAnything) {
  auto text = json::Value{{"cmd", "redact"}, {"args", {{"input", "x"}}}}.dump();
  // A message from a foreign origin is refused by the ACL, for application and built-in commands
  // alike.
  EXPECT_EQ(send(text, "https://example.com/"), refused("Command redact not allowed by ACL"));
  auto listen = json::Value{{"cmd", "plugin:event|listen"}, {"args", {{"event", "a"}, {"handler", 1}}}}.dump();
  EXPECT_EQ(send(listen, "https://example.com/"), refused("Command plugin:event|listen not allowed by ACL"));
  EXPECT_TRUE(calls_.empty());
  EXPECT_EQ(events_->listener_count("a"), 0u);
}

TEST_F(RouterTest, AnotherWindowIsRefused) {
  auto listen = json::Value{{"cmd", "plugin:event|listen"}, {"args", {{"event", "a"}, {"handler", 1}}}}.dump();
  // The origin is local but the window label is settings, and the ACL refuses it too, so it also
  // checks the label.
  EXPECT_EQ(send(listen, "morvellan://localhost/", "settings"), refused("Command plugin:event|listen not allowed by ACL"));
}

TEST_F(RouterTest, OpenUrlStaysInsideTheOpenerScope) {
  EXPECT_EQ(call("plugin:opener|open_url", {{"url", "https://example.com/docs"}}), R"({"ok":true,"value":null})");
  EXPECT_EQ(call("plugin:opener|open_url", {{"url", "mailto:someone@example.com"}}), R"({"ok":true,"value":null})");
  // Only the https and mailto addresses reach open_uri; the others are refused and never recorded.
  EXPECT_EQ(call("plugin:opener|open_url", {{"url", "ftp://example.com/"}}),
            refused("url not allowed by the opener scope: ftp://example.com/"));
  EXPECT_EQ(call("plugin:opener|open_url", {{"url", "file:///etc/passwd"}}),
            refused("url not allowed by the opener scope: file:///etc/passwd"));
  EXPECT_EQ(desktop_.opened, (std::vector<std::string>{"https://example.com/docs", "mailto:someone@example.com"}));
}

TEST_F(RouterTest, RevealNeedsExistingAbsolutePaths) {
  EXPECT_EQ(call("plugin:opener|reveal_item_in_dir", {{"paths", json::Value::array({"/"})}}), R"({"ok":true,"value":null})");
  // The singular path key is read too: a relative path is reported as not existing, and an empty
  // paths list has its own error. Only the root path reaches reveal.
  EXPECT_EQ(call("plugin:opener|reveal_item_in_dir", {{"path", "relative"}}), refused("path does not exist: relative"));
  EXPECT_EQ(call("plugin:opener|reveal_item_in_dir", {{"paths", json::Value::array()}}), refused("no path to reveal"));
  EXPECT_EQ(desktop_.revealed.size(), 1u);
}

TEST_F(RouterTest, SpawnIsAlwaysRefused) {
  for (const char* program : {"sh", "/bin/ls", "", "powershell"}) {
    // The scope refuses every program, even an empty name, and the error repeats the program as
    // given.
    EXPECT_EQ(call("plugin:shell|spawn", {{"program", program}, {"args", json::Value::array({"-c", "true"})}}),
              refused(std::string("program not allowed on the configured shell scope: ") + program));
  }
  EXPECT_EQ(call("plugin:shell|spawn", json::Value::object()),
            refused("invalid args `program` for command `spawn`: command spawn missing required key program"));
}

TEST_F(RouterTest, ShellOpenFollowsItsBuiltInRule) {
  EXPECT_EQ(call("plugin:shell|open", {{"path", "https://example.com"}}), R"({"ok":true,"value":null})");
  EXPECT_EQ(call("plugin:shell|open", {{"path", "tel:12345"}}), R"({"ok":true,"value":null})");
  // These five targets all fail the open rule; only the two accepted targets above reach open_uri.
  for (const char* target : {"file:///etc/passwd", "https://", "https://x", "/usr/bin/xterm", "javascript:alert(1)"}) {
    auto answer = call("plugin:shell|open", {{"path", target}});
    EXPECT_NE(answer.find("target not allowed by the shell's open rule"), std::string::npos) << target;
  }
  EXPECT_EQ(desktop_.opened, (std::vector<std::string>{"https://example.com", "tel:12345"}));
}

TEST_F(RouterTest, EveryFileCommandIsRefusedByTheEmptyScope) {
  for (const char* command : {"exists", "mkdir", "read_dir", "read_file", "read_text_file", "read_text_file_lines"}) {
    // Every fs command, exists included, gives the same error that repeats the requested path.
    EXPECT_EQ(call(std::string("plugin:fs|") + command, {{"path", "/etc/hostname"}}),
              refused("forbidden path: /etc/hostname"));
  }
  // The continuation command looks up a resource id; none was ever created, so id 1 is unknown.
  EXPECT_EQ(call("plugin:fs|read_text_file_lines_next", {{"rid", 1}}), refused("unknown resource id 1"));
}

TEST_F(RouterTest, DialogsAnswerTheChoice) {
  desktop_.choice = false;
  EXPECT_EQ(call("plugin:dialog|confirm", {{"message", "Delete?"}}), R"({"ok":true,"value":false})");
  desktop_.choice = true;
  EXPECT_EQ(call("plugin:dialog|ask", {{"message", "Sure?"}, {"title", "T"}, {"kind", "warning"}}),
            R"({"ok":true,"value":true})");
  EXPECT_EQ(call("plugin:dialog|message", {{"message", "Hi"}}), R"({"ok":true,"value":null})");
  ASSERT_EQ(desktop_.messages.size(), 3u);
  // confirm shows OK and Cancel buttons, and message without a title gets the application's name
  // as its title.
  EXPECT_EQ(desktop_.messages[0].buttons, (std::vector<std::string>{"OK", "Cancel"}));
  EXPECT_EQ(desktop_.messages[1].title, "T");
  EXPECT_EQ(desktop_.messages[1].kind, MessageKind::warning);
  EXPECT_EQ(desktop_.messages[2].title, "morvellan-client");
  // An unknown kind string is an argument error rather than falling back to a default kind.
  EXPECT_EQ(call("plugin:dialog|message", {{"message", "Hi"}, {"kind", "loud"}}),
            refused("invalid args `kind` for command `message`: unknown dialog kind loud"));
}

TEST_F(RouterTest, FileDialogsAnswerPathsOrNull) {
  EXPECT_EQ(call("plugin:dialog|open", json::Value::object()), R"({"ok":true,"value":null})");
  desktop_.chosen = std::vector<std::string>{"/a.log", "/b.log"};
  EXPECT_EQ(call("plugin:dialog|open", {{"multiple", true}, {"filters", json::Value::array({json::Value{{"name", "Logs"}, {"extensions", json::Value::array({"log"})}}})}}),
            R"({"ok":true,"value":["/a.log","/b.log"]})");
  // save uses the same preset choice and answers its first path as a single string.
  EXPECT_EQ(call("plugin:dialog|save", {{"defaultPath", "out.txt"}}), R"({"ok":true,"value":"/a.log"})");
  ASSERT_EQ(desktop_.file_dialogs.size(), 3u);
  EXPECT_EQ(desktop_.file_dialogs[1].filters.at(0).extensions, std::vector<std::string>{"log"});
  EXPECT_TRUE(desktop_.file_dialogs[2].save);
  // filters must be an array, so a string fails with a sequence type error.
  EXPECT_EQ(call("plugin:dialog|open", {{"filters", "log"}}),
            refused("invalid args `filters` for command `open`: invalid type: string \"log\", expected a sequence"));
}

TEST_F(RouterTest, GroupsWithoutAnEquivalentSaySo) {
  for (const char* cmd : {"plugin:menu|new", "plugin:tray|new", "plugin:image|new", "plugin:window|title",
                          "plugin:webview|webview_size", "plugin:path|join", "plugin:resources|close"}) {
    // These groups give their own unsupported answer, which differs from the not-found answer the
    // handler produces for names it declines.
    EXPECT_EQ(call(cmd, json::Value::object()), refused(std::string("Command ") + cmd + " is not supported by this window shell"));
  }
}

TEST_F(RouterTest, AppGroupTellsTheIdentity) {
  EXPECT_EQ(call("plugin:app|name", json::Value::object()), R"({"ok":true,"value":"morvellan-client"})");
  EXPECT_EQ(call("plugin:app|version", json::Value::object()), R"({"ok":true,"value":"0.1.0"})");
  EXPECT_EQ(call("plugin:app|shell_version", json::Value::object()), R"({"ok":true,"value":"0.1.0"})");
  EXPECT_EQ(call("plugin:app|identifier", json::Value::object()), R"({"ok":true,"value":"com.morvellan.client"})");
}

TEST_F(RouterTest, MalformedMessagesAreRefusedAndRunNothing) {
  // A non-text message is refused before parsing, whatever it contains.
  EXPECT_EQ(send("42", "morvellan://localhost/", "main", false), refused("invalid IPC message: expected a JSON text"));
  // Empty or truncated text, a non-object, a missing or mistyped cmd, and invalid UTF-8 each fail
  // as an invalid IPC message.
  for (const char* text : {"", "{", "null", "[]", R"({"cmd":1})", R"({"args":{}})", "\xff\xfe"}) {
    EXPECT_TRUE(send(text).starts_with(R"({"ok":false,"error":"invalid IPC message: )")) << text;
  }
  EXPECT_TRUE(calls_.empty());
}

TEST_F(RouterTest, ArgumentsOfTheWrongShapeAreArgumentErrors) {
  for (const char* cmd : {"plugin:event|listen", "plugin:opener|open_url", "plugin:shell|open", "plugin:dialog|message",
                          "plugin:fs|exists"}) {
    // Arguments must be a JSON object: null, a number, an array and a string each fail as an
    // argument error for every command listed.
    for (const json::Value& args : {json::Value(nullptr), json::Value(7), json::Value::array({1, 2}), json::Value("x")}) {
      auto answer = call(cmd, args);
      EXPECT_TRUE(answer.starts_with(R"({"ok":false,"error":"invalid args `)")) << cmd << " " << args.dump() << answer;
    }
  }
}

}  // namespace
}  // namespace mv::window
