#pragma once
// The desktop services the plug-ins use: system handlers and native dialogs. Implemented by the
// platform backend; main thread only. Dialog answers arrive later through their callbacks.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.hpp"

namespace mv::window {

enum class MessageKind { info, warning, error };

struct MessageDialog {
  std::string title;
  std::string message;
  MessageKind kind = MessageKind::info;
  std::vector<std::string> buttons;  // one (message) or two (accept first, then decline)
};

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
};

struct FileDialog {
  std::string title;
  std::vector<FileFilter> filters;
  std::optional<std::string> default_path;
  bool multiple = false;
  bool directory = false;
  bool save = false;
};

class Desktop {
 public:
  virtual ~Desktop() = default;
  virtual Result<void> open_uri(const std::string& uri) = 0;
  virtual Result<void> reveal(const std::vector<std::string>& paths) = 0;
  // `done` gets true when the first button was chosen.
  virtual void show_message(MessageDialog dialog, std::function<void(bool)> done) = 0;
  // `done` gets the chosen paths, or nothing when the dialog was cancelled.
  virtual void choose_files(FileDialog dialog, std::function<void(std::optional<std::vector<std::string>>)> done) = 0;
};

}  // namespace mv::window
