/*
 * Turns the JSON report of recorded installations into plain records, and those into the texts of
 * its rows. A fetch sends the query and checks the reply at its top level: a summary, list or
 * count of the wrong type throws, so the caller sees a failed load. Rows stay JSON until at()
 * reads one, and that reading is lenient: missing texts stay empty, and the title and subtitle put
 * the not-set label in their place.
 */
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

// The entries of a count object, largest count first.
QList<QPair<QString, qint64>> deviceCountChips(const json::Object *counts)
{
    QList<QPair<QString, qint64>> chips;
    // No count object means no chips, and the page then leaves out the group's heading as well.
    if (!counts)
        return chips;
    // A count that cannot be read as an integer keeps its name in the list with 0.
    for (const auto &entry : *counts)
        chips.append({json::toQString(entry.key()), json::coerceInt(entry.value()).value_or(0)});
    // Stable, so equal counts keep the order of the object: android 3, ios 7, web 3 becomes ios 7,
    // android 3, web 3.
    std::stable_sort(chips.begin(), chips.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    return chips;
}

DeviceInstallationsSummary readDeviceSummary(const json::Object &summary)
{
    // Totals stay text because the cards only print them; a missing or empty one becomes "0".
    const auto count = [&summary](const char *key) {
        const QString text = json::textOf(devicesMember(summary, key)).value_or(QString());
        return text.isEmpty() ? QStringLiteral("0") : text;
    };
    DeviceInstallationsSummary out;
    out.total = count("total_installations");
    out.new24h = count("new_installations_24h");
    out.new7d = count("new_installations_7d");
    out.byPlatform = deviceCountChips(json::object(devicesMember(summary, "by_platform")));
    out.byAppVersion = deviceCountChips(json::object(devicesMember(summary, "by_app_version")));
    return out;
}

// Trimmed so that a value of spaces only ends up empty, which is all that orNotSet() tests for.
QString deviceText(const json::Object &row, const char *key) { return json::textOf(devicesMember(row, key)).value_or(QString()).trimmed(); }

QString orNotSet(const QString &text, const QString &notSet) { return text.isEmpty() ? notSet : text; }

} // namespace

DeviceInstallation readDeviceInstallation(const json::Object &row)
{
    DeviceInstallation d;
    d.reference = json::memberText(row, "installation_reference");
    d.platform = deviceText(row, "platform");
    d.deviceType = deviceText(row, "device_type");
    d.osName = deviceText(row, "os_name");
    d.osVersion = deviceText(row, "os_version");
    d.appVersion = deviceText(row, "app_version");
    // Both times are kept as received; the subtitle tests them for blanks and converts them to the
    // user's zone.
    d.firstSeenAt = json::textOf(devicesMember(row, "first_seen_at")).value_or(QString());
    d.lastSeenAt = json::textOf(devicesMember(row, "last_seen_at")).value_or(QString());
    // Absent and null both leave linkedAccounts unset, which the subtitle shows as "0".
    if (const json::Value *accounts = devicesMember(row, "linked_accounts_30d"); accounts && !accounts->is_null())
        d.linkedAccounts = json::compactText(accounts);
    // Each entry adds one text, so a user that is not an object still takes a place, read as an
    // object without members. A blank name gives the email alone, otherwise the name follows it in
    // brackets.
    if (const json::Array *linked = json::array(devicesMember(row, "linked_users")))
        for (const json::Value &user : *linked) {
            const json::Object empty;
            const json::Object &u = user.is_object() ? user.as_object() : empty;
            const QString email = json::memberText(u, "email");
            const QString name = json::memberText(u, "name").trimmed();
            d.linkedUsers << (name.isEmpty() ? email : email + QStringLiteral(" (") + name + QLatin1Char(')'));
        }
    return d;
}

qsizetype DeviceInstallationRows::size() const { return m_rows ? qsizetype(m_rows->size()) : 0; }

