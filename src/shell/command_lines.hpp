#pragma once
// Drives the back end without a window: one JSON request per input line, one JSON line per
// answer and per event.
//
// Request: {"cmd": NAME, "args": VALUE} (args default to {}), or {"cmd": NAME, "bytes": true} for
// a raw byte body, with an optional "id". Output lines: {"ok": VALUE} or {"err": TEXT} for each
// answer, in the order of the calls; an answer given after its call returned (sync_rules) is
// written when it comes and carries the request's "id" when it had one; every event as
// {"event": NAME, "payload": VALUE}. A line that is not such a request is answered with
// {"err": TEXT}; blank lines are skipped.

#include <istream>
#include <ostream>

namespace mv::shell {

// Serves requests until the end of `in`, then waits for pending answers and returns. Nothing is
// written to `out` after it returns. `in` is untied from any output stream while it serves.
void serve_command_lines(std::istream& in, std::ostream& out);

}  // namespace mv::shell
