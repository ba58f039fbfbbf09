#pragma once
// The language of the user interface, kept inside the languages that the company allows.
#include "ui/notifier.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace settings {

// A locale as language, script and region codes ("zh", "Hant", "TW"); empty parts are absent.
struct AppLocale {
    QString language = QStringLiteral("en");
    QString script;
    QString region;

    bool operator==(const AppLocale &) const = default;
    // The locale of a tag: "zh_Hant", "ms" and "zh" as written, anything else English.
    static AppLocale ofTag(const QString &tag);
    // "zh-Hant-TW": language, script and region joined by "-".
    QString toText() const;
};

// The four tags in their canonical order.
const QStringList &knownLanguageTags();
// The known tags that `list` contains, in canonical order, each once.
QStringList filterKnownTags(const QStringList &list);

// The language code after the replacement of deprecated codes ("in" becomes "id").
QString preferredLanguageCode(const QString &code);
QString preferredRegionCode(const QString &code);
// Language code, then "_" and the script when there is one ("zh_Hant"); no region.
QString languageTagOf(const AppLocale &locale);
std::optional<QString> normalizeLanguageCode(const std::optional<QString> &text);
// Always one of the four tags.
QString appLanguageTagForLocale(const AppLocale &locale);

class LocaleController : public ui::Notifier {
    Q_OBJECT
public:
    // Loads the stored language at once (the preference store is local).
    explicit LocaleController(const QStringList &deviceCandidates = {}, QObject *parent = nullptr);

    const AppLocale &locale() const { return m_locale; }
    QString currentLanguageTag() const { return languageTagOf(m_locale); }
    const QStringList &companyLanguages() const { return m_companyLanguages; }
    const QString &companyDefaultLanguage() const { return m_companyDefault; }
    const std::optional<QStringList> &siteLanguages() const { return m_siteLanguages; }
    const QString &siteDefaultLanguage() const { return m_siteDefault; }
    // The brand's list while one is in force, else the site's.
    const QStringList &allowedLanguages() const;
    QString fallbackTag() const;

    void loadLocale(const QStringList &deviceCandidates);
    void setLanguageTag(const QString &tag);
    // Applies and stores a language the user chose; ignored when it is not allowed.
    void setLocale(const AppLocale &locale);
    void ensureLocaleAllowed();
    void setCompanyLanguages(const QStringList &list, const QString &defaultTag);
    void applySiteLanguages(const QStringList &list, const QString &defaultTag);
    void clearSiteLanguages();

private:
    AppLocale m_locale;
    QStringList m_companyLanguages;
    QString m_companyDefault = QStringLiteral("en");
    std::optional<QStringList> m_siteLanguages;
    QString m_siteDefault = QStringLiteral("en");
};

} // namespace settings
