/*
 * Requests the agreement table and turns its JSON into the typed record that the state and the
 * cards read. The request insists on a JSON object and nothing more; the reader then goes member
 * by member and puts defaults where a list is missing or has another type, so a partly filled
 * reply still gives a usable record. The lookups at the end take a null reply too and answer with
 * the same defaults, which lets the controls be filled before the first load.
 */
#include "analytics/agreement/agreement_api.h"

#include "analytics/agreement/agreement_state.h"
#include "api/api_client.h"
#include "core/json_coercion.h"
#include "widget_kit/pair_symbols.h"

namespace analytics {

// The strings come by value because a coroutine's frame outlives the caller's temporaries; the
// client is a reference and must live until the task ends.
QCoro::Task<json::Object> fetchSourceAgreement(api::ApiClient &client, QString sort, QString timezone, int windowHours)
{
    api::Call call;
    call.path = QString::fromLatin1(kSourceAgreementPath);
    call.query.append({QStringLiteral("window_hours"), QString::number(windowHours)});
    call.query.append({QStringLiteral("sort"), sort});
    if (!timezone.isEmpty())
        call.query.append({QStringLiteral("timezone"), timezone});
    call.rule = api::SuccessRule::Only200;
    co_return co_await client.fetchObject(std::move(call));
}

// The reply's reader (declared in agreement_types.h).

namespace {

// Null stands for both an absent member and one that is not an array, so callers treat the two
// alike.
const json::Array *agreementList(const json::Object &reply, const char *name)
{
    const json::Value *value = reply.if_contains(name);
    return value && value->is_array() ? &value->get_array() : nullptr;
}

QStringList defaultSourceKeys()
{
    return {QStringLiteral("trend_states"), QStringLiteral("scanner_signals"), QStringLiteral("macd_states"),
            QStringLiteral("reversal_states")};
}

SourceAgreementRow readAgreementRow(const json::Object &row)
{
    SourceAgreementRow r;
    const std::optional<QString> symbol = json::textOf(row.if_contains("symbol"));
    r.symbol = symbol.value_or(QString());
    r.pair = widget_kit::formatPairSymbol(symbol).value_or(QString());
    if (const json::Value *votes = row.if_contains("sources"); votes && votes->is_object()) {
        for (const auto &entry : votes->get_object())
            r.votes.append({json::toQString(entry.key()), json::textOf(&entry.value())});
    }
    r.consensus = json::memberTextOr(row, "consensus", QString::fromLatin1(kAgreementNoData));
    r.agree = json::parseIntLoose(row.if_contains("agree"));
    r.disagree = json::parseIntLoose(row.if_contains("disagree"));
    return r;
}

} // namespace

SourceAgreementReply readSourceAgreementReply(const json::Object &reply)
{
    SourceAgreementReply r;
    // Unlike the two choice lists, an empty array is kept: `"sources": []` gives no keys and so no
    // tiles. An entry without text becomes "" and keeps its place.
    if (const json::Array *sources = agreementList(reply, "sources")) {
        for (const json::Value &item : *sources)
            r.sourceKeys.append(json::textOf(&item).value_or(QString()));
    } else {
        r.sourceKeys = defaultSourceKeys();
    }
    if (const json::Array *list = agreementList(reply, "window_choices"))
        for (const json::Value &item : *list)
            r.windowChoices.append(int(json::parseIntLoose(&item)));
    // An empty list would leave nothing to mark: the defaults stand in.
    if (r.windowChoices.isEmpty())
        r.windowChoices = {1, 6, 24};
    if (const json::Array *list = agreementList(reply, "sort_choices"))
        for (const json::Value &item : *list)
            r.sortChoices.append(json::textOf(&item).value_or(QString()));
    // selectedSort() and selectedWindow() fall back to first(), so neither choice list may leave
    // here empty.
    if (r.sortChoices.isEmpty())
        r.sortChoices = {QStringLiteral("conflicts"), QStringLiteral("agreement"), QStringLiteral("symbol")};
    if (const json::Array *data = agreementList(reply, "data"))
        for (const json::Value &item : *data)
            if (item.is_object())
                r.rows.append(readAgreementRow(item.get_object()));
    r.conflicts = json::parseIntLoose(reply.if_contains("conflicts"));
    r.aligned = json::parseIntLoose(reply.if_contains("aligned"));
    r.quiet = json::parseIntLoose(reply.if_contains("quiet"));
    r.lastUpdated = json::textOf(reply.if_contains("last_updated"));
    return r;
}

QStringList sourceKeysOf(const SourceAgreementReply *reply) { return reply ? reply->sourceKeys : defaultSourceKeys(); }

QList<int> sourceAgreementWindowChoices(const SourceAgreementReply *reply)
{
    return reply ? reply->windowChoices : QList<int>{1, 6, 24};
}

QStringList sourceAgreementSortChoices(const SourceAgreementReply *reply)
{
    return reply ? reply->sortChoices
                 : QStringList{QStringLiteral("conflicts"), QStringLiteral("agreement"), QStringLiteral("symbol")};
}

// A null vote equals no text, so it is not counted, not even for "".
int countVotes(const QList<SourceAgreementVote> &votes, const QString &vote)
{
    int count = 0;
    for (const SourceAgreementVote &entry : votes)
        if (entry.vote == vote)
            ++count;
    return count;
}

// The first entry with the key wins. A null vote gives "" and an absent one "NO_DATA": both get
// the same label, but SourceTile fills them with different opacity.
QString voteOf(const QList<SourceAgreementVote> &votes, const QString &source)
{
    for (const SourceAgreementVote &entry : votes)
        if (entry.source == source)
            return entry.vote.value_or(QString());
    return QString::fromLatin1(kAgreementNoData);
}

} // namespace analytics
