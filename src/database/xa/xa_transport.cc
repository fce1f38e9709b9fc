// Over the exported server-handle calls of the communications interface.
#include "database/xa/xa_transport.h"

#include "hlx/hlxco.h"

namespace hlx::xa {
namespace {

constexpr XaTransport kServerHandles{hlxCO_GetSrvHandle, hlxCO_ReleaseSrvHandle, hlxCO_ServerSend,
                                     hlxCO_ServerFlush, hlxCO_ServerReceive};
const XaTransport* testTransport = nullptr;

}  // namespace

const XaTransport& xaTransport() { return testTransport != nullptr ? *testTransport : kServerHandles; }

void setXaTransportForTesting(const XaTransport* transport) { testTransport = transport; }

}  // namespace hlx::xa
