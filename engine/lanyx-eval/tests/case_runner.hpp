// Runs one source-text case and renders what came out as lines that a case
// file states as its expectations:
//
//   // expect: <repr of the value>
//   // error: <line>:<column>: <message>
//   // warning: <line>:<column>: <message>
//   // hint: <hint of the diagnostic above>
//   // | <further line of a repr that spans several lines>
//
// A case is code by default (its text is the body of a code block and the
// block's value is compared); `// mode: markup` evaluates it as a file and
// compares the repr of its content. Lines and columns count from 1, in the
// case file's own text; a diagnostic in another file is placed as
// `<path>:<line>:<column>`.
//
// The case is the file "/<name>" of a test world that also holds every file
// under `fixtures` (see `add_fixtures` for how packages are laid out there),
// so cases can import and include them.
#pragma once

#include <string>
#include <vector>

namespace lanyx_eval::testing {

// The case text's expectation lines, in order.
std::vector<std::string> expectations(const std::string& text);
// Evaluates the case and renders the outcome the same way.
std::vector<std::string> run_case(const std::string& name, const std::string& text, const std::string& fixtures);

}  // namespace lanyx_eval::testing
