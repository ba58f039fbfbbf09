#pragma once
// The backend's generic table reads that the dashboard's table widgets share: one page of a
// table by its name, with sorting, a search and a status or date filter.
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace api {

class ApiClient;

struct GenericTableQuery {
    QString table;  // one path segment of lower-case letters, digits and "_"
    int pageSize = 50;
    QString status;
    QString timezone;
    int page = 1;
    QString sortBy;
    QString sortDir;
    QString searchField;
    QStringList searchValues;
    QString date;
};

// A backend table name a path may carry: [a-z0-9_]+.
bool isValidGenericTableName(const QString &table);
// The query pairs of a table read in their order (every value is percent-encoded when sent).
QList<QPair<QString, QString>> genericTableQueryPairs(const GenericTableQuery &query);
// One page of a table as the browser reads it: `columns` (each as its compact text), `data` (the
// rows, when an array), `total` (0 when unreadable), `has_more` (when a boolean, else whether the
// rows past page `page` of `pageSize` fall short of the total) and `total_exact` (true unless a
// boolean says otherwise). Nothing when the reply has no column list: such a page cannot be shown.
struct GenericTablePage {
    QStringList columns;
    json::Array rows;
    qint64 total = 0;
    bool hasMore = false;
    bool totalExact = true;
};
std::optional<GenericTablePage> readGenericTablePage(const json::Object &reply, int page, int pageSize);

// GET /generic/data/<table> (200 only). A table name outside [a-z0-9_]+ fails (ApiError
// "invalid_table") without a request. `withToken` false sends no Authorization header.
QCoro::Task<json::Object> fetchGenericTableData(ApiClient &client, GenericTableQuery query, bool withToken = true);

} // namespace api
