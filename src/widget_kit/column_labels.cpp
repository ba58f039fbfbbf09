/*
 * Finds the label of a data key in the user's language, and decides the row order and the visible
 * columns of data tables. A label lookup goes from a locale tag to a language key, from there to a
 * table parsed from the resources, and then through several spellings of the data key; a miss ends
 * in a readable form of the key or in the caller's text. The functions that take a widget read the
 * locale tag from its catalogue and pass it on to those that take a tag. The label tables and
 * column sets are built on first use and not changed afterwards. Sorting and visibility do not use
 * the labels.
 */
#include "widget_kit/column_labels.h"

#include "core/json_coercion.h"
#include "l10n/catalogue.h"
#include "settings/widgets/widget_guide.h"
#include "widget_kit/missing_last_order.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <map>

namespace widget_kit {

namespace {

struct ColumnLabelTable {
    QStringList keys;
    LabelMap labels;
};

// One table per language, read from the resources once: "key = label" a line, "#" comments.
ColumnLabelTable readColumnLabelTable(const QString &languageKey)
{
    ColumnLabelTable table;
    QFile file(QStringLiteral(":/widget_kit/column_labels_%1.txt").arg(languageKey));
    // A resource that cannot be opened gives an empty table, not a missing one: its language still
    // has a map, so lookups in it miss and end in the fallback instead of going to English.
    if (!file.open(QIODevice::ReadOnly))
        return table;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Drops lines without "=" and lines that begin with it. Only the first "=" splits, so "a =
        // b = c" gives the key "a" and the label "b = c".
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        // A repeated key keeps its first place in the order but takes the label of its last line.
        // QHash has no order of its own, which is why the keys are listed separately.
        if (!table.labels.contains(key))
            table.keys << key;
        // "key =" stores an empty label, which counts as found, so the lookup returns it and no
        // fallback is used.
        table.labels.insert(key, line.mid(eq + 1).trimmed());
    }
    return table;
}

const std::map<QString, ColumnLabelTable> &columnLabelTables()
{
    // Built inside the initializer, so the files are parsed once even when several threads ask
    // first at the same moment. The map is const and lives until the program ends, which lets
    // columnLabelMap hand out pointers into it.
    static const std::map<QString, ColumnLabelTable> tables = [] {
        std::map<QString, ColumnLabelTable> out;
        for (const QString &language : columnLabelLanguages())
            out.emplace(language, readColumnLabelTable(language));
        return out;
    }();
    return tables;
}

std::optional<QString> lookupColumnLabel(const QString &localeTag, const QString &key)
{
    // English stands in only for a language that has no table. A key missing from an existing
    // table, such as "ms", is not looked up in English; it yields nothing and the caller's
    // fallback applies.
    const LabelMap *map = columnLabelMap(labelLocaleKey(localeTag));
    if (!map)
        map = columnLabelMap(QStringLiteral("en"));
    return map ? lookupLabelVariant(*map, key) : std::nullopt;
}

// The text form of a cell for the sort.
QString columnSortText(const json::Value &v) { return json::textOf(&v).value_or(QString()); }

} // namespace

QStringList columnLabelLanguages()
{
    return {QStringLiteral("en"), QStringLiteral("zh"), QStringLiteral("zh_Hant"), QStringLiteral("ms")};
}

const LabelMap *columnLabelMap(const QString &languageKey)
{
    const auto &tables = columnLabelTables();
    auto it = tables.find(languageKey);
    return it == tables.end() ? nullptr : &it->second.labels;
}

QStringList columnLabelKeys(const QString &languageKey)
{
    const auto &tables = columnLabelTables();
    auto it = tables.find(languageKey);
    return it == tables.end() ? QStringList() : it->second.keys;
}

QString labelLocaleKey(const QString &localeTag)
{
    // Asked for every label of every row, nearly always with the tag of the last call: reading a
    // tag splits it with a pattern, so the last answer is kept (the UI thread's; a worker keeps its own).
    thread_local QString lastTag, lastKey;
    // A fresh lastTag equals an empty tag, so without this flag a first call with an empty tag
    // would return the empty lastKey without ever working it out.
    thread_local bool known = false;
    if (!known || localeTag != lastTag) {
        lastKey = settings::localeLanguageKey(localeTag);
        lastTag = localeTag;
        known = true;
    }
    return lastKey;
}

std::optional<QString> lookupLabelVariant(const LabelMap &map, const QString &key)
{
    if (auto it = map.constFind(key); it != map.constEnd())
        return *it;
    const QString lower = key.toLower();
    if (auto it = map.constFind(lower); it != map.constEnd())
        return *it;
    // The last spelling starts from the lower-case one: "Entry  Price" becomes "entry  price" and
    // then "entry_price", since a whole run of blanks turns into one "_".
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QString underscored = lower;
    underscored.replace(blanks, QStringLiteral("_"));
    if (auto it = map.constFind(underscored); it != map.constEnd())
        return *it;
    return std::nullopt;
}

