// The conversion tables the build generates, put where an installed library finds them: the install
// directory's "Shared" folder of the current HLX_ROOT. Tests whose code converts through the
// converter objects (the signon flows' user IDs, for one) call it in their set-up.
#pragma once

namespace hlx::test {

// Copies every generated table file; returns the number of files.
int installShippedTables();

}  // namespace hlx::test
