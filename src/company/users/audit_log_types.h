#pragma once
// The audit log entries both audit screens list (decoded JSON objects read by key): the action
// vocabulary, the Telegram subscription summary, the lines under an entry's title, the page reply
// and the pager.
#include "core/json.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace l10n { class AppLocalizations; }

namespace company {

// The text of an action code (matched exactly); an unknown code as it is.
QString auditActionLabel(const l10n::AppLocalizations &l, const QString &action);
// "Trend Summaries", "Trend Status"; any other service unchanged.
QString telegramServiceLabel(const l10n::AppLocalizations &l, const QString &service);
// The five subscription statuses; any other value unchanged.
QString telegramSubscriptionStatusLabel(const l10n::AppLocalizations &l, const QString &status);
// The summary of a Telegram subscription entry's details, joined by " · "; none for another
// action, details that are not an object or no parts.
std::optional<QString> telegramSubscriptionAuditDetails(const l10n::AppLocalizations &l, const QString &action,
                                                       const json::Value *details);

// The lines under an entry's title: the log time (in the user's time zone `timeZone`), the address,
// the user agent, the note and the details, each left out when empty.
// The audit trail reads `ip_address` and `user_agent` only as texts; one user's log takes the text
// form of any JSON value.
enum class AuditAddressForm { TextOnly, AnyValue };
QStringList auditEntryLines(const l10n::AppLocalizations &l, const json::Object &entry, const QString &timeZone,
                            AuditAddressForm form = AuditAddressForm::TextOnly);
// The entry's e-mail ("-" when absent) and title.
QString auditEntryEmail(const json::Object &entry);
QString auditEntryTitle(const l10n::AppLocalizations &l, const json::Object &entry);

// One page reply. A `data` that is not a list, or a `total` or `page` that is not an integer,
// throws api::FormatError.
struct AuditPage {
    json::Array entries;
    qint64 total = 0;
    int page = 1;
};
AuditPage parseAuditPage(const json::Object &reply, int requestedPage);

// The pager shows from 51 entries; Previous from page 2, Next while page × 50 < total.
bool auditPagerShown(qint64 total);
bool auditHasPrevious(int page);
bool auditHasNext(int page, qint64 total);

} // namespace company
