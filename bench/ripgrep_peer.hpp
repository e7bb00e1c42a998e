#pragma once
// ripgrep as a peer timing: one single-threaded run that passes every line of a file through and
// replaces each match of the 31 catalogue patterns, given as one -e each, with <SECRET>. Its
// default engine runs all 31; it searches line by line, so the private-key blocks, which span
// lines, are not found, and one replacement text serves every pattern: the output is not the
// redaction, only its time is compared.

#include <optional>
#include <string>
#include <vector>

namespace mv::bench {

class RipgrepPeer {
 public:
  // Empty when `rg` cannot be run from PATH.
  static std::optional<RipgrepPeer> find();

  const std::string& version() const { return version_; }  // "ripgrep 13.0.0"
  // The command line with the patterns left out, for the report.
  std::string command_text() const;

  // The seconds of one run over `file`, from the start of the process to its end, its output
  // read and dropped; empty when rg fails.
  std::optional<double> seconds(const std::string& file) const;

 private:
  std::vector<std::string> arguments(const std::string& file) const;

  std::string version_;
  std::vector<std::string> patterns_;
};

}  // namespace mv::bench
