#pragma once
// Choosing the catalogue for a locale, and the catalogue currently in force.
#include "l10n/app_localizations.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>

class QObject;

namespace l10n {

using CataloguePtr = std::shared_ptr<const AppLocalizations>;

// A locale split into its parts: language ("zh"), script ("Hant") and country ("TW").
// parse() accepts "-" or "_" between the parts ("zh-Hant-TW", "zh_Hant", "ms_MY") and
// replaces deprecated language codes by their preferred ones ("in" is "id").
struct LocaleId {
    QString language;
    QString script;
    QString country;

    static LocaleId parse(QStringView tag);
    // language, script and country joined by "_", the parts that are set.
    QString toString() const;
};

// Raised by the lookup for a locale that has no catalogue.
class UnsupportedLocaleError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The supported locales in the order the root registers them: en, zh, zh_Hant, ms.
QStringList supportedLocaleTags();

// True when the language is en, ms or zh; script and country are not looked at.
bool supportsLocale(const LocaleId &locale);
inline bool supportsLocale(QStringView tag) { return supportsLocale(LocaleId::parse(tag)); }

// The catalogue for a locale: zh with script Hant is Traditional Chinese whatever the
// country, other zh is Simplified. Throws UnsupportedLocaleError for other languages.
CataloguePtr lookupAppLocalizations(const LocaleId &locale);
inline CataloguePtr lookupAppLocalizations(QStringView tag) { return lookupAppLocalizations(LocaleId::parse(tag)); }

// The same lookup as an awaitable, for callers that treat loading as asynchronous.
QCoro::Task<CataloguePtr> loadAppLocalizations(LocaleId locale);
inline QCoro::Task<CataloguePtr> loadAppLocalizations(QStringView tag) { return loadAppLocalizations(LocaleId::parse(tag)); }

// The process-wide catalogue in force. It starts as English; the root sets it from the
// locale controller. A change is announced through ui::notifyLanguageChanged(), on which every
// ui::Screen re-reads its texts (ui::onLanguageChanged for other listeners).
class CurrentCatalogue {
public:
    static CurrentCatalogue &instance();
    CurrentCatalogue(const CurrentCatalogue &) = delete;
    CurrentCatalogue &operator=(const CurrentCatalogue &) = delete;

    const AppLocalizations &catalogue() const { return *m_catalogue; }
    CataloguePtr shared() const { return m_catalogue; }

    // Switches to the catalogue of a supported locale ("en", "ms", "zh", "zh_Hant");
    // announces the change only when the language really changes. An unsupported locale
    // changes nothing and returns false.
    bool setLocale(QStringView tag);
    void setCatalogue(CataloguePtr catalogue);

private:
    CurrentCatalogue();
    CataloguePtr m_catalogue;
};

// The catalogue in force for a screen or a controller: the one way code outside l10n/ reads the
// current catalogue. Every widget of the application lives under the root, so this is the
// process-wide current catalogue; the object names the caller (null where there is none).
const AppLocalizations &catalogueOf(const QObject *context);

// The text with its first character upper-cased and the rest unchanged.
QString capitalizeFirst(const QString &text);

} // namespace l10n
