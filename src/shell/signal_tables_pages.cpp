/*
 * Copies a signal screen's table request field by field into the dashboard's generic table query
 * and returns the JSON object that read yields, with no checks or defaults added here.
 */
#include "shell/signal_tables_pages.h"

#include "dashboard/dashboard_loaders.h"
#include "signals/signals_api.h"

namespace shell {

// The client is held by reference while the read is suspended, so it must outlive the returned
// task.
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

} // namespace shell
