#pragma once
// The device risk report of one account (a decoded JSON object read by key): the level, event and
// flag vocabularies with their texts and colours, and the lines of a device card and of an event.
#include "core/json.h"

#include <QColor>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace l10n { class AppLocalizations; }

namespace company {

// The level upper-cased, then matched exactly: "Low Risk", "Medium Risk", "High Risk",
// "Critical Risk"; "No Risk Detected" for anything else.
QString deviceRiskLabel(const l10n::AppLocalizations &l, const QString &level);
// Blue, amber 800, deep orange, `error` for CRITICAL, `outline` for anything else.
QColor deviceRiskColor(const QString &level, const QColor &error, const QColor &outline);
// ACCOUNT_REGISTERED, LOGIN_SUCCEEDED; any other code unchanged.
QString deviceEventTypeLabel(const l10n::AppLocalizations &l, const QString &code);
// The five flag codes matched exactly; any other code unchanged.
QString deviceRiskFlagText(const l10n::AppLocalizations &l, const QString &code);

// The level of a report or an event ("NONE" when absent) and its score in its JSON text ("0").
QString riskLevelOf(const json::Object &object);
QString riskScoreOf(const json::Object &object);

// The objects of a list under `key` (a value that is not a list reads as empty; other elements skipped).
QList<json::Object> objectsUnder(const json::Object &object, const char *key);

// A device card's title and subtitle values: the reference ("-" when absent), the count ("0").
QString deviceReference(const json::Object &device);
QString deviceLinkedAccounts(const json::Object &device);
// The information rows (label, value) in order, those with an empty value left out; the first and
// last seen times in the user's time zone `timeZone` (formatTimestampInZone).
QList<QPair<QString, QString>> deviceInfoRows(const l10n::AppLocalizations &l, const json::Object &device,
                                              const QString &timeZone);
// An event's title ("type · level (score)") and its subtitle lines, its time in `timeZone`.
QString deviceEventTitle(const l10n::AppLocalizations &l, const json::Object &event);
QStringList deviceEventLines(const l10n::AppLocalizations &l, const json::Object &event, const QString &timeZone);

} // namespace company
