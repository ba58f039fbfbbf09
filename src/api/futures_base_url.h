#pragma once
// The REST base address of the futures exchange, without a trailing slash.
#include "core/endpoints.h"

namespace api {

inline QString futuresRestBaseUrl() { return endpoints::base(endpoints::Service::FuturesRest); }

} // namespace api
