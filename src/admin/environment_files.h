// The administration front ends of the environment export file (config/pi_ui_env_file.h): the default
// file name, the protection of an existing file or environment, and the product's codes.
//
// Export writes the current user's environment to the caller's file or, when none is given (null or
// empty), to "<install path>/<environment>.env"; an existing file is replaced only when `overwrite`
// is set, and a failed export leaves no file at that path. Import reads which environment a file
// holds into the caller's name buffer (101 units, wide; 101 bytes, narrow) and recreates it,
// replacing an environment of that name only when `replace` is set. The narrow forms take ANSI text
// and write the ANSI form of the file.
//
// Codes: 0; 4014 a required pointer is null; 80 the file exists and `overwrite` is 0; 8505 no such
// environment to export; 8506 the file's environment exists and `replace` is 0; for the default
// file, 4006 when no install path is recorded, 123 an environment name with a "/" (it would name
// another directory), 206 a path of 260 characters or more; else the store's or the Windows code.
#pragma once

#include <cstdint>

#include "hlx/hlxad.h"
#include "os/win_types.h"