QString humanizeKey(const QString &key)
{
    QString spaced = key;
    spaced.replace(QLatin1Char('_'), QLatin1Char(' '));
    QStringList words;
    // Skipping empty parts drops leading, trailing and doubled underscores, so "__open__time"
    // gives "Open Time". Only the first character of a word changes; the rest keeps its case.
    for (const QString &piece : spaced.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        words << piece.left(1).toUpper() + piece.mid(1);
    return words.join(QLatin1Char(' '));
}

QString columnLabelForLocale(const QString &localeTag, const QString &key)
{
    const QString k = key.trimmed();
    return lookupColumnLabel(localeTag, k).value_or(humanizeKey(k));
}

QString columnLabelOrForLocale(const QString &localeTag, const QString &key, const QString &fallback)
{
    return lookupColumnLabel(localeTag, key.trimmed()).value_or(fallback);
}

QString columnLabel(const QWidget *context, const QString &key)
{
    return columnLabelForLocale(l10n::catalogueOf(context).localeTag(), key);
}

QString columnLabelOr(const QWidget *context, const QString &key, const QString &fallback)
{
    return columnLabelOrForLocale(l10n::catalogueOf(context).localeTag(), key, fallback);
}

DataColumnHeader buildDataColumnHeader(const QWidget *context, const QString &key)
{
    // The header keeps the key exactly as given, as the row lookup needs it, while the label is
    // searched with the trimmed key.
    return {key, columnLabel(context, key), false, true};
}

int compareRowsByKey(const json::Object &a, const json::Object &b, const QString &key, bool ascending)
{
    const json::Value *va = json::find(a, key);
    const json::Value *vb = json::find(b, key);
    // The lambda dereferences both pointers, so it may run only when neither value is missing.
    // Unless both are numbers the text decides: the strings "10" and "9" sort with "10" first,
    // because "1" comes before "9".
    return compareMissingLast(!va || va->is_null(), !vb || vb->is_null(), ascending, [va, vb] {
        return va->is_number() && vb->is_number() ? threeWayOrder(va->to_number<double>(), vb->to_number<double>())
                                                  : threeWayOrder(columnSortText(*va), columnSortText(*vb));
    });
}

namespace column_visibility {

using ColumnSets = QHash<QString, QSet<QString>>;

// Tables and columns hidden from every role. Entries here and in the two sets below must be
// written in lower case, because isTableColumnVisible lower-cases its arguments before it looks
// them up.
const ColumnSets &alwaysHidden()
{
    static const ColumnSets sets{
        {QStringLiteral("strategy_trades"),
         {QStringLiteral("strategy_version"), QStringLiteral("planned_risk"), QStringLiteral("directional_open_risk")}},
        {QStringLiteral("early_signal_candidates"),
         {QStringLiteral("candidate_key"), QStringLiteral("strategy_version"), QStringLiteral("qualified_price"),
          QStringLiteral("qualified_at"), QStringLiteral("last_observed_at"), QStringLiteral("telegram_notified_at"),
          QStringLiteral("blockers_json"), QStringLiteral("evidence_json"), QStringLiteral("created_at"),
          QStringLiteral("updated_at")}},
        {QStringLiteral("scanner_breakout_history"),
         {QStringLiteral("event_key"), QStringLiteral("source_candle_timestamp"), QStringLiteral("delivery_status"),
          QStringLiteral("delivered_at"), QStringLiteral("alignment"), QStringLiteral("macd_profiles_json"),
          QStringLiteral("details_json")}},
    };
    return sets;
}

const ColumnSets &subadminOnly()
{
    static const ColumnSets sets{
        {QStringLiteral("early_signal_candidates"),
         {QStringLiteral("best_blockers_json"), QStringLiteral("best_evidence_json")}},
    };
    return sets;
}

const ColumnSets &adminOnly()
{
    static const ColumnSets sets{
        {QStringLiteral("strategy_trades"), {QStringLiteral("entry_context_json")}},
        {QStringLiteral("tenant_strategy_trades"), {QStringLiteral("entry_context_json")}},
        {QStringLiteral("reversal_states"), {QStringLiteral("reason"), QStringLiteral("details")}},
        {QStringLiteral("trend_states"), {QStringLiteral("intraday_macd_json")}},
        {QStringLiteral("trend_statuses"),
         {QStringLiteral("macd_signature"), QStringLiteral("intraday_macd_signature"),
          QStringLiteral("intraday_notified_at"), QStringLiteral("notified_status"), QStringLiteral("notified_trend"),
          QStringLiteral("notified_intraday_status"), QStringLiteral("notified_intraday_trend"),
          QStringLiteral("notified_intraday_direction"), QStringLiteral("notified_intraday_score"),
          QStringLiteral("notified_at")}},
        {QStringLiteral("scanner_signals"), {QStringLiteral("macd_profiles_json")}},
    };
    return sets;
}

} // namespace column_visibility

bool isTableColumnVisible(const QString &table, const QString &column, bool isAdmin, bool isSubadmin)
{
    using namespace column_visibility;
    const QString t = table.trimmed().toLower();
    const QString c = column.trimmed().toLower();
    // Tested before the roles, so that not even an administrator gets past it. A table without an
    // entry yields an empty set, which hides nothing.
    if (alwaysHidden().value(t).contains(c))
        return false;
    if (isAdmin)
        return true;
    // "best_blockers_json" of "early_signal_candidates" stops here for a plain user; a
    // sub-administrator passes, finds no administrator-only set for that table and sees the
    // column.
    if (!isSubadmin && subadminOnly().value(t).contains(c))
        return false;
    const auto admin = adminOnly().constFind(t);
    if (admin != adminOnly().constEnd())
        return !admin->contains(c);
    return true;
}

} // namespace widget_kit
