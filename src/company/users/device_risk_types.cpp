#include "company/users/device_risk_types.h"

#include "company/common/company_admin_helpers.h"
#include "core/json_coercion.h"
#include "l10n/catalogue.h"

namespace company {

namespace {

QString upper(const QString &level) { return level.toUpper(); }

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

QString riskLevelOf(const json::Object &object)
{
    const json::Value *v = json::find(object, QStringLiteral("risk_level"));
    if (!v || v->is_null())
        return QStringLiteral("NONE");
    return json::compactText(v).toUpper();
}

QString riskScoreOf(const json::Object &object)
{
    const json::Value *v = json::find(object, QStringLiteral("risk_score"));
    const QString text = json::compactText(v);
    return text.isEmpty() ? QStringLiteral("0") : text;
}

QList<json::Object> objectsUnder(const json::Object &object, const char *key)
{
    QList<json::Object> objects;
    const json::Value *v = json::find(object, QString::fromLatin1(key));
    if (!v || !v->is_array())
        return objects;
    for (const json::Value &item : v->as_array()) {
        if (item.is_object())
            objects.append(item.as_object());
    }
    return objects;
}

QString deviceReference(const json::Object &device)
{
    const json::Value *v = json::find(device, QStringLiteral("installation_reference"));
    return (!v || v->is_null()) ? QStringLiteral("-") : json::compactText(v);
}

QString deviceLinkedAccounts(const json::Object &device)
{
    const json::Value *v = json::find(device, QStringLiteral("linked_accounts_30d"));
    const QString text = json::compactText(v);
    return text.isEmpty() ? QStringLiteral("0") : text;
}

QList<QPair<QString, QString>> deviceInfoRows(const l10n::AppLocalizations &l, const json::Object &device,
                                              const QString &timeZone)
{
    QString app = json::trimmedMemberText(device, "app_version");
    const QString build = json::trimmedMemberText(device, "app_build");
    if (!build.isEmpty())
        app = joinPresent(app, QLatin1Char('(') + build + QLatin1Char(')'));
    const QList<QPair<QString, QString>> all{
        {l.devicePlatform(), json::trimmedMemberText(device, "platform")},
        {l.deviceDeviceType(), json::trimmedMemberText(device, "device_type")},
        {l.deviceOperatingSystem(), joinPresent(json::trimmedMemberText(device, "os_name"), json::trimmedMemberText(device, "os_version"))},
        {l.deviceDeviceModel(), json::trimmedMemberText(device, "device_model")},
        {l.deviceAppVersion(), app},
        {l.deviceBrowser(), joinPresent(json::trimmedMemberText(device, "browser_name"), json::trimmedMemberText(device, "browser_version"))},
        {l.deviceFirstSeen(), formatTimestampInZone(json::find(device, QStringLiteral("first_seen_at")), timeZone).trimmed()},
        {l.deviceLastSeen(), formatTimestampInZone(json::find(device, QStringLiteral("last_seen_at")), timeZone).trimmed()},
    };
    QList<QPair<QString, QString>> rows;
    for (const auto &row : all) {
        if (!row.second.isEmpty())
            rows.append(row);
    }
    return rows;
}

QString deviceEventTitle(const l10n::AppLocalizations &l, const json::Object &event)
{
    const QString type = json::compactText(json::find(event, QStringLiteral("event_type")));
    return deviceEventTypeLabel(l, type) + QStringLiteral(" · ") + deviceRiskLabel(l, riskLevelOf(event))
           + QStringLiteral(" (") + riskScoreOf(event) + QLatin1Char(')');
}

QStringList deviceEventLines(const l10n::AppLocalizations &l, const json::Object &event, const QString &timeZone)
{
    QStringList lines;
    const QString created = formatTimestampInZone(json::find(event, QStringLiteral("created_at")), timeZone);
    if (!created.isEmpty())
        lines << created;
    const QString ip = json::compactText(json::find(event, QStringLiteral("ip_address")));
    if (!ip.isEmpty())
        lines << l.deviceIpAddress(ip);
    const json::Value *flags = json::find(event, QStringLiteral("risk_flags"));
    if (flags && flags->is_array()) {
        for (const json::Value &flag : flags->as_array()) {
            const QString text = deviceRiskFlagText(l, json::compactText(flag));
            if (!text.isEmpty())
                lines << text;
        }
    }
    return lines;
}

} // namespace company
