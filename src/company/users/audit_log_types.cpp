#include "company/users/audit_log_types.h"

#include "api/api_error.h"
#include "company/common/company_admin_helpers.h"
#include "core/json_coercion.h"
#include "company/users/company_users_api.h"
#include "l10n/catalogue.h"


namespace company {

namespace {

using L = l10n::AppLocalizations;
using Text = QString (L::*)() const;

struct ActionText {
    const char *code;
    Text text;
};

const ActionText kActions[] = {
    {"account.registered", &L::auditAccountRegistered},
    {"account.approved", &L::auditAccountApproved},
    {"account.status_changed", &L::auditAccountStatusChanged},
    {"auth.login", &L::auditLogin},
    {"auth.login_failed", &L::auditLoginFailed},
    {"auth.logout", &L::auditLogout},
    {"auth.app_closed", &L::auditAppClosed},
    {"session.expired", &L::auditSessionExpired},
    {"session.revoked", &L::auditSessionRevoked},
    {"account_reset.requested", &L::auditResetRequested},
    {"account_reset.completed", &L::auditResetCompleted},
    {"password.changed", &L::auditPasswordChanged},
    {"profile.name_changed", &L::auditNameChanged},
    {"profile.timezone_changed", &L::auditTimezoneChanged},
    {"authenticator.enabled", &L::auditAuthenticatorEnabled},
    {"authenticator.reconfiguration_started", &L::auditAuthenticatorSetupStarted},
    {"authenticator.reconfigured", &L::auditAuthenticatorReconfigured},
    {"authenticator.reset_by_administrator", &L::auditAuthenticatorReset},
    {"coin.added", &L::auditCoinAdded},
    {"coin.deleted", &L::auditCoinDeleted},
    {"coin.bulk_deleted", &L::auditCoinsDeleted},
    {"announcement.created", &L::auditAnnouncementCreated},
    {"announcement.status_changed", &L::auditAnnouncementStatusChanged},
    {"contact_request.submitted", &L::auditContactRequestSubmitted},
    {"agreement.accepted", &L::auditAgreementAccepted},
};

const char kTelegramPrefix[] = "telegram_trend_subscription.";

const json::Value *present(const json::Object &object, const char *key)
{
    const json::Value *v = json::find(object, QString::fromLatin1(key));
    return (v && !v->is_null()) ? v : nullptr;
}

} // namespace

QString auditActionLabel(const L &l, const QString &action)
{
    if (action == QLatin1String("telegram_trend_subscription.requested"))
        return l.auditTelegramRequested();
    if (action == QLatin1String("telegram_trend_subscription.unsubscribed"))
        return l.auditTelegramUnsubscribed();
    for (const ActionText &entry : kActions) {
        if (action == QLatin1String(entry.code))
            return (l.*entry.text)();
    }
    return action;
}

QString telegramServiceLabel(const L &l, const QString &service)
{
    if (service == QLatin1String("trend_summaries"))
        return l.auditTrendSummaries();
    if (service == QLatin1String("trend_status"))
        return l.auditTrendStatus();
    return service;
}

QString telegramSubscriptionStatusLabel(const L &l, const QString &status)
{
    if (status == QLatin1String("ACTION_REQUIRED"))
        return l.auditTgActionRequired();
    if (status == QLatin1String("PENDING_CONFIGURATION"))
        return l.auditTgPendingConfiguration();
    if (status == QLatin1String("SUBSCRIBED"))
        return l.auditTgSubscribed();
    if (status == QLatin1String("PARTIALLY_SUBSCRIBED"))
        return l.auditTgPartiallySubscribed();
    if (status == QLatin1String("UNSUBSCRIBED"))
        return l.auditTgUnsubscribed();
    return status;
}

std::optional<QString> telegramSubscriptionAuditDetails(const L &l, const QString &action, const json::Value *details)
{
    if (!action.startsWith(QLatin1String(kTelegramPrefix)) || !details || !details->is_object())
        return std::nullopt;
    const json::Object &object = details->as_object();
    QStringList parts;
    if (const json::Value *service = present(object, "service")) {
        parts << telegramServiceLabel(l, json::compactText(service));
    } else {
        const auto flag = [&](const char *key, const QString &label) {
            const json::Value *v = json::find(object, QString::fromLatin1(key));
            if (v && v->is_bool())
                parts << label + QStringLiteral(": ") + (v->as_bool() ? l.auditYes() : l.auditNo());
        };
        flag("trend_summaries", l.auditTrendSummaries());
        flag("trend_status", l.auditTrendStatus());
    }
    if (const json::Value *status = present(object, "status")) {
        const QString text = json::compactText(status);
        if (!text.isEmpty())
            parts << telegramSubscriptionStatusLabel(l, text);
    }
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QStringLiteral(" · "));
}

