// The Windows Sockets calls over BSD sockets.
//
// A socket is a 32-bit handle (the descriptor); kInvalidSocket (all bits set) means none. Every call
// that fails returns its Windows Sockets code (10054, 10060, 10061, 11001, ...) and also sets it as
// the thread's last error, as WSAGetLastError would report it. Sends never raise SIGPIPE, waits use
// poll, and closing a socket shuts it down first, so that another thread's blocking call on it ends
// as on Windows (an abortive close stays a reset). The address structures are the system's (sockaddr, addrinfo).
#pragma once

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>

namespace hlx::os {

using Socket = uint32_t;
inline constexpr Socket kInvalidSocket = 0xFFFFFFFFu;

// The Windows address families.
inline constexpr uint32_t kWinFamilyInet = 2;
inline constexpr uint32_t kWinFamilyInet6 = 23;
// The Windows family of a system family (0 for others).
uint32_t winFamilyOf(int systemFamily);

// A stream socket of the system family (TCP). kInvalidSocket on failure (the code in *error).
Socket socketOpen(int systemFamily, uint32_t* error);
// Shuts the socket down (both ways, errors ignored), then closes it; 0 or the code. A socket whose
// linger time is 0 (an abortive close) has only its receiving side shut down, so that the host sees
// a reset and no orderly end first.
uint32_t socketClose(Socket s);
// how: 0 the receiving side (ends a blocked receive; nothing is sent), 1 the sending side, 2 both.
uint32_t socketShutdown(Socket s, int how);

// Starts a connect without waiting: 0 when connected at once, 10035 while it is in progress, else
// the code. The socket is blocking again once socketConnectFinish has given its result.
uint32_t socketConnectStart(Socket s, const sockaddr* address, uint32_t length);
// Waits up to `milliseconds` for the connect to end: 258 when still in progress, else the
// connect's result (0 or the code).
uint32_t socketConnectWait(Socket s, uint32_t milliseconds);

// One send (at most `length` bytes); the count sent in *sent. 0 or the code.
uint32_t socketSend(Socket s, const void* data, uint32_t length, uint32_t* sent);
// One receive; *received is 0 when the peer closed. 0 or the code.
uint32_t socketReceive(Socket s, void* buffer, uint32_t length, uint32_t* received);

enum class SocketOption { kKeepAlive, kSendBuffer, kRecvBuffer, kSendTimeout, kRecvTimeout, kNoDelay, kReuseAddress, kV6Only };
// Time-outs are in milliseconds, the others plain words. 0 or the code.
uint32_t socketSetOption(Socket s, SocketOption option, uint32_t value);
uint32_t socketGetOption(Socket s, SocketOption option, uint32_t* value);
uint32_t socketSetLinger(Socket s, bool on, uint32_t seconds);
uint32_t socketGetLinger(Socket s, bool* on, uint32_t* seconds);

uint32_t socketBind(Socket s, const sockaddr* address, uint32_t length);
uint32_t socketListen(Socket s, int32_t backlog);
// Accepts one connection: the new socket in *out and its peer address (at most *length bytes).
uint32_t socketAccept(Socket s, Socket* out, sockaddr* peer, uint32_t* length);
// The local address (at most *length bytes; the length used on return).
uint32_t socketLocalAddress(Socket s, sockaddr* address, uint32_t* length);

// Waits until one of the sockets is readable: timeoutMs < 0 waits without limit. *readyIndex gets
// the first readable one; 258 when none became readable in time; 0 or the code.
uint32_t socketWaitReadable(const Socket* sockets, uint32_t count, int32_t timeoutMs, uint32_t* readyIndex);

// Name service: results as Windows Sockets codes (11001 for an unknown name, ...).
uint32_t socketGetAddrInfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result);
void socketFreeAddrInfo(addrinfo* list);
uint32_t socketGetNameInfo(const sockaddr* address, uint32_t length, char* host, uint32_t hostSize, int flags);
// The port (host order) of a service of the local services database; 10109 when it is not there.
uint32_t socketServicePort(const char* name, const char* protocol, uint16_t* port);
uint32_t socketHostName(char* buffer, uint32_t size);
// inet_addr: the dotted text's address in network order; 0xFFFFFFFF when it is none.
uint32_t socketInetAddr(const char* text);
// The dotted text of an address in network order into 16 bytes; false when it cannot be made.
bool socketInetNtoa(uint32_t address, char* text16);

// ---- Test hooks ----

// The next `count` connects fail at once with `code` (a Windows Sockets code), as a connect whose
// local ports are all in use (10048) would; a count of 0 ends it.
void failConnectsForTesting(uint32_t count, uint32_t code);

}  // namespace hlx::os
