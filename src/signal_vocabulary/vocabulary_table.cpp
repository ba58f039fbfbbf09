/*
 * Stores rows of codes and labels in a hash and assembles a label's text at each lookup, in the
 * language of the catalogue passed in.
 */
#include "signal_vocabulary/vocabulary_table.h"

namespace sig {

QString Label::text(const l10n::AppLocalizations &l) const
{
    // Without a first word the literal opens the text; that is how a prefixed() label puts its
    // prefix before the second word.
    QString out = first ? (l.*first)() : literal;
    if (second)
        out += joiner + (l.*second)();
    return out + suffix;
}

QString colonJoiner() { return QStringLiteral(": "); }
QString dotJoiner() { return QStringLiteral(" \u00B7 "); }

CodeTable::CodeTable(std::initializer_list<TableRow> rows)
{
    for (const TableRow &row : rows)
        for (const char *code : row.codes) {
            const QString key = QString::fromUtf8(code);
            if (m_rows.contains(key))
                continue;
            m_rows.insert(key, row.label);
            // Keeps the listed order, which the hash doesn't, and holds a repeated code once.
            m_order << key;
        }
}

std::optional<QString> CodeTable::find(const l10n::AppLocalizations &l, const QString &key) const
{
    const auto it = m_rows.constFind(key);
    if (it == m_rows.constEnd())
        return std::nullopt;
    return it->text(l);
}

QList<VocabularyTableInfo> vocabularyTables()
{
    QList<VocabularyTableInfo> tables;
    appendColumnTables(tables);
    appendStrategyMacdTables(tables);
    appendTrendTables(tables);
    appendSentenceTables(tables);
    appendFormatterTables(tables);
    return tables;
}

} // namespace sig
