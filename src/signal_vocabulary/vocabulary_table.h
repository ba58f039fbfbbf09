#pragma once
// How the vocabulary tables hold their rows: each row maps its codes to a label of the text
// catalogue (the "Signal vocabulary" section of the message tables), so the language is the
// catalogue's class. Composite labels are assembled from the base words, never stored. A table
// is built once, on first use, and looked up by hash; the first row that names a code wins, as
// when the rows are tested in their listed order.
#include "l10n/app_localizations.h"

#include <QHash>
#include <QString>

#include <QList>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <optional>

namespace sig {

// A catalogue message without values.
using Word = QString (l10n::AppLocalizations::*)() const;

// One label: a word, optionally followed by a joiner and a second word, then a suffix; or a text
// that reads the same in every language (the code itself: "TD9", "EMA").
struct Label {
    Word first = nullptr;
    QString joiner;
    Word second = nullptr;
    QString suffix;
    QString literal;

    QString text(const l10n::AppLocalizations &l) const;
};

inline Label word(Word w) { return Label{w, {}, nullptr, {}, {}}; }
inline Label joined(Word a, const QString &joiner, Word b) { return Label{a, joiner, b, {}, {}}; }
inline Label withSuffix(Word w, const QString &suffix) { return Label{w, {}, nullptr, suffix, {}}; }
inline Label prefixed(const QString &prefix, Word w) { return Label{nullptr, {}, w, {}, prefix}; }
inline Label literal(const QString &text) { return Label{nullptr, {}, nullptr, {}, text}; }

// ": " and " · " (a middle dot U+00B7 between blanks): the joiners of composite labels, the same in
// every language.
QString colonJoiner();
QString dotJoiner();

struct TableRow {
    std::initializer_list<const char *> codes;
    Label label;
};

class CodeTable {
public:
    CodeTable(std::initializer_list<TableRow> rows);
    std::optional<QString> find(const l10n::AppLocalizations &l, const QString &key) const;
    bool contains(const QString &key) const { return m_rows.contains(key); }
    // Every code of the table (for the completeness checks).
    QStringList codes() const { return m_order; }

private:
    QHash<QString, Label> m_rows;
    QStringList m_order;
};

// One table of the vocabulary with its codes, for the checks that every code has a label in every
// language. The sentence tables list their sentences; the numbered forms one example each.
struct VocabularyTableInfo {
    QString name;
    QStringList codes;
    std::function<std::optional<QString>(const l10n::AppLocalizations &, const QString &)> format;
};
QList<VocabularyTableInfo> vocabularyTables();

// The parts of vocabularyTables(), one per file of tables.
void appendColumnTables(QList<VocabularyTableInfo> &tables);
void appendStrategyMacdTables(QList<VocabularyTableInfo> &tables);
void appendTrendTables(QList<VocabularyTableInfo> &tables);
void appendSentenceTables(QList<VocabularyTableInfo> &tables);
void appendFormatterTables(QList<VocabularyTableInfo> &tables);

} // namespace sig
