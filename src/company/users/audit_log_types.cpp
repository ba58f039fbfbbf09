/*
 * Turns an audit reply into entries, and entries into the texts of a row. `parseAuditPage` checks
 * the outer shape and keeps the whole reply alive behind pointers to its items; `readAuditEntry`
 * converts one item; the label functions and `auditEntryLines` then word it. The two readers
 * differ in strictness: a page of the wrong shape throws, while an odd entry is still read as far
 * as it goes. Codes without a translation are shown as they came.
 */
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

// Pairs a code with the catalogue method that words it, not with a finished text, so one table
// serves every language.
struct ActionText {
    const char *code;
    Text text;
};

// Searched from the top for an exact match. An action without a line here is shown as its raw
// code.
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

// The closing dot belongs to the prefix, so a longer name that merely begins the same way does not
// match.
const char kTelegramPrefix[] = "telegram_trend_subscription.";

// Treats a JSON null like a missing key, so callers test for one case only.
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
    // The raw code comes back unchanged, so an action unknown here still gets a title.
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

// The comparison is case-sensitive: "SUBSCRIBED" is translated, "subscribed" would be shown as it
// stands.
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

// Words the details of a Telegram subscription action, for example service "trend_status" with
// status "SUBSCRIBED" as their two labels joined by " · ". Having nothing to say gives no value
// rather than an empty text, which tells `auditEntryLines` to show the raw details instead.
std::optional<QString> telegramSubscriptionAuditDetails(const L &l, const QString &action,
                                                       const std::optional<AuditTelegramDetails> &details)
{
    if (!action.startsWith(QLatin1String(kTelegramPrefix)) || !details)
        return std::nullopt;
    QStringList parts;
    // A named service takes precedence over the two flags. Without one, a flag that is present is
    // listed with yes or no, and an absent flag is left out rather than shown as no.
    if (details->service) {
        parts << telegramServiceLabel(l, *details->service);
    } else {
        const auto flag = [&](const std::optional<bool> &value, const QString &label) {
            if (value)
                parts << label + QStringLiteral(": ") + (*value ? l.auditYes() : l.auditNo());
        };
        flag(details->trendSummaries, l.auditTrendSummaries());
        flag(details->trendStatus, l.auditTrendStatus());
    }
    if (!details->status.isEmpty())
        parts << telegramSubscriptionStatusLabel(l, details->status);
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QStringLiteral(" · "));
}

namespace {

// Accepts real JSON booleans only: the string "true" or the number 1 counts as absent.
std::optional<bool> booleanAt(const json::Object &object, const char *key)
{
    const json::Value *v = json::find(object, QString::fromLatin1(key));
    return v && v->is_bool() ? std::optional<bool>(v->as_bool()) : std::nullopt;
}

// Service and status are taken from a value of any type but null, so an unexpected type shows as
// its compact text and does not fail the entry.
AuditTelegramDetails readTelegramDetails(const json::Object &details)
{
    AuditTelegramDetails read;
    if (const json::Value *service = present(details, "service"))
        read.service = json::compactText(service);
    read.trendSummaries = booleanAt(details, "trend_summaries");
    read.trendStatus = booleanAt(details, "trend_status");
    if (const json::Value *status = present(details, "status"))
        read.status = json::compactText(status);
    return read;
}

} // namespace

// Never rejects an item: one that is not an object comes back with `isObject` unset, and the page
// then gives it no row.
AuditEntry readAuditEntry(const json::Value &value)
{
    AuditEntry entry;
    if (!value.is_object())
        return entry;
    const json::Object &object = value.as_object();
    entry.isObject = true;
    entry.action = json::memberCompactText(object, "action");
    if (const json::Value *email = present(object, "user_email"))
        entry.email = json::compactText(email);
    entry.createdAt = json::memberText(object, "created_at");
    // Address and user agent are each read twice, as a string only and as any value, because the
    // two screens show different forms. The choice is made later, in `auditEntryLines`.
    entry.ipAddressText = json::memberString(object, "ip_address");
    entry.ipAddressAny = json::memberText(object, "ip_address");
    entry.userAgentText = json::memberString(object, "user_agent").trimmed();
    entry.userAgentAny = json::memberText(object, "user_agent").trimmed();
    const json::Value *details = json::find(object, QStringLiteral("details"));
    if (!details || !details->is_object())
        return entry;
    const json::Object &all = details->as_object();
    // The note gets a line of its own, so it is left out of the copy below and does not appear a
    // second time among the details.
    if (const json::Value *note = present(all, "admin_note"))
        entry.adminNote = json::compactText(note).trimmed();
    // A copy without the note, keys in the reply's order (erasing from an object reorders it).
    json::Object rest;
    for (const auto &item : all) {
        if (item.key() != "admin_note")
            rest.emplace(item.key(), item.value());
    }
    // Details that held only the note leave nothing over, and the entry then has no details line,
    // not an empty pair of braces.
    if (!rest.empty())
        entry.otherDetails = json::compactText(json::Value(rest));
    // Filled in for every action that has details; the test for a Telegram action comes later, in
    // `telegramSubscriptionAuditDetails`.
    entry.telegram = readTelegramDetails(rest);
    return entry;
}

