#pragma once
// The Summary of the market confirmation readings: each coin on the side where most of its fresh
// readings point (a full tie of readings and Confirmed counts lists it on both), ranked strongest
// first and cut to the reply's top limit. Pure: no widget, no request.
#include "analytics/confirmation/confirmation_types.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace analytics {

// CONFIRMED 3, DEVELOPING 2, WATCH 1; any other status 0 (and no part in the summary).
int confirmationStatusRank(const QString &status);
// Whether reading `a` is stronger than `b`: higher status rank, then higher confluence score.
bool compareConfirmationReadings(const ConfirmationRow &a, const ConfirmationRow &b);

// One coin on one side: the display pair, its strongest reading, its timeframes in market order
// and the number of its readings pointing the other way.
struct ConfirmationSummaryGroup {
    QString symbol;
    const ConfirmationRow *best = nullptr;
    QStringList timeframes;
    int opposing = 0;
};

// The ranked groups of one side ("BULLISH" or "BEARISH") of the reply's readings, at most
// the reply's top limit long. The groups point into `reply`.
std::vector<ConfirmationSummaryGroup> groupConfirmationsBySide(const ConfirmationReply *reply, const QString &side);

} // namespace analytics
