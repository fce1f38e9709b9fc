// hlxCO_CreateProcessWithLogging: runs the toolkit's command tool as a hidden child whose standard
// output and error go to a log file, and waits for it (not exported).
//
// The tool is started from an argument vector (no shell, no search), so a label or path is one
// argument whatever characters it holds. A password goes to the child's standard input ("-pw -"),
// never into its arguments: the log's "Command line=" and the trace show `shown`, the command line
// with the password masked. The log gets a header (date MM/DD/YY, time HH:MM:SS, working directory,
// shown command line), the tool's output and a closing "****************** rc=<result>" line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ToolCommand {
    std::string program;                 // the tool's path
    std::vector<std::string> arguments;  // after the program's own name
    std::string shown;                   // the command line as logged and traced, secrets masked
    std::string input;                   // written to the child's standard input; wiped by the owner
};

// The tool's exit code (0 when it succeeded); 8411 when it ran longer than the wait (it goes on
// running and is reaped when it ends); or the Windows error of opening the log or starting the tool.
uint32_t hlxCO_CreateProcessWithLogging(const ToolCommand& command, const char16_t* workingDirectory,
                                        const char16_t* logFile);

// Tests: the wait for the tool in milliseconds (120,000 by default); returns the previous one.
uint32_t setToolWaitForTesting(uint32_t milliseconds);
