/*
 * Keeps the interface language inside a list of allowed tags. Codes and free text are reduced to
 * one of four known tags, and the controller compares tags, not whole locales, with the list in
 * force. A site list takes precedence over the company list while it is set; the company list is
 * stored in the preferences, the site list lives in memory. A change to either list ends in
 * ensureLocaleAllowed, which notifies the listeners or moves to the fallback tag. The company list
 * has to be loaded before the stored language, because the language is checked against it.
 */
#include "settings/locale_controller.h"

#include "platform/services.h"

#include <QHash>

namespace settings {
namespace {

// setLocale writes both language keys. The second holds the language without its script, so
// "zh_Hant" is stored there as "zh"; loadLocale therefore asks for the full tag first.
const QString kLocaleTag = QStringLiteral("locale_tag");
const QString kLanguageCode = QStringLiteral("language_code");
const QString kCompanyLanguages = QStringLiteral("company_languages");
const QString kCompanyDefault = QStringLiteral("company_default_language");

} // namespace

// The order matters beyond display: filterKnownTags copies it, and the first tag left becomes the
// default when the given default is not in the list.
const QStringList &knownLanguageTags()
{
    static const QStringList tags{QStringLiteral("en"), QStringLiteral("zh"), QStringLiteral("zh_Hant"),
                                  QStringLiteral("ms")};
    return tags;
}

// Walks the known tags rather than the input, which drops unknown tags and duplicates: {"ms",
// "fr", "en", "ms"} gives {"en", "ms"}. The comparison is exact, so "zh-Hant" with a hyphen is
// dropped too.
QStringList filterKnownTags(const QStringList &list)
{
    QStringList out;
    for (const QString &tag : knownLanguageTags())
        if (list.contains(tag))
            out << tag;
    return out;
}

AppLocale AppLocale::ofTag(const QString &tag)
{
    if (tag == QLatin1String("zh_Hant"))
        return {QStringLiteral("zh"), QStringLiteral("Hant"), {}};
    if (tag == QLatin1String("ms"))
        return {QStringLiteral("ms"), {}, {}};
    if (tag == QLatin1String("zh"))
        return {QStringLiteral("zh"), {}, {}};
    // The empty braces keep the member default, so the language is "en" and not an empty string.
    return {};
}

QString AppLocale::toText() const
{
    QStringList parts{language};
    if (!script.isEmpty())
        parts << script;
    if (!region.isEmpty())
        parts << region;
    return parts.join(QLatin1Char('-'));
}

QString preferredLanguageCode(const QString &code)
{
    // Deprecated language subtags of the IANA registry and their preferred values.
    static const QHash<QString, QString> map{
        {QStringLiteral("in"), QStringLiteral("id")},   {QStringLiteral("iw"), QStringLiteral("he")},
        {QStringLiteral("ji"), QStringLiteral("yi")},   {QStringLiteral("jw"), QStringLiteral("jv")},
        {QStringLiteral("mo"), QStringLiteral("ro")},   {QStringLiteral("aam"), QStringLiteral("aas")},
        {QStringLiteral("adp"), QStringLiteral("dz")},  {QStringLiteral("aue"), QStringLiteral("ktz")},
        {QStringLiteral("ayx"), QStringLiteral("nun")}, {QStringLiteral("bjd"), QStringLiteral("drl")},
        {QStringLiteral("ccq"), QStringLiteral("rki")}, {QStringLiteral("cjr"), QStringLiteral("mom")},
        {QStringLiteral("cka"), QStringLiteral("cmr")}, {QStringLiteral("cmk"), QStringLiteral("xch")},
        {QStringLiteral("drh"), QStringLiteral("khk")}, {QStringLiteral("drw"), QStringLiteral("prs")},
        {QStringLiteral("gav"), QStringLiteral("dev")}, {QStringLiteral("hrr"), QStringLiteral("jal")},
        {QStringLiteral("ibi"), QStringLiteral("opa")}, {QStringLiteral("kgh"), QStringLiteral("kml")},
        {QStringLiteral("lcq"), QStringLiteral("ppr")}, {QStringLiteral("mst"), QStringLiteral("mry")},
        {QStringLiteral("myt"), QStringLiteral("mry")}, {QStringLiteral("sca"), QStringLiteral("hle")},
        {QStringLiteral("tie"), QStringLiteral("ras")}, {QStringLiteral("tkk"), QStringLiteral("twm")},
        {QStringLiteral("tlw"), QStringLiteral("weo")}, {QStringLiteral("tnf"), QStringLiteral("prs")},
        {QStringLiteral("ybd"), QStringLiteral("rki")}, {QStringLiteral("yma"), QStringLiteral("lrr")},
    };
    // A code that is not in the table comes back unchanged. The lookup is case-sensitive and
    // expects lower case.
    return map.value(code, code);
}

QString preferredRegionCode(const QString &code)
{
    static const QHash<QString, QString> map{
        {QStringLiteral("BU"), QStringLiteral("MM")}, {QStringLiteral("DD"), QStringLiteral("DE")},
        {QStringLiteral("FX"), QStringLiteral("FR")}, {QStringLiteral("TP"), QStringLiteral("TL")},
        {QStringLiteral("YD"), QStringLiteral("YE")}, {QStringLiteral("ZR"), QStringLiteral("CD")},
    };
    return map.value(code, code);
}

// The region plays no part here: {"zh", "", "TW"} gives "zh", while appLanguageTagForLocale gives
// "zh_Hant" for the same locale.
QString languageTagOf(const AppLocale &locale)
{
    const QString language = preferredLanguageCode(locale.language);
    return locale.script.isEmpty() ? language : language + QLatin1Char('_') + locale.script;
}

// Reduces free text to a known tag: " EN-gb " becomes "en" and "zh-hant" becomes "zh_Hant".
// Nullopt for an unsupported language lets loadLocale go on to the next candidate.
std::optional<QString> normalizeLanguageCode(const std::optional<QString> &text)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    QString t = text->trimmed();
    t.replace(QLatin1Char('-'), QLatin1Char('_'));
    const QString lower = t.toLower();
    if (lower == QLatin1String("zh_hant"))
        return QStringLiteral("zh_Hant");
    const QString head = lower.section(QLatin1Char('_'), 0, 0);
    if (head == QLatin1String("en") || head == QLatin1String("zh") || head == QLatin1String("ms"))
        return head;
    return std::nullopt;
}

