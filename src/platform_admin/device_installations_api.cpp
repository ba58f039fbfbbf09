#include "platform_admin/device_installations_api.h"

#include "api/api_client.h"
#include "company/common/company_admin_helpers.h"
#include "core/json_coercion.h"
#include "platform_admin/admin_records.h"

#include <QStringList>

#include <algorithm>
#include <stdexcept>

namespace platform_admin {
namespace {

const json::Value *devicesMember(const json::Object &row, const char *key)
{
    return json::find(row, QString::fromLatin1(key));
}

} // namespace

DeviceInstallationsReply parseDeviceInstallations(const json::Object &reply, qint64 askedPage)
{
    DeviceInstallationsReply out;
    out.page = askedPage;
    if (const json::Value *summary = devicesMember(reply, "summary")) {
        if (!summary->is_object())
            throw std::runtime_error("Device installations summary that is not an object");
        out.summary = summary->as_object();
    }
    if (const json::Value *data = devicesMember(reply, "data")) {
        if (!data->is_array())
            throw std::runtime_error("Device installations data that is not a list");
        out.rows = data->as_array();
    }
    const auto whole = [&reply](const char *key) -> std::optional<qint64> {
        if (!devicesMember(reply, key))
            return std::nullopt;
        if (const std::optional<qint64> value = adminWholeNumber(reply, key))
            return value;
        throw std::runtime_error("Device installations count that is not a whole number");
    };
    out.total = whole("total").value_or(0);
    out.page = whole("page").value_or(askedPage);
    return out;
}

QCoro::Task<DeviceInstallationsReply> fetchDeviceInstallations(api::ApiClient &client, DeviceInstallationsQuery query)
{
    api::Call call;
    call.path = QStringLiteral("/admin/device-installations");
    call.query.append({QStringLiteral("page"), QString::number(query.page)});
    call.query.append({QStringLiteral("page_size"), QString::number(kDeviceInstallationsPageSize)});
    call.query.append({QStringLiteral("timezone"), query.timezone});
    // Empty values are left out of the query.
    call.query.append({QStringLiteral("search"), query.search.trimmed()});
    call.query.append({QStringLiteral("platform"), query.platform});
    call.query.append({QStringLiteral("app_version"), query.appVersion});
    call.query.append({QStringLiteral("new_within"), query.newWithin});
    json::Object reply = co_await client.fetchObject(std::move(call));
    // The rows are moved out of the reply, not copied; the rest is read as usual.
    json::Array rows;
    if (json::Value *data = reply.if_contains("data"); data && data->is_array()) {
        rows = std::move(data->as_array());
        data->emplace_array();
    }
    DeviceInstallationsReply parsed = parseDeviceInstallations(reply, query.page);
    parsed.rows = std::move(rows);
    co_return parsed;
}

QList<QPair<QString, qint64>> deviceCountChips(const json::Object *counts)
{
    QList<QPair<QString, qint64>> chips;
    if (!counts)
        return chips;
    for (const auto &entry : *counts)
        chips.append({json::toQString(entry.key()), json::coerceInt(entry.value()).value_or(0)});
    std::stable_sort(chips.begin(), chips.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    return chips;
}

QString deviceFieldText(const json::Value *value, const QString &notSet)
{
    const QString text = json::textOf(value).value_or(QString()).trimmed();
    return text.isEmpty() ? notSet : text;
}

QString deviceInstallationTitle(const json::Object &row, const QString &notSet)
{
    const auto field = [&](const char *key) { return deviceFieldText(devicesMember(row, key), notSet); };
    const QString dot = QStringLiteral(" · ");
    return (field("platform") + dot + field("device_type") + dot + field("os_name") + QLatin1Char(' ') + field("os_version"))
        .trimmed();
}

QString deviceInstallationSubtitle(const json::Object &row, const DeviceRowLabels &labels, const QString &timeZone)
{
    const auto field = [&](const char *key) { return deviceFieldText(devicesMember(row, key), labels.notSet); };
    const auto time = [&](const char *key) {
        const json::Value *value = devicesMember(row, key);
        return json::textOf(value).value_or(QString()).trimmed().isEmpty() ? labels.notSet
                                                                           : company::formatTimestampInZone(value, timeZone).trimmed();
    };
    QStringList users;
    if (const json::Array *linked = json::array(devicesMember(row, "linked_users")))
        for (const json::Value &user : *linked) {
            const json::Object empty;
            const json::Object &u = user.is_object() ? user.as_object() : empty;
            const QString email = json::memberText(u, "email");
            const QString name = json::memberText(u, "name").trimmed();
            users << (name.isEmpty() ? email : email + QStringLiteral(" (") + name + QLatin1Char(')'));
        }
    const json::Value *accounts = devicesMember(row, "linked_accounts_30d");
    const QString sep = QStringLiteral(": ");
    return QStringList{labels.appVersion + sep + field("app_version"), labels.firstSeen + sep + time("first_seen_at"),
                       labels.lastSeen + sep + time("last_seen_at"),
                       labels.linkedAccounts + sep + (accounts && !accounts->is_null() ? json::compactText(accounts) : QStringLiteral("0")),
                       labels.linkedUsers + sep + (users.isEmpty() ? labels.notSet : users.join(QStringLiteral(", ")))}
        .join(QLatin1Char('\n'));
}

} // namespace platform_admin
