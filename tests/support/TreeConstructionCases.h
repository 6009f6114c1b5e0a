#pragma once

// The html5lib tree-construction cases in tests/fixtures, read once for the
// parser's own test and for the comparison with the web engine.

#include <string>
#include <vector>

namespace zorvi::testkit {

struct TreeConstructionCase {
    std::string id; // file name and 1-based number within the file
    std::string data;
    std::string expected; // the tree in the cases' notation
    bool fragment = false;
    bool scriptingOnly = false;  // "#script-on"
    bool scriptingNever = false; // "#script-off"
};

std::vector<TreeConstructionCase> treeConstructionCases();

} // namespace zorvi::testkit
