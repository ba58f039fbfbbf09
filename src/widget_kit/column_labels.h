#pragma once
// The labels of backend data keys and table ids ("entry_price" -> "Entry Price", "入场价格") in the
// user's language, from one built-in table per language (widget_kit/data/column_labels_*.txt, read
// from the library's resources on first use), with a readable form of the key for keys the table
// lacks; and the row order of a data table sorted by one column. Plain functions over core only,
// so every feature's tables may include this header.
#include "core/json.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace widget_kit {

using LabelMap = QHash<QString, QString>;

// The language maps: "en", "ms", "zh", "zh_Hant".
QStringList columnLabelLanguages();
// The map of a language key; null for any other language.
const LabelMap *columnLabelMap(const QString &languageKey);
// Every key of the table, in the table's order (the same in every language).
QStringList columnLabelKeys(const QString &languageKey = QStringLiteral("en"));

// The language code of a locale tag ("in" reads "id"); "zh" with the script Hant gives "zh_Hant".
QString labelLocaleKey(const QString &localeTag);

// The first label found for the key as given, then in lower case, then in lower case with every
// run of white space made one "_"; nothing when all three miss.
std::optional<QString> lookupLabelVariant(const LabelMap &map, const QString &key);

// "_" to blanks, each word's first character upper-cased ("ema200_1d" -> "Ema200 1d").
QString humanizeKey(const QString &key);

// The label of the trimmed key in the locale's language (English for languages without a map);
// humanizeKey of the trimmed key, or `fallback`, when the table has none.
QString columnLabelForLocale(const QString &localeTag, const QString &key);
QString columnLabelOrForLocale(const QString &localeTag, const QString &key, const QString &fallback);
// The same in the language of the current catalogue.
QString columnLabel(const QWidget *context, const QString &key);
QString columnLabelOr(const QWidget *context, const QString &key, const QString &fallback);

// A column header of a data table: the key's label, shown bold, not numeric, sortable.
struct DataColumnHeader {
    QString key;
    QString label;
    bool numeric = false;
    bool sortable = true;
};
DataColumnHeader buildDataColumnHeader(const QWidget *context, const QString &key);

// Negative, zero or positive. Missing and null values count as larger than any value (last when
// ascending); two numbers compare numerically; anything else by the text forms' code units.
int compareRowsByKey(const json::Object &a, const json::Object &b, const QString &key, bool ascending);

// Whether a column of a backend table shows for a user: never for the always-hidden ones;
// administrators see the rest; the sub-administrator set only for administrators and
// sub-administrators; an administrator-only set for administrators. Names compared trimmed and
// lower-cased. A display rule only: the backend decides what a user may read.
bool isTableColumnVisible(const QString &table, const QString &column, bool isAdmin, bool isSubadmin);

} // namespace widget_kit
