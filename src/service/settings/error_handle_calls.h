// The hlxSV_ calls of message-text handles, error handles and log control.
//
// A message-text handle names an SvMessage that the application fills and writes to the history log
// itself; it never joins the process-wide list. An error handle names the error object into which the
// library's calls put the messages of their last failure (service/error_handles.h); the readers below
// take them apart, by index or the most recent one.
//
// Results: 0 success, 6 the handle is not registered, 8 no object could be made, 111 the buffer is too
// small (as much as fits is copied and the needed length reported), 4014 a null pointer, 6000 a log kind
// that is not defined, 6003 the error handle holds no messages, 6004 the message has no such item,
// 6005 a message class that is not defined, 6006 the service daemon cannot be started. The checks of a
// reader come in that order: handle, pointers, messages, item.
//
// Index rule: with n messages, index i reads message min(i, n) counted from 1 (0 reads the first); the
// forms without index read the most recent. Narrow copies zero the whole buffer and copy the text when
// it is shorter than the buffer, else its first size - 1 bytes (111); the needed length is the text's
// length + 1. Wide forms take sizes and needed lengths in bytes, read the narrow form into half as many
// bytes and widen it with the ANSI code page. Log kinds: 0 the history log, 2 the detail trace, 3 the
// entry/exit trace.
#pragma once

#include <cstdint>

#include "hlx/hlxsv.h"
#include "os/win_types.h"
