#pragma once
// The 249 officially assigned ISO 3166-1 countries and territories as code and English name,
// ordered by name (letter case and accents ignored). The names are the same in every language of
// the interface.
#include <QList>
#include <QString>

#include <optional>
#include <span>

namespace company {

struct Country {
    const char *code;  // alpha-2, upper case
    const char *name;  // UTF-8
};

std::span<const Country> countryList();
// True when the text, trimmed and in upper case, is the code of an entry.
bool isKnownCountryCode(const QString &text);
// The entry of a code (trimmed, upper case), or nothing.
std::optional<Country> countryOfCode(const QString &text);
// The entries whose name contains `typed`, ignoring letter case, in list order (all for "").
QList<Country> countriesMatching(const QString &typed);

} // namespace company