// The order here is the order on screen. The time line is there for every entry, the others only
// if they have text.
QStringList auditEntryLines(const L &l, const AuditEntry &entry, const QString &timeZone, AuditAddressForm form)
{
    QStringList lines;
    lines << l.auditLogDateTime() + QStringLiteral(": ") + formatTimestampInZone(entry.createdAt, timeZone);
    const bool any = form == AuditAddressForm::AnyValue;
    const QString &ip = any ? entry.ipAddressAny : entry.ipAddressText;
    if (!ip.isEmpty())
        lines << ip;
    const QString &agent = any ? entry.userAgentAny : entry.userAgentText;
    if (!agent.isEmpty())
        lines << QStringLiteral("User-Agent: ") + agent;
    if (!entry.adminNote.isEmpty())
        lines << l.auditAdministratorNote() + QStringLiteral(": ") + entry.adminNote;
    // The worded summary replaces the raw details, so an entry shows one or the other.
    if (const auto telegram = telegramSubscriptionAuditDetails(l, entry.action, entry.telegram)) {
        lines << l.auditDetails() + QStringLiteral(": ") + *telegram;
    } else if (!entry.otherDetails.isEmpty()) {
        lines << l.auditDetails() + QStringLiteral(": ") + entry.otherDetails;
    }
    return lines;
}

QString auditEntryEmail(const AuditEntry &entry) { return entry.email.value_or(QStringLiteral("-")); }

QString auditEntryTitle(const L &l, const AuditEntry &entry) { return auditActionLabel(l, entry.action); }

// The checks run before the reply is moved, so a malformed one throws with nothing taken from it.
// A missing or null "data" is no error and gives a page without entries.
AuditPage parseAuditPage(json::Object &&reply, int requestedPage)
{
    AuditPage page;
    page.page = requestedPage;
    if (const json::Value *data = present(reply, "data")) {
        if (!data->is_array())
            throw api::FormatError(QStringLiteral("audit page: data is not a list"));
    }
    if (const json::Value *total = present(reply, "total")) {
        // Both integer kinds are accepted, since the parser may store a number as either. A value
        // such as 12.5 or "12" is refused.
        if (!total->is_int64() && !total->is_uint64())
            throw api::FormatError(QStringLiteral("audit page: total is not an integer"));
        page.total = total->to_number<qint64>();
    }
    // The server's page number replaces the requested one: if page 9 was asked for and the reply
    // says 3, the pager goes on from 3.
    if (const json::Value *number = present(reply, "page")) {
        if (!number->is_int64() && !number->is_uint64())
            throw api::FormatError(QStringLiteral("audit page: page is not an integer"));
        page.page = int(number->to_number<qint64>());
    }
    // The reply moves to its final place first, and "data" is looked up again there, because the
    // pointers collected below must point into the object that is kept.
    auto kept = std::make_shared<const json::Object>(std::move(reply));
    if (const json::Value *data = present(*kept, "data")) {
        page.entries.m_entries.reserve(data->as_array().size());
        for (const json::Value &entry : data->as_array())
            page.entries.m_entries.push_back(&entry);
    }
    // The entries share ownership of the reply. Without this it would be freed on return and the
    // pointers would dangle.
    page.entries.m_reply = std::move(kept);
    return page;
}

// With 50 entries a page, a total of 50 needs no pager and 51 does.
bool auditPagerShown(qint64 total) { return total > kAuditPageSize; }
bool auditHasPrevious(int page) { return page > 1; }
// True while entries remain after this page: of 101, page 2 ends at 100 and has a next page, page
// 3 would reach 150 and has none. Widening `page` first keeps the product from overflowing an int.
bool auditHasNext(int page, qint64 total) { return qint64(page) * kAuditPageSize < total; }

} // namespace company
