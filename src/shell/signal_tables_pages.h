#pragma once
// The page read the signal screens' API stands on: the dashboard's generic table read.
#include "core/json.h"

#include <QCoro/QCoroTask>

namespace api { class ApiClient; }
namespace sig { struct SignalTableRequest; }

namespace shell {

QCoro::Task<json::Object> readSignalTablePage(api::ApiClient &client, sig::SignalTableRequest request);

} // namespace shell
