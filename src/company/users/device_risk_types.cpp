/*
 * Turns the JSON reply about an account's devices into a report and supplies the texts and colours
 * to display it. readDeviceRiskReply reads the level and score at once but keeps only pointers to
 * the device objects; DeviceRiskDevices::operator[] builds a full record from such a pointer on
 * each access. The pointers hold because the report shares ownership of the reply they point into.
 * The row, title and line functions then format these records and leave out empty parts.
 */
#include "company/users/device_risk_types.h"

#include "company/common/company_admin_helpers.h"
#include "core/json_coercion.h"
#include "l10n/catalogue.h"

namespace company {

namespace {

QString upper(const QString &level) { return level.toUpper(); }

// Empty parts are dropped before joining, so no stray space appears: "a" and "b" give "a b", "a"
// and an empty text give "a", and two empty texts give an empty one.
QString joinPresent(const QString &a, const QString &b)
{
    QStringList parts;
    if (!a.isEmpty())
        parts << a;
    if (!b.isEmpty())
        parts << b;
    return parts.join(QLatin1Char(' '));
}

} // namespace

QString deviceRiskLabel(const l10n::AppLocalizations &l, const QString &level)
{
    // levelOf already stores levels in upper case; doing it again here lets a caller pass a level
    // in any case.
    const QString u = upper(level);
    if (u == QLatin1String("LOW"))
        return l.deviceRiskLow();
    if (u == QLatin1String("MEDIUM"))
        return l.deviceRiskMedium();
    if (u == QLatin1String("HIGH"))
        return l.deviceRiskHigh();
    if (u == QLatin1String("CRITICAL"))
        return l.deviceRiskCritical();
    return l.deviceRiskNone();
}

// Only CRITICAL and the fallback use the caller's colours; the other three are fixed and do not
// follow what the caller passes.
QColor deviceRiskColor(const QString &level, const QColor &error, const QColor &outline)
{
    const QString u = upper(level);
    if (u == QLatin1String("LOW"))
        return QColor(0x21, 0x96, 0xF3);
    if (u == QLatin1String("MEDIUM"))
        return QColor(0xFF, 0x8F, 0x00);
    if (u == QLatin1String("HIGH"))
        return QColor(0xFF, 0x57, 0x22);
    if (u == QLatin1String("CRITICAL"))
        return error;
    return outline;
}

// Unlike levels, event codes are compared as written: "login_succeeded" in lower case is not
// recognized and comes back as it is.
QString deviceEventTypeLabel(const l10n::AppLocalizations &l, const QString &code)
{
    if (code == QLatin1String("ACCOUNT_REGISTERED"))
        return l.deviceEventAccountRegistered();
    if (code == QLatin1String("LOGIN_SUCCEEDED"))
        return l.deviceEventLoginSucceeded();
    return code;
}

QString deviceRiskFlagText(const l10n::AppLocalizations &l, const QString &code)
{
    if (code == QLatin1String("SECOND_ACCOUNT_SAME_INSTALLATION_30D"))
        return l.deviceFlagSecondAccountInstallation();
    if (code == QLatin1String("MULTIPLE_ACCOUNTS_SAME_INSTALLATION_30D"))
        return l.deviceFlagMultipleAccountsInstallation();
    if (code == QLatin1String("REGISTRATION_BURST_SAME_INSTALLATION_24H"))
        return l.deviceFlagBurstInstallation();
    if (code == QLatin1String("MULTIPLE_ACCOUNTS_SAME_IP_24H"))
        return l.deviceFlagMultipleAccountsIp();
    if (code == QLatin1String("REGISTRATION_BURST_SAME_IP_24H"))
        return l.deviceFlagBurstIp();
    return code;
}

namespace {

// Unknown levels are kept rather than replaced: "high" becomes "HIGH", and "other" becomes
// "OTHER", which the label and colour functions then treat like no risk.
QString levelOf(const json::Object &object)
{
    const json::Value *v = json::find(object, QStringLiteral("risk_level"));
    if (!v || v->is_null())
        return QStringLiteral("NONE");
    return json::compactText(v).toUpper();
}

// An empty text counts as missing too, so a title shows "(0)" instead of empty brackets.
QString textOrZero(const json::Object &object, std::string_view key)
{
    const QString text = json::memberCompactText(object, key);
    return text.isEmpty() ? QStringLiteral("0") : text;
}

// The objects of the list under `key`; a member that is neither a list nor null sets `malformed`.
template <typename Read>
void readObjects(const json::Object &object, const char *key, bool *malformed, Read read)
{
    const json::Value *v = json::find(object, QString::fromLatin1(key));
    if (!v || v->is_null())
        return;
    if (!v->is_array()) {
        // The flag is only ever raised here, so one flag can collect the result of several reads;
        // it is null when the caller does not ask, as in operator[].
        if (malformed)
            *malformed = true;
        return;
    }
    // Items are taken by reference, because readDeviceRiskReply stores the addresses of the
    // objects it is given; a copy made here would leave those pointers dangling.
    for (const json::Value &item : v->as_array()) {
        if (item.is_object())
            read(item.as_object());
    }
}

} // namespace

DeviceRiskEvent readDeviceRiskEvent(const json::Object &event)
{
    DeviceRiskEvent e;
    e.type = json::memberCompactText(event, "event_type");
    e.level = levelOf(event);
    e.score = textOrZero(event, "risk_score");
    e.createdAt = json::memberText(event, "created_at");
    e.ipAddress = json::memberCompactText(event, "ip_address");
    // Flags are treated more leniently than devices and events: a member that is no list just
    // leaves them empty and marks nothing malformed.
    const json::Value *flags = json::find(event, QStringLiteral("risk_flags"));
    if (flags && flags->is_array()) {
        for (const json::Value &flag : flags->as_array())
            e.flags << json::compactText(flag);
    }
    return e;
}

DeviceRiskDevice readDeviceRiskDevice(const json::Object &device, bool *malformed)
{
    DeviceRiskDevice d;
    const json::Value *reference = json::find(device, QStringLiteral("installation_reference"));
    if (reference && !reference->is_null())
        d.reference = json::compactText(reference);
    d.linkedAccounts = textOrZero(device, "linked_accounts_30d");
    d.platform = json::trimmedMemberText(device, "platform");
    d.deviceType = json::trimmedMemberText(device, "device_type");
    d.osName = json::trimmedMemberText(device, "os_name");
    d.osVersion = json::trimmedMemberText(device, "os_version");
    d.deviceModel = json::trimmedMemberText(device, "device_model");
    d.appVersion = json::trimmedMemberText(device, "app_version");
    d.appBuild = json::trimmedMemberText(device, "app_build");
    d.browserName = json::trimmedMemberText(device, "browser_name");
    d.browserVersion = json::trimmedMemberText(device, "browser_version");
    d.firstSeenAt = json::memberText(device, "first_seen_at");
    d.lastSeenAt = json::memberText(device, "last_seen_at");
    readObjects(device, "events", malformed, [&d](const json::Object &event) { d.events.append(readDeviceRiskEvent(event)); });
    return d;
}

// Each call reads the whole device again, events included, so keep the result when several fields
// are needed. The index is not checked. No flag is passed, since readDeviceRiskReply has already
// tested the events member.
DeviceRiskDevice DeviceRiskDevices::operator[](qsizetype index) const { return readDeviceRiskDevice(*m_devices[size_t(index)]); }

DeviceRiskReport readDeviceRiskReply(json::Object &&reply)
{
    DeviceRiskReport report;
    report.level = levelOf(reply);
    report.score = textOrZero(reply, "risk_score");
    // The level and score are read first because the reply is moved from here. Device addresses
    // are taken only after the move, from the object that stays alive with the report.
    auto kept = std::make_shared<const json::Object>(std::move(reply));
    bool malformed = false;
    // Only what the list needs for every device now: which elements are devices, and whether an
    // `events` member breaks the rule (what readDeviceRiskDevice reads of it).
    readObjects(*kept, "devices", &malformed, [&](const json::Object &device) {
        report.devices.m_devices.push_back(&device);
        // A device whose `events` is a number, say, still counts as a device: the report is marked
        // malformed, and reading that device later gives it no events.
        const json::Value *events = json::find(device, QStringLiteral("events"));
        if (events && !events->is_null() && !events->is_array())
            malformed = true;
    });
    // Copies of a report share this one reply, so their device pointers stay valid for as long as
    // any of them lives.
    report.devices.m_reply = std::move(kept);
    report.malformed = malformed;
    return report;
}

QList<QPair<QString, QString>> deviceInfoRows(const l10n::AppLocalizations &l, const DeviceRiskDevice &device,
                                              const QString &timeZone)
{
    QString app = device.appVersion;
    // Version "2.1" with build "45" gives "2.1 (45)", a build alone gives "(45)", and without a
    // build no brackets are added.
    if (!device.appBuild.isEmpty())
        app = joinPresent(app, QLatin1Char('(') + device.appBuild + QLatin1Char(')'));
    // All rows are built in display order first and the empty ones dropped afterwards. The times
    // are trimmed so that a blank one counts as empty.
    const QList<QPair<QString, QString>> all{
        {l.devicePlatform(), device.platform},
        {l.deviceDeviceType(), device.deviceType},
        {l.deviceOperatingSystem(), joinPresent(device.osName, device.osVersion)},
        {l.deviceDeviceModel(), device.deviceModel},
        {l.deviceAppVersion(), app},
        {l.deviceBrowser(), joinPresent(device.browserName, device.browserVersion)},
        {l.deviceFirstSeen(), formatTimestampInZone(device.firstSeenAt, timeZone).trimmed()},
        {l.deviceLastSeen(), formatTimestampInZone(device.lastSeenAt, timeZone).trimmed()},
    };
    QList<QPair<QString, QString>> rows;
    for (const auto &row : all) {
        if (!row.second.isEmpty())
            rows.append(row);
    }
    return rows;
}

QString deviceEventTitle(const l10n::AppLocalizations &l, const DeviceRiskEvent &event)
{
    // With type LOGIN_SUCCEEDED, level HIGH and score "70" this gives the login label, the
    // high-risk label and "(70)"; an unknown type shows its raw code.
    return deviceEventTypeLabel(l, event.type) + QStringLiteral(" · ") + deviceRiskLabel(l, event.level)
           + QStringLiteral(" (") + event.score + QLatin1Char(')');
}

QStringList deviceEventLines(const l10n::AppLocalizations &l, const DeviceRiskEvent &event, const QString &timeZone)
{
    QStringList lines;
    const QString created = formatTimestampInZone(event.createdAt, timeZone);
    if (!created.isEmpty())
        lines << created;
    if (!event.ipAddress.isEmpty())
        lines << l.deviceIpAddress(event.ipAddress);
    for (const QString &flag : event.flags) {
        // An unknown flag comes back as its own code and still gets a line; only an empty text is
        // skipped.
        const QString text = deviceRiskFlagText(l, flag);
        if (!text.isEmpty())
            lines << text;
    }
    return lines;
}

} // namespace company
