#pragma once
// The server registry's own requests: the region list, the health checks and the session checks.
// They never follow a redirect (a region that answers with one fails the check, and the session's
// token never travels to another address), never report server trouble, and end within the
// request's time limit.
#include "core/http.h"

#include <QCoro/QCoroTask>

namespace api {

// Sends `request` (GET, headers and time limit) and returns the reply whatever its status; throws
// net::TransportError when no reply arrived in time.
QCoro::Task<net::HttpReply> sendRegistryRequest(net::HttpRequest request);

} // namespace api
