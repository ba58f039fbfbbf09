#include "shell/signal_tables_pages.h"

#include "dashboard/dashboard_loaders.h"
#include "shell/app_context.h"
#include "signals/signals_api.h"
#include "signals/tables/signal_tables_kinds.h"

namespace shell {

QCoro::Task<json::Object> readSignalTablePage(api::ApiClient &client, sig::SignalTableRequest request)
{
    dashboard::GenericTableQuery query;
    query.table = request.table;
    query.pageSize = request.pageSize;
    query.status = request.status;
    query.timezone = request.timezone;
    query.page = request.page;
    query.sortBy = request.sortBy;
    query.sortDir = request.sortDir;
    query.searchField = request.searchField;
    query.searchValues = request.searchValues;
    query.date = request.date;
    auto reading = dashboard::fetchGenericTableData(client, std::move(query));
    co_return co_await std::move(reading);
}

void registerSignalTablesKinds(AppContext &context)
{
    sig::registerSignalTablesKinds(context.widgetKinds,
                                   sig::SignalTablesServices{&context.signalsApi, &context.session, &context.signalsHooks});
}

} // namespace shell
