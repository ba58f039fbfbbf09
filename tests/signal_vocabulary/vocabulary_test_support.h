#pragma once
// What the vocabulary tests share: the catalogue of a language, values written as JSON in table
// rows, and labels written as texts ("<none>" for no label).
#include "core/json.h"
#include "l10n/catalogue.h"
#include "signal_vocabulary/signal_keys.h"

#include <QString>

#include <optional>

namespace sigtest {

inline const QString kNoLabel = QStringLiteral("<none>");
inline const QString kAbsent = QStringLiteral("<absent>");

inline const l10n::AppLocalizations &catalogue(const QString &language)
{
    static const l10n::CataloguePtr en = l10n::lookupAppLocalizations(u"en");
    static const l10n::CataloguePtr ms = l10n::lookupAppLocalizations(u"ms");
    static const l10n::CataloguePtr zh = l10n::lookupAppLocalizations(u"zh");
    static const l10n::CataloguePtr zhHant = l10n::lookupAppLocalizations(u"zh_Hant");
    if (language == QLatin1String("ms"))
        return *ms;
    if (language == QLatin1String("zh"))
        return *zh;
    if (language == QLatin1String("zh_Hant"))
        return *zhHant;
    return *en;
}

// A table cell written as JSON ("'LONG'" with single quotes, 7, true, null) or kAbsent.
class JsonCell {
public:
    explicit JsonCell(const QString &text)
    {
        if (text == kAbsent)
            return;
        QString json = text;
        json.replace(QLatin1Char('\''), QLatin1Char('"'));
        m_value = json::decode(json.toUtf8());
    }
    sig::SignalValue value() const { return m_value ? sig::SignalValue(&*m_value) : sig::SignalValue(); }

private:
    std::optional<json::Value> m_value;
};

inline QString shown(const std::optional<QString> &label) { return label ? *label : kNoLabel; }

} // namespace sigtest
