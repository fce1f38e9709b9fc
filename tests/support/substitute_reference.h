// The cases of tests/security/password_substitute_reference.py (both password-substitute forms
// computed apart from the library): one case a line, its kind first, then its inputs and expected
// outputs in hex ("-" for no bytes).
#pragma once

#include <string>
#include <vector>

namespace hlx::test {

// Runs the reference and splits its lines into words.
std::vector<std::vector<std::string>> substituteReferenceCases();

}  // namespace hlx::test