// For Chinese, the script "Hant" decides at once; otherwise the regions TW, HK and MO lead to
// "zh_Hant". An unsupported language gives "en".
QString appLanguageTagForLocale(const AppLocale &locale)
{
    const QString language = preferredLanguageCode(locale.language);
    if (language == QLatin1String("zh")) {
        if (locale.script == QLatin1String("Hant"))
            return QStringLiteral("zh_Hant");
        const QString region = preferredRegionCode(locale.region);
        if (region == QLatin1String("TW") || region == QLatin1String("HK") || region == QLatin1String("MO"))
            return QStringLiteral("zh_Hant");
        return QStringLiteral("zh");
    }
    if (language == QLatin1String("ms"))
        return QStringLiteral("ms");
    return QStringLiteral("en");
}

LocaleController::LocaleController(const QStringList &deviceCandidates, QObject *parent)
    : ui::Notifier(parent), m_companyLanguages(knownLanguageTags())
{
    loadLocale(deviceCandidates);
}

// The reference points into the controller. It must not be kept across a change of the lists,
// since clearSiteLanguages destroys the site list.
const QStringList &LocaleController::allowedLanguages() const
{
    return m_siteLanguages ? *m_siteLanguages : m_companyLanguages;
}

// Follows the same switch as allowedLanguages, and both defaults are chosen from their own list,
// so the result is an allowed tag.
QString LocaleController::fallbackTag() const { return m_siteLanguages ? m_siteDefault : m_companyDefault; }

void LocaleController::loadLocale(const QStringList &deviceCandidates)
{
    auto &prefs = platform::preferences();
    // A stored list without a known tag is passed over, which keeps the allowed list from becoming
    // empty.
    if (const auto stored = prefs.getStringList(kCompanyLanguages)) {
        const QStringList known = filterKnownTags(*stored);
        if (!known.isEmpty()) {
            m_companyLanguages = known;
            const auto def = prefs.getString(kCompanyDefault);
            m_companyDefault = def && known.contains(*def) ? *def : known.first();
        }
    }
    std::optional<QString> tag = prefs.getString(kLocaleTag);
    if (!tag)
        tag = prefs.getString(kLanguageCode);
    if (!tag) {
        // The first supported candidate ends the search, allowed or not: {"fr", "ms", "en"} gives
        // "ms", and if the company does not allow it, the fallback is used and "en" is not tried.
        for (const QString &candidate : deviceCandidates) {
            if (auto normalized = normalizeLanguageCode(candidate)) {
                tag = normalized;
                break;
            }
        }
    }
    // A stored tag is not normalized, so an unknown one fails this check and is replaced by the
    // fallback. The result is not written back to the preferences.
    QString chosen = tag.value_or(QStringLiteral("en"));
    if (!allowedLanguages().contains(chosen))
        chosen = fallbackTag();
    m_locale = AppLocale::ofTag(chosen);
    notifyListeners();
}

void LocaleController::setLanguageTag(const QString &tag) { setLocale(AppLocale::ofTag(tag)); }

void LocaleController::setLocale(const AppLocale &locale)
{
    // A region stays in m_locale but is not part of the stored tag, so it is gone after the next
    // load.
    const QString tag = languageTagOf(locale);
    if (!knownLanguageTags().contains(tag) || !allowedLanguages().contains(tag))
        return;
    m_locale = locale;
    auto &prefs = platform::preferences();
    prefs.setString(kLocaleTag, tag);
    prefs.setString(kLanguageCode, preferredLanguageCode(locale.language));
    notifyListeners();
}

void LocaleController::ensureLocaleAllowed()
{
    // Both branches notify: setLocale does so after the switch. The fallback is stored like a
    // user's choice, so the earlier language does not return when the list changes again.
    if (allowedLanguages().contains(currentLanguageTag()))
        notifyListeners();
    else
        setLanguageTag(fallbackTag());
}

void LocaleController::setCompanyLanguages(const QStringList &list, const QString &defaultTag)
{
    const QStringList known = filterKnownTags(list);
    if (known.isEmpty())
        return;
    m_companyLanguages = known;
    // With the list {"ms", "zh"} and the default "en", the known tags are {"zh", "ms"} and the
    // default becomes "zh".
    m_companyDefault = known.contains(defaultTag) ? defaultTag : known.first();
    auto &prefs = platform::preferences();
    prefs.setStringList(kCompanyLanguages, known);
    prefs.setString(kCompanyDefault, m_companyDefault);
    ensureLocaleAllowed();
}

void LocaleController::applySiteLanguages(const QStringList &list, const QString &defaultTag)
{
    const QStringList known = filterKnownTags(list);
    if (known.isEmpty())
        return;
    m_siteLanguages = known;
    m_siteDefault = known.contains(defaultTag) ? defaultTag : known.first();
    ensureLocaleAllowed();
}

void LocaleController::clearSiteLanguages()
{
    // Without a site list nothing changes, so the listeners are not called.
    if (!m_siteLanguages)
        return;
    m_siteLanguages.reset();
    ensureLocaleAllowed();
}

} // namespace settings