// The index must lie below size(), which also guarantees that m_rows is set. An entry that is not
// an object gives nothing, yet still counts in size().
std::optional<DeviceInstallation> DeviceInstallationRows::at(qsizetype index) const
{
    const json::Value &item = (*m_rows)[size_t(index)];
    if (!item.is_object())
        return std::nullopt;
    return readDeviceInstallation(item.as_object());
}

// Takes the reply by value so that its data array can be moved into the rows instead of copied.
DeviceInstallationsReply readDeviceInstallations(json::Object reply, qint64 askedPage)
{
    DeviceInstallationsReply out;
    out.page = askedPage;
    if (const json::Value *summary = devicesMember(reply, "summary")) {
        if (!summary->is_object())
            throw std::runtime_error("Device installations summary that is not an object");
        out.summary = readDeviceSummary(summary->as_object());
    }
    if (json::Value *data = reply.if_contains("data")) {
        if (!data->is_array())
            throw std::runtime_error("Device installations data that is not a list");
        out.rows = DeviceInstallationRows(std::make_shared<const json::Array>(std::move(data->as_array())));
    }
    // An absent count gives nothing and the default below applies; one that is present but not
    // whole throws, so a malformed total cannot pass as 0.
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

// The coroutine keeps its own copy of the query across the wait, but only refers to the client,
// which must outlive the task.
QCoro::Task<DeviceInstallationsReply> fetchDeviceInstallations(api::ApiClient &client, DeviceInstallationsQuery query)
{
    api::Call call;
    call.path = QStringLiteral("/admin/device-installations");
    call.query.append({QStringLiteral("page"), QString::number(query.page)});
    // syncPaging() works out the last page from the same constant, so the size sent and the size
    // counted with must stay equal.
    call.query.append({QStringLiteral("page_size"), QString::number(kDeviceInstallationsPageSize)});
    call.query.append({QStringLiteral("timezone"), query.timezone});
    // Empty values are left out of the query.
    call.query.append({QStringLiteral("search"), query.search.trimmed()});
    call.query.append({QStringLiteral("platform"), query.platform});
    call.query.append({QStringLiteral("app_version"), query.appVersion});
    call.query.append({QStringLiteral("new_within"), query.newWithin});
    co_return readDeviceInstallations(co_await client.fetchObject(std::move(call)), query.page);
}

// Each part falls back on its own: platform "android", no device type, OS "Android" and version
// "14" give "android · n/a · Android 14" when notSet is "n/a".
QString deviceInstallationTitle(const DeviceInstallation &row, const QString &notSet)
{
    const QString dot = QStringLiteral(" · ");
    return (orNotSet(row.platform, notSet) + dot + orNotSet(row.deviceType, notSet) + dot + orNotSet(row.osName, notSet)
            + QLatin1Char(' ') + orNotSet(row.osVersion, notSet))
        .trimmed();
}

QString deviceInstallationSubtitle(const DeviceInstallation &row, const DeviceRowLabels &labels, const QString &timeZone)
{
    // A blank time must not reach the formatter; it shows the not-set label instead.
    const auto time = [&](const QString &text) {
        return text.trimmed().isEmpty() ? labels.notSet : company::formatTimestampInZone(text, timeZone).trimmed();
    };
    const QString sep = QStringLiteral(": ");
    return QStringList{labels.appVersion + sep + orNotSet(row.appVersion, labels.notSet),
                       labels.firstSeen + sep + time(row.firstSeenAt), labels.lastSeen + sep + time(row.lastSeenAt),
                       labels.linkedAccounts + sep + row.linkedAccounts.value_or(QStringLiteral("0")),
                       labels.linkedUsers + sep + (row.linkedUsers.isEmpty() ? labels.notSet : row.linkedUsers.join(QStringLiteral(", ")))}
        .join(QLatin1Char('\n'));
}

} // namespace platform_admin
