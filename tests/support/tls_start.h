#ifndef TESTS_SUPPORT_TLS_START_H
#define TESTS_SUPPORT_TLS_START_H

#include "net/tls.h"

// The start of TLS, which the library leaves to its user, as a client of Schannel would
// write it: Schannel's dispatch table (unless a test has put its own in place), client
// credentials acquired once for the process, a filter for the framing that knows the
// server's name, the first handshake message, and the wait for the handshake. The
// framing's connection must be up.
//
// 0 when the filter is established; otherwise the failing status of the first message,
// SEC_E_INTERNAL_ERROR when it could not be sent, WAIT_TIMEOUT when the handshake did not
// end in time, or SEC_E_INVALID_TOKEN when it failed. The filter stays installed either way
// (passing nothing in the clear); *filter, when asked for, gets a reference to it.
LONG StartTls(VNetFraming& framing, const wchar_t* serverName, VNetSSLFraming** filter = nullptr,
              DWORD timeout = 10000);

#endif
