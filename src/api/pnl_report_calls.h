#pragma once
// The backend's PnL report of the simulated trades, shared by the dashboard's Today's PnL and the
// daily PnL report.
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace api {

class ApiClient;

// GET /trading/pnl-report with days (when given), start and end (when not empty) and timezone;
// any status below 400.
QCoro::Task<json::Object> fetchPnlReport(ApiClient &client, std::optional<int> days, QString timezone,
                                         QString start = {}, QString end = {});
// GET /trading/pnl-report/export with format, start, end, timezone and language, in this order;
// the body's bytes unchanged (any status below 400).
QCoro::Task<QByteArray> fetchPnlReportExport(ApiClient &client, QString start, QString end, QString format,
                                             QString language, QString timezone);

} // namespace api
