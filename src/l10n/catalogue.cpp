/*
 * Turns a locale tag into a catalogue of texts and keeps the one in force for the process. A tag
 * is parsed into a LocaleId, checked against the supported languages and looked up, which builds a
 * new catalogue object. CurrentCatalogue swaps that object in and then announces the change, so
 * listeners already read the new texts. The UI layer's shared widgets get their texts through a
 * callback installed during static initialisation.
 */
#include "l10n/catalogue.h"

#include "ui/screen.h"
#include "ui/widgets/shared_texts.h"

#include <QHash>
#include <QRegularExpression>

namespace l10n {

namespace {

// Deprecated language codes and their preferred values.
QString preferredLanguage(const QString &code)
{
    static const QHash<QString, QString> deprecated{
        {QStringLiteral("in"), QStringLiteral("id")}, {QStringLiteral("iw"), QStringLiteral("he")},
        {QStringLiteral("ji"), QStringLiteral("yi")}, {QStringLiteral("jw"), QStringLiteral("jv")},
        {QStringLiteral("mo"), QStringLiteral("ro")},
    };
    return deprecated.value(code, code);
}

bool isLetters(QStringView s)
{
    for (QChar c : s)
        if (!(c >= u'a' && c <= u'z') && !(c >= u'A' && c <= u'Z'))
            return false;
    return true;
}

// Unlike isLetters, it rejects an empty view.
bool isDigits(QStringView s)
{
    for (QChar c : s)
        if (!c.isDigit())
            return false;
    return !s.isEmpty();
}

} // namespace

// Reads the first part as the language and recognises the others by shape: four letters are a
// script, two letters or three digits a country. "ZH_hant_tw" gives zh, Hant and TW. A script
// counts only before the country, so "zh-TW-Hant" keeps no script; parts that fit nowhere are
// skipped, and a blank tag gives an empty id.
LocaleId LocaleId::parse(QStringView tag)
{
    LocaleId id;
    const QList<QStringView> parts = tag.trimmed().split(QRegularExpression(QStringLiteral("[-_]")), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return id;
    id.language = preferredLanguage(parts.front().toString().toLower());
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QStringView p = parts[i];
        if (id.script.isEmpty() && id.country.isEmpty() && p.size() == 4 && isLetters(p)) {
            id.script = p.left(1).toString().toUpper() + p.mid(1).toString().toLower();
        } else if (id.country.isEmpty() && ((p.size() == 2 && isLetters(p)) || (p.size() == 3 && isDigits(p)))) {
            id.country = p.toString().toUpper();
        }
    }
    return id;
}

QString LocaleId::toString() const
{
    QStringList parts{language};
    if (!script.isEmpty())
        parts << script;
    if (!country.isEmpty())
        parts << country;
    return parts.join(u'_');
}

QStringList supportedLocaleTags()
{
    return {QStringLiteral("en"), QStringLiteral("zh"), QStringLiteral("zh_Hant"), QStringLiteral("ms")};
}

bool supportsLocale(const LocaleId &locale)
{
    return locale.language == u"en" || locale.language == u"ms" || locale.language == u"zh";
}

CataloguePtr lookupAppLocalizations(const LocaleId &locale)
{
    // Tested before plain zh, which would otherwise also catch Hant. The country plays no part:
    // "zh_TW" without a script gets AppLocalizationsZh.
    if (locale.language == u"zh" && locale.script == u"Hant")
        return std::make_shared<const AppLocalizationsZhHant>();
    if (locale.language == u"en")
        return std::make_shared<const AppLocalizationsEn>();
    if (locale.language == u"ms")
        return std::make_shared<const AppLocalizationsMs>();
    if (locale.language == u"zh")
        return std::make_shared<const AppLocalizationsZh>();
    throw UnsupportedLocaleError(
        QStringLiteral("AppLocalizations.delegate failed to load unsupported locale \"%1\".")
            .arg(locale.toString()).toStdString());
}

// Takes the locale by value so the coroutine owns its copy. An unsupported locale raises its error
// where the task is awaited, not at the call.
QCoro::Task<CataloguePtr> loadAppLocalizations(LocaleId locale)
{
    co_return lookupAppLocalizations(locale);
}

CurrentCatalogue::CurrentCatalogue()
    : m_catalogue(std::make_shared<const AppLocalizationsEn>())
{
}

CurrentCatalogue &CurrentCatalogue::instance()
{
    // Never deleted, so code that runs during static destruction can still read texts.
    static CurrentCatalogue *current = new CurrentCatalogue;  // lives for the whole run
    return *current;
}

bool CurrentCatalogue::setLocale(QStringView tag)
{
    const LocaleId id = LocaleId::parse(tag);
    if (!supportsLocale(id))
        return false;
    CataloguePtr next = lookupAppLocalizations(id);
    // Tags are compared because each lookup builds a new object, and the pointer test in
    // setCatalogue would see a change every time.
    if (next->localeTag() != m_catalogue->localeTag())
        setCatalogue(std::move(next));
    return true;
}

void CurrentCatalogue::setCatalogue(CataloguePtr catalogue)
{
    if (!catalogue || catalogue == m_catalogue)
        return;
    // Releases the old catalogue, so a reference from catalogue() may dangle after a switch;
    // shared() keeps one alive. The assignment comes before the notice because listeners re-read
    // their texts during it.
    m_catalogue = std::move(catalogue);
    ui::notifyLanguageChanged();
}

namespace {
// The shared widgets of the UI layer read their few texts through this source; it is installed
// when the library loads, so a widget never shows an empty title.
[[maybe_unused]] const bool sharedTextSourceInstalled = [] {
    ui::setSharedTextSource([](ui::SharedText which) -> QString {
        // Looked up on each request, so the source follows language changes without being
        // installed again.
        const AppLocalizations &c = CurrentCatalogue::instance().catalogue();
        switch (which) {
        case ui::SharedText::SectionCouldNotBeDisplayed: return c.sectionCouldNotBeDisplayed();
        case ui::SharedText::Back: return c.back();
        case ui::SharedText::Ok: return c.ok();
        case ui::SharedText::Cancel: return c.cancel();
        case ui::SharedText::Refresh: return c.refresh();
        }
        return {};
    });
    return true;
}();
} // namespace

const AppLocalizations &catalogueOf(const QObject *)
{
    return CurrentCatalogue::instance().catalogue();
}

QString capitalizeFirst(const QString &text)
{
    if (text.isEmpty())
        return text;
    // A character outside the BMP is a surrogate pair: upper-case it whole.
    const qsizetype first = text.at(0).isHighSurrogate() && text.size() > 1 ? 2 : 1;
    // "refresh now" becomes "R" plus "efresh now"; the rest keeps its case.
    return text.left(first).toUpper() + text.mid(first);
}

} // namespace l10n
