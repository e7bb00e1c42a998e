#pragma once
// The desktop services on GTK: default handlers through GIO, dialogs as GTK dialogs.

#include <functional>
#include <memory>

#include <gtk/gtk.h>

#include "platform/window/desktop.hpp"

namespace mv::window {

// `parent` gives the window dialogs belong to (may give null before it exists).
std::unique_ptr<Desktop> make_gtk_desktop(std::function<GtkWindow*()> parent);

}  // namespace mv::window
