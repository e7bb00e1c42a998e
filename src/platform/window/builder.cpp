/*
 * Collects plug-ins, one command handler and page scripts, then builds the running application
 * from the context record. build checks the record, creates the platform engine and wires it up in
 * a fixed order: asset scheme, page scripts, navigation filter, window, router, the "ipc" message
 * handler, and finally the start page. Everything the engine's callbacks refer to is kept in one
 * heap-allocated App::State that the returned App owns. Because the State never moves, references
 * taken into it during build stay valid for the life of the App.
 */
#include "platform/window/builder.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/window/asset_protocol.hpp"
#include "platform/window/desktop.hpp"
#include "platform/window/engine.hpp"
#include "platform/window/events.hpp"
#include "platform/window/navigation.hpp"
#include "platform/window/reply.hpp"
#include "platform/window/router.hpp"

namespace mv::window {

// The engine's callbacks capture references to engine, router and context, so all three live
// together here. Members are destroyed in reverse order: router, then engine, then context.
struct App::State {
  AppContext context;
  std::unique_ptr<Engine> engine;
  std::unique_ptr<Router> router;
};

App::App(std::unique_ptr<State> state) : state_(std::move(state)) {}
App::~App() = default;

void App::run() {
  state_->engine->run();
  // Keeps the [[noreturn]] promise of App::run even if the engine's run ever returned.
  std::abort();  // the engine's run does not return
}

Builder& Builder::plugin(const Plugin& plugin) {
  // Only the address is kept and later handed to the Router, so the Plugin must outlive both the
  // Builder and the App built from it.
  plugins_.push_back(&plugin);
  return *this;
}

Builder& Builder::invoke_handler(CommandHandler handler) {
  handler_ = std::move(handler);
  return *this;
}

Builder& Builder::page_script(std::string source, ScriptTime when) {
  page_scripts_.emplace_back(std::move(source), when);
  return *this;
}

namespace {

// Guarantees what build later relies on without checking again: exactly one window with create
// set, so the find_if in build always finds it; a non-null asset source, so it can be
// dereferenced; and a non-empty icon. Two windows with create set fail with "... asks for 2".
Result<void> check_context(const AppContext& context) {
  const auto& windows = context.config.app.windows;
  auto created = std::count_if(windows.begin(), windows.end(), [](const WindowConfig& w) { return w.create; });
  if (created != 1) return make_error("this window shell shows exactly one window, the record asks for " + std::to_string(created));
  if (!context.assets) return make_error("the application context has no asset source");
  const Icon& icon = context.default_window_icon;
  if (!icon.rgba || icon.width == 0 || icon.height == 0) return make_error("the default window icon is empty");
  return {};
}

}  // namespace

Result<std::unique_ptr<App>> Builder::build(AppContext context) {
  if (auto ok = check_context(context); !ok) return Error{ok.error()};
  auto state = std::make_unique<App::State>();
  state->context = std::move(context);
  state->engine = make_engine();
  Engine& engine = *state->engine;
  if (auto ok = engine.init(state->context.config.identifier); !ok) return Error{ok.error()};

  // ctx points into the heap State, so it stays valid after state is moved into the App.
  const AppContext& ctx = state->context;
  const WindowConfig& window =
      *std::find_if(ctx.config.app.windows.begin(), ctx.config.app.windows.end(), [](const auto& w) { return w.create; });

  std::vector<std::string> local_origins{std::string(kAssetOrigin)};
  std::string start_url = std::string(kAssetOrigin) + "/" + window.url;
  if (ctx.config.build.dev_url) {
    local_origins.push_back(ctx.config.build.dev_url->origin());
    start_url = ctx.config.build.dev_url->text();
  }

  MainThread main{[&engine](std::function<void()> task) { engine.post(std::move(task)); },
                  [&engine] { return engine.on_main_thread(); }};
  // The hub is shared because both the Router and the app handle made below hold it; its
  // deliveries run as scripts in the web view.
  auto events = std::make_shared<EventHub>([&engine](std::string script) { engine.evaluate(std::move(script)); });

  const AssetSource& assets = *ctx.assets;
  // Each request path goes through resolve_asset; no match returns nullopt, which the engine
  // answers as not found.
  engine.serve_scheme(std::string(kAssetScheme), [&assets](std::string_view path) -> std::optional<SchemeResponse> {
    auto found = resolve_asset(path, assets);
    if (!found) return std::nullopt;
    return std::move(found->response);
  });
  // Plug-ins with an empty script add nothing; the others always run at document_start.
  for (const Plugin* p : plugins_)
    if (!p->page_script.empty()) engine.add_page_script(std::string(p->page_script), ScriptTime::document_start);
  // The sources are moved out here, and handler_ below, so they are left moved-from after build.
  for (auto& [source, when] : page_scripts_) engine.add_page_script(std::move(source), when);
  // The filter holds its own copy of the origins, independent of this stack frame.
  engine.set_navigation_filter([local_origins](std::string_view uri, bool new_window) {
    return navigation_verdict(uri, new_window, local_origins);
  });

  if (auto ok = engine.create_window(window, ctx.default_window_icon); !ok) return Error{ok.error()};

  state->router = std::make_unique<Router>(RouterParts{&ctx, plugins_, std::move(handler_), &engine.desktop(), events,
                                                       make_app_handle(events, main), local_origins});
  Router& router = *state->router;
  // Each message gets a fresh ReplySlot pairing the engine's sink with the main-thread poster.
  engine.on_message("ipc", [&router, main](PageMessage message, std::unique_ptr<ReplySink> sink) {
    router.handle(message, std::make_shared<ReplySlot>(std::move(sink), main));
  });
  // The page is loaded only after the scheme, scripts, filter and message handler are in place.
  engine.load(start_url);
  return std::make_unique<App>(std::move(state));
}

}  // namespace mv::window