QStringList auditEntryLines(const L &l, const json::Object &entry, const QString &timeZone, AuditAddressForm form)
{
    QStringList lines;
    lines << l.auditLogDateTime() + QStringLiteral(": ")
                 + formatTimestampInZone(json::find(entry, QStringLiteral("created_at")), timeZone);
    const auto textAt = [&](const char *key) -> QString {
        return form == AuditAddressForm::AnyValue ? json::memberText(entry, key) : json::memberString(entry, key);
    };
    const QString ip = textAt("ip_address");
    if (!ip.isEmpty())
        lines << ip;
    const QString agent = textAt("user_agent").trimmed();
    if (!agent.isEmpty())
        lines << QStringLiteral("User-Agent: ") + agent;
    const json::Value *details = json::find(entry, QStringLiteral("details"));
    if (!details || !details->is_object())
        return lines;
    const json::Object &all = details->as_object();
    if (const json::Value *note = present(all, "admin_note")) {
        const QString trimmed = json::compactText(note).trimmed();
        if (!trimmed.isEmpty())
            lines << l.auditAdministratorNote() + QStringLiteral(": ") + trimmed;
    }
    // A copy without the note, keys in the reply's order (erasing from an object reorders it).
    json::Object rest;
    for (const auto &item : all) {
        if (item.key() != "admin_note")
            rest.emplace(item.key(), item.value());
    }
    const QString action = json::compactText(json::find(entry, QStringLiteral("action")));
    const json::Value restValue(rest);
    if (const auto telegram = telegramSubscriptionAuditDetails(l, action, &restValue)) {
        lines << l.auditDetails() + QStringLiteral(": ") + *telegram;
    } else if (!rest.empty()) {
        lines << l.auditDetails() + QStringLiteral(": ") + json::compactText(restValue);
    }
    return lines;
}

QString auditEntryEmail(const json::Object &entry)
{
    const json::Value *v = present(entry, "user_email");
    return v ? json::compactText(v) : QStringLiteral("-");
}

QString auditEntryTitle(const L &l, const json::Object &entry)
{
    return auditActionLabel(l, json::compactText(json::find(entry, QStringLiteral("action"))));
}

AuditPage parseAuditPage(const json::Object &reply, int requestedPage)
{
    AuditPage page;
    page.page = requestedPage;
    if (const json::Value *data = present(reply, "data")) {
        if (!data->is_array())
            throw api::FormatError(QStringLiteral("audit page: data is not a list"));
        page.entries = data->as_array();
    }
    if (const json::Value *total = present(reply, "total")) {
        if (!total->is_int64() && !total->is_uint64())
            throw api::FormatError(QStringLiteral("audit page: total is not an integer"));
        page.total = total->to_number<qint64>();
    }
    if (const json::Value *number = present(reply, "page")) {
        if (!number->is_int64() && !number->is_uint64())
            throw api::FormatError(QStringLiteral("audit page: page is not an integer"));
        page.page = int(number->to_number<qint64>());
    }
    return page;
}

bool auditPagerShown(qint64 total) { return total > kAuditPageSize; }
bool auditHasPrevious(int page) { return page > 1; }
bool auditHasNext(int page, qint64 total) { return qint64(page) * kAuditPageSize < total; }

} // namespace company
