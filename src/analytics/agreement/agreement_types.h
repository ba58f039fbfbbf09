#pragma once
// The Source Agreement reply as the state holds it: readSourceAgreementReply reads the decoded
// reply once into a shared record, and the widget and its cards take its rows.
#include "core/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace analytics {

// One entry of a row's `sources` object: the source key and its vote as text (nothing for null).
struct SourceAgreementVote {
    QString source;
    std::optional<QString> vote;
};

struct SourceAgreementRow {
    QString symbol;                   // the symbol as sent; "" when absent or null
    QString pair;                     // its display pair ("BTC/USDT"); "" without one
    QList<SourceAgreementVote> votes; // the entries of `sources` when an object, in order
    QString consensus;                // "NO_DATA" when absent or null
    qint64 agree = 0;                 // whole numbers read loosely (0 for anything else)
    qint64 disagree = 0;
};

struct SourceAgreementReply {
    QStringList sourceKeys;       // sourceKeysOf's rule
    QList<int> windowChoices;     // the entries of window_choices read loosely; the defaults when none
    QStringList sortChoices;      // the texts of sort_choices; the defaults when none
    QList<SourceAgreementRow> rows; // the objects of `data`, in order
    qint64 conflicts = 0;
    qint64 aligned = 0;
    qint64 quiet = 0;
    std::optional<QString> lastUpdated;
};

// Shared and never changed once read; null: no reply held.
using SourceAgreementReplyHandle = std::shared_ptr<const SourceAgreementReply>;

SourceAgreementReply readSourceAgreementReply(const json::Object &reply);

// The source keys to show: the reply's `sources` texts when it is a list, else the four built-in
// sources (also without a reply).
QStringList sourceKeysOf(const SourceAgreementReply *reply);
// The reply's window choices; the default 1, 6 and 24 when missing or empty.
QList<int> sourceAgreementWindowChoices(const SourceAgreementReply *reply);
// The reply's sort choices; the default three when missing or empty.
QStringList sourceAgreementSortChoices(const SourceAgreementReply *reply);
// How many entries of the votes are the vote (every entry, listed source or not).
int countVotes(const QList<SourceAgreementVote> &votes, const QString &vote);
// The vote of `source`: its text ("" for null), "NO_DATA" when the row has no entry for it.
QString voteOf(const QList<SourceAgreementVote> &votes, const QString &source);

} // namespace analytics
