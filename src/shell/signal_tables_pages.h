#pragma once
// The composition root's part of the signal tables browser: its registry kind, the page read it
// stands on and the hooks through which it opens registry pages.
#include "core/json.h"

#include <QCoro/QCoroTask>

namespace api { class ApiClient; }
namespace sig { struct SignalTableRequest; }

namespace shell {

class AppContext;

// The browser's page read: the dashboard's generic table read.
QCoro::Task<json::Object> readSignalTablePage(api::ApiClient &client, sig::SignalTableRequest request);
// Registers the browser as the registry's signal tables page on the context's services.
void registerSignalTablesKinds(AppContext &context);

} // namespace shell
