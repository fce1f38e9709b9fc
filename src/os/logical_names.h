// The one place where the names the library gives its files ("hlxcomsg.dll", "hlxsvd.exe",
// "tsq7ssl.dll") become the files that stand for them on Linux.
//
// The code keeps the logical names (they appear in messages and traces) and asks here for the file:
// a code library "name.dll" is "libname.so", a message-resource library "name.dll" is the catalogue
// "name.cat", a program "name.exe" is "name". Names are matched without regard to case, as Windows
// does, and the file name is lower case.
#pragma once

#include <string>
#include <string_view>

namespace hlx::os {

enum class LogicalKind { CodeLibrary, MessageResource, Program };

// The file name that stands for a logical name (no directory).
std::string fileForLogicalName(std::string_view logicalName, LogicalKind kind);

// The full path of a program: in $HLX_PROGRAM_DIR when set, else in the install's "bin" directory.
std::string programPath(std::string_view logicalName);

// The program in the "bin" directory of an install at `installRoot` (the install layout) when an
// executable file is there; otherwise programPath(logicalName). An empty root looks nowhere else.
std::string programPathIn(std::string_view installRoot, std::string_view logicalName);

// The full path of a code library in the install's "lib" directory, or the bare file name (for the
// dynamic loader's search) when it is not there.
std::string codeLibraryPath(std::string_view logicalName);

}  // namespace hlx::os
