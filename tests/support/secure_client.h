// The client side of secure connections in tests: the toolkit's install data pointing at the
// toolkit built beside the tests, and a client key database (with its stash file) that trusts the
// given certificate authorities and is the one the secure-sockets settings name.
#pragma once

#include <string>
#include <vector>

namespace hlx::test {

// Creates the key database `kdb` (and its stash file beside it) trusting each DER certificate, and
// makes it the client's key database; false with the reason.
bool makeClientKeyDatabase(const std::string& kdb, const std::vector<std::vector<unsigned char>>& authorities,
                           std::string* why);

// The DER form of the first certificate of a PEM file; empty when there is none.
std::vector<unsigned char> derOfPemFile(const std::string& path);

}  // namespace hlx::test
