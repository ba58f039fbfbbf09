/*
 * Fetches one page of a named table and reads the reply. fetchGenericTableData checks the table
 * name before it goes into the path, builds the query pairs and returns the raw JSON object.
 * readGenericTablePage turns such an object into a page; it needs the requested page number and
 * size, because the reply may not say whether more rows follow.
 */
#include "api/generic_table_calls.h"

#include "api/api_client.h"
#include "api/api_error.h"
#include "core/json_coercion.h"

#include <QRegularExpression>

namespace api {

bool isValidGenericTableName(const QString &table)
{
    static const QRegularExpression pattern(QStringLiteral("^[a-z0-9_]+$"));
    return pattern.match(table).hasMatch();
}

std::optional<GenericTablePage> readGenericTablePage(const json::Object &reply, int page, int pageSize)
{
    const json::Value *columns = reply.if_contains("columns");
    // Without a `columns` array there is no page at all; the other keys fall back to defaults.
    if (!columns || !columns->is_array())
        return std::nullopt;
    GenericTablePage read;
    for (const json::Value &column : columns->get_array())
        read.columns << json::compactText(column);
    if (const json::Array *data = json::array(reply.if_contains("data")))
        read.rows = *data;
    read.total = json::integer(reply.if_contains("total")).value_or(0);
    const json::Value *hasMore = reply.if_contains("has_more");
    // A boolean `has_more` wins; otherwise page 2 of size 50 with total 120 gives 100 < 120, so
    // more follow. Widening first keeps the product from overflowing int.
    read.hasMore = hasMore && hasMore->is_bool() ? hasMore->as_bool() : qint64(page) * pageSize < read.total;
    const json::Value *exact = reply.if_contains("total_exact");
    read.totalExact = exact && exact->is_bool() ? exact->as_bool() : true;
    return read;
}

QList<QPair<QString, QString>> genericTableQueryPairs(const GenericTableQuery &query)
{
    QList<QPair<QString, QString>> pairs;
    pairs.append({QStringLiteral("page"), QString::number(query.page)});
    pairs.append({QStringLiteral("page_size"), QString::number(query.pageSize)});
    pairs.append({QStringLiteral("sort_by"), query.sortBy});
    pairs.append({QStringLiteral("sort_dir"), query.sortDir});
    if (!query.searchField.isEmpty()) {
        QStringList values;
        for (const QString &value : query.searchValues)
            if (!value.trimmed().isEmpty())
                values.append(value);
        if (!values.isEmpty()) {
            // `search_value` takes the first value without the "__SQL_" prefix, or the very first
            // if all have it: "__SQL_x", "abc" sends "abc". `search_values` repeats for each
            // non-blank value, untrimmed and in order.
            QString first = values.first();
            for (const QString &value : values)
                if (!value.startsWith(QLatin1String("__SQL_"))) {
                    first = value;
                    break;
                }
            pairs.append({QStringLiteral("search_field"), query.searchField});
            pairs.append({QStringLiteral("search_value"), first});
            for (const QString &value : values)
                pairs.append({QStringLiteral("search_values"), value});
        }
    }
    pairs.append({QStringLiteral("status"), query.status});
    pairs.append({QStringLiteral("date"), query.date});
    pairs.append({QStringLiteral("timezone"), query.timezone});
    return pairs;
}

// The query is taken by value so it outlives suspension; `client` is a reference and must outlive
// the task. A rejected name surfaces as ApiError when the task is awaited.
QCoro::Task<json::Object> fetchGenericTableData(ApiClient &client, GenericTableQuery query, bool withToken)
{
    if (!isValidGenericTableName(query.table))
        throw ApiError(QStringLiteral("invalid_table"), QStringLiteral("Unknown table: ") + query.table);
    Call call;
    call.path = QStringLiteral("/generic/data/") + segment(query.table);
    call.rule = SuccessRule::Only200;
    call.query = genericTableQueryPairs(query);
    call.auth = withToken ? Auth::Bearer : Auth::None;
    co_return co_await client.fetchObject(std::move(call));
}

} // namespace api
