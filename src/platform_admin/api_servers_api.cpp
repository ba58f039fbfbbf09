/*
 * Reads the backend's region records into rows and form values, checks what is typed in the form,
 * and sends lists, saves and status changes through the API client. A fetched list stays as JSON,
 * and a row is parsed when ApiServerRows::at asks for it. On the way back the validators run first
 * and apiServerBody then normalises the same text, so both must trim, lower-case and strip alike.
 * Errors are not handled in the request coroutines but reach the caller that awaits them.
 */
#include "platform_admin/api_servers_api.h"

#include "api/api_client.h"
#include "api/server_registry.h"
#include "core/json_coercion.h"
#include "platform_admin/admin_records.h"

#include <QRegularExpression>

#include <stdexcept>

namespace platform_admin {
namespace {

QString apiServersStripSlashes(QString text)
{
    // "host//" becomes "host", and text made only of slashes becomes empty.
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}

} // namespace

ApiServerFieldError validateRequired(const QString &text)
{
    return text.trimmed().isEmpty() ? ApiServerFieldError::Required : ApiServerFieldError::None;
}

ApiServerFieldError validateRegionCode(const QString &text)
{
    if (validateRequired(text) != ApiServerFieldError::None)
        return ApiServerFieldError::Required;
    // Compiled once and shared by later calls. It allows 2 to 32 characters: " SG_1 " is tested as
    // "sg_1" and passes, "s" is too short and "1sg" starts with a digit.
    static const QRegularExpression rule(QStringLiteral("^[a-z][a-z0-9_]{1,31}$"));
    return rule.match(text.trimmed().toLower()).hasMatch() ? ApiServerFieldError::None : ApiServerFieldError::RegionCode;
}

ApiServerFieldError validateBaseUrl(const QString &text)
{
    if (validateRequired(text) != ApiServerFieldError::None)
        return ApiServerFieldError::Required;
    // Tested in the same trimmed, slash-free form that apiServerBody sends; changing one without
    // the other would check a different URL from the one saved.
    return api::isRegionRootUrl(apiServersStripSlashes(text.trimmed())) ? ApiServerFieldError::None
                                                                        : ApiServerFieldError::BaseUrl;
}

ApiServerFieldError validateSortOrder(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    // Empty or non-numeric text clears ok and reports SortOrder, not Required. 0 and 10000 pass;
    // -1 and 10001 fail.
    return ok && value >= 0 && value <= 10000 ? ApiServerFieldError::None : ApiServerFieldError::SortOrder;
}

ApiServer readApiServer(const json::Object &row)
{
    ApiServer server;
    server.id = adminWholeNumber(row, "id");
    try {
        // A record that is no valid region must still be listed so that an administrator can
        // correct it. The region then stays null and apiServerRowName falls back to the record's
        // own texts.
        if (std::optional<api::ServerRegion> region = api::parseServerRegion(row))
            server.region = std::make_shared<const api::ServerRegion>(std::move(*region));
    } catch (const api::RegionFormatError &) {
    }
    server.displayName = json::memberText(row, "display_name");
    server.regionCodeText = json::memberText(row, "region_code");
    server.regionCode = json::string(json::find(row, QStringLiteral("region_code"))).value_or(QString());
    server.baseUrl = json::string(json::find(row, QStringLiteral("base_url"))).value_or(QString());
    server.sortOrder = json::compactText(json::find(row, QStringLiteral("sort_order")));
    server.enabled = adminIsTrue(row, "is_enabled");
    server.isDefault = adminIsTrue(row, "is_default");

    ApiServerForm &form = server.form;
    form.regionCode = server.regionCodeText;
    const json::Object *names = json::object(json::find(row, QStringLiteral("display_names")));
    const auto name = [names](const char *key) {
        return names ? json::memberText(*names, key) : QString();
    };
    form.nameEn = name("en");
    // A record without an English entry in display_names starts the form with display_name, the
    // member apiServerBody also fills from the English name.
    if (form.nameEn.isEmpty())
        form.nameEn = server.displayName;
    form.nameMs = name("ms");
    form.nameZh = name("zh");
    form.nameZhHant = name("zh_Hant");
    form.baseUrl = json::memberText(row, "base_url");
    const json::Value *order = json::find(row, QStringLiteral("sort_order"));
    // A missing or null order offers 100 in the form, while server.sortOrder above keeps the text
    // for the list. An order of 0 is kept as 0.
    form.sortOrder = order && !order->is_null() ? json::compactText(order) : QStringLiteral("100");
    form.enabled = server.enabled;
    // A disabled server is never offered as the default, even if the record says both;
    // apiServerBody applies the same rule to what is sent.
    form.isDefault = form.enabled && server.isDefault;
    return server;
}

json::Object apiServerBody(const ApiServerForm &form)
{
    json::Object names;
    names["en"] = json::str(form.nameEn.trimmed());
    names["ms"] = json::str(form.nameMs.trimmed());
    names["zh"] = json::str(form.nameZh.trimmed());
    names["zh_Hant"] = json::str(form.nameZhHant.trimmed());
    json::Object body;
    body["region_code"] = json::str(form.regionCode.trimmed().toLower());
    body["display_name"] = json::str(form.nameEn.trimmed());
    body["display_names"] = std::move(names);
    body["base_url"] = json::str(apiServersStripSlashes(form.baseUrl.trimmed()));
    // toInt gives 0 for text that is not a number, so validateSortOrder has to pass before the
    // body is built.
    body["sort_order"] = form.sortOrder.trimmed().toInt();
    body["is_enabled"] = form.enabled;
    body["is_default"] = form.enabled && form.isDefault;
    return body;
}

QString apiServerRowName(const ApiServer &row, QStringView localeTag)
{
    if (row.region)
        return api::regionDisplayNameFor(*row.region, localeTag);
    return row.displayName.isEmpty() ? row.regionCodeText : row.displayName;
}

qint64 apiServerId(const ApiServer &row)
{
    if (row.id)
        return *row.id;
    // readApiServer leaves an unreadable id empty so the row can be shown; the exception comes
    // here, when a request needs the id for its path.
    throw std::runtime_error("An administration record without a numeric id");
}

qsizetype ApiServerRows::size() const { return m_rows ? qsizetype(m_rows->size()) : 0; }

// Parses the record anew on each call and returns an independent row. The index must be below
// size(), which is 0 without a list; as_object relies on the check in fetchAdminApiServers.
ApiServer ApiServerRows::at(qsizetype index) const { return readApiServer((*m_rows)[size_t(index)].as_object()); }

QCoro::Task<ApiServerRows> fetchAdminApiServers(api::ApiClient &client)
{
    api::Call call;
    call.path = QStringLiteral("/admin/app-regions");
    json::Array fetched = co_await client.fetchList(std::move(call));
    auto list = std::make_shared<const json::Array>(std::move(fetched));
    // Every entry is checked up front, so one bad entry fails the whole load instead of surfacing
    // later while a row is being built.
    for (const json::Value &item : *list) {
        if (!item.is_object())
            throw std::runtime_error("API server row that is not an object");
    }
    co_return ApiServerRows(std::move(list));
}

QCoro::Task<void> createApiServer(api::ApiClient &client, json::Object body)
{
    api::Call call;
    call.method = "POST";
    call.path = QStringLiteral("/admin/app-regions");
    call.body = json::Value(std::move(body));
    co_await client.perform(std::move(call));
}

QCoro::Task<void> updateApiServer(api::ApiClient &client, qint64 id, json::Object body)
{
    api::Call call;
    call.method = "PUT";
    call.path = QStringLiteral("/admin/app-regions/") + api::segment(id);
    call.body = json::Value(std::move(body));
    co_await client.perform(std::move(call));
}

QCoro::Task<void> setApiServerEnabled(api::ApiClient &client, qint64 id, bool enabled)
{
    api::Call call;
    call.method = "PUT";
    call.path = QStringLiteral("/admin/app-regions/") + api::segment(id) + QStringLiteral("/status");
    json::Object body;
    // The status path takes just this flag, so a row can be switched without sending its names or
    // URL again.
    body["is_enabled"] = enabled;
    call.body = json::Value(std::move(body));
    co_await client.perform(std::move(call));
}

} // namespace platform_admin
