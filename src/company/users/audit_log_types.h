#pragma once
// The audit log entries both audit screens list (typed records read from the page reply): the action
// vocabulary, the Telegram subscription summary, the lines under an entry's title, the page reply
// and the pager.
#include "core/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace l10n { class AppLocalizations; }

namespace company {

// The text of an action code (matched exactly); an unknown code as it is.
QString auditActionLabel(const l10n::AppLocalizations &l, const QString &action);
// "Trend Summaries", "Trend Status"; any other service unchanged.
QString telegramServiceLabel(const l10n::AppLocalizations &l, const QString &service);
// The five subscription statuses; any other value unchanged.
QString telegramSubscriptionStatusLabel(const l10n::AppLocalizations &l, const QString &status);
// What a Telegram subscription entry's details say: the service, or the two flags (JSON booleans
// only), and the status in its text form.
struct AuditTelegramDetails {
    std::optional<QString> service;
    std::optional<bool> trendSummaries;
    std::optional<bool> trendStatus;
    QString status;
};
// The summary of a Telegram subscription entry's details, joined by " · "; none for another
// action, details that are not an object or no parts.
std::optional<QString> telegramSubscriptionAuditDetails(const l10n::AppLocalizations &l, const QString &action,
                                                       const std::optional<AuditTelegramDetails> &details);

// One entry. An entry that is no object reads as `isObject` false and takes no place in a list.
// The addresses and agents in both forms: the audit trail reads `ip_address` and `user_agent` only
// as texts; one user's log takes the text form of any JSON value.
struct AuditEntry {
    bool isObject = false;
    QString action;
    std::optional<QString> email;  // the text form of `user_email` (nothing when absent or null)
    QString createdAt;
    QString ipAddressText, ipAddressAny;
    QString userAgentText, userAgentAny;
    QString adminNote;  // trimmed
    // The details without the note in compact JSON (keys in the reply's order), "" when they are
    // no object or nothing is left; what a Telegram summary reads of them.
    QString otherDetails;
    std::optional<AuditTelegramDetails> telegram;
};
AuditEntry readAuditEntry(const json::Value &entry);

// The lines under an entry's title: the log time (in the user's time zone `timeZone`), the address,
// the user agent, the note and the details, each left out when empty.
enum class AuditAddressForm { TextOnly, AnyValue };
QStringList auditEntryLines(const l10n::AppLocalizations &l, const AuditEntry &entry, const QString &timeZone,
                            AuditAddressForm form = AuditAddressForm::TextOnly);
// The entry's e-mail ("-" when absent) and title.
QString auditEntryEmail(const AuditEntry &entry);
QString auditEntryTitle(const l10n::AppLocalizations &l, const AuditEntry &entry);

struct AuditPage;
AuditPage parseAuditPage(json::Object &&reply, int requestedPage);

// The entries of a page in the reply's order, one per element of `data` (an element that is no
// object reads as `isObject` false). The reply is kept as it came and an entry is read when it is
// asked for: a page of thousands of entries reads only the rows it shows.
class AuditEntries {
public:
    qsizetype size() const { return qsizetype(m_entries.size()); }
    bool empty() const { return m_entries.empty(); }
    // The entry at `index` (0 <= index < size()), read now.
    AuditEntry operator[](qsizetype index) const { return readAuditEntry(*m_entries[size_t(index)]); }

private:
    friend AuditPage parseAuditPage(json::Object &&reply, int requestedPage);
    std::shared_ptr<const json::Object> m_reply;
    std::vector<const json::Value *> m_entries;  // inside m_reply
};

// One page reply. A `data` that is not a list, or a `total` or `page` that is not an integer,
// throws api::FormatError.
struct AuditPage {
    AuditEntries entries;
    qint64 total = 0;
    int page = 1;
};
inline AuditPage parseAuditPage(const json::Object &reply, int requestedPage) { return parseAuditPage(json::Object(reply), requestedPage); }

// The pager shows from 51 entries; Previous from page 2, Next while page × 50 < total.
bool auditPagerShown(qint64 total);
bool auditHasPrevious(int page);
bool auditHasNext(int page, qint64 total);

} // namespace company
