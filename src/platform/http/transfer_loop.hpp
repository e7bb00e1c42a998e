#pragma once
// One thread that waits for every running libcurl transfer at once (a multi handle), so that no
// other thread is held while a request waits for its server.

#include <functional>

#include <curl/curl.h>

namespace mv::http::detail {

// Hands a prepared easy handle to the transfer thread and returns at once. `finished` is called
// once on that thread with the transfer's result, after the handle has left the loop; the handle
// and everything its options point to must stay alive until then. The thread starts on first use
// and lives until the process ends.
void run_transfer(CURL* easy, std::function<void(CURLcode)> finished);

}  // namespace mv::http::detail
