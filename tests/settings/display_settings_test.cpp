/*
 * Checks the display preferences: text scale, theme mode, text size, system colour scheme and
 * interface language. Pure helpers are called directly, while the setting objects are built on
 * test preferences, changed, and compared with what was stored or with a newly built object. The
 * language tests build on one another: codes are normalized, a starting language is chosen from
 * stored and device values, and then company and workspace lists narrow the choice. Preferences
 * must be filled before a setting object is constructed, because that is when it reads them.
 */
#include "support/test_registry.h"

#include "platform/test_doubles.h"
#include "settings/display_settings.h"
#include "settings/locale_controller.h"
#include "settings/system_theme.h"

#include <QDBusVariant>

#include <QSignalSpy>
#include <QTest>

using settings::AppLocale;
using settings::TextSize;

// Lets the enum travel through QVariant, which the test data columns rely on. It has to stand at
// global scope, ahead of the first use in a column.
Q_DECLARE_METATYPE(settings::TextSize)

class DisplaySettingsTest : public QObject {
    Q_OBJECT
    platform::PreferenceStore *prefs = nullptr;

private Q_SLOTS:
    // Removes the previous doubles before installing new ones, so each test starts with empty
    // preferences. Qt Test also calls this for each data row, which the rows with nothing stored
    // depend on. The pointer must be fetched again because the store is replaced.
    void init()
    {
        platform::uninstallAll();
        prefs = platform::installTestDoubles().preferences;
    }

    // Qt Test pairs this with textScale by name and runs that once per row. The column names must
    // match the QFETCH names there. A system text size of 14 pixels is the neutral base, so the
    // rows at 14 show the effect of window and chosen size alone.
    void textScale_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<TextSize>("size");
        QTest::addColumn<double>("systemPx");
        QTest::addColumn<double>("scale");
        QTest::newRow("wide short window, medium") << QSize(1280, 720) << TextSize::Medium << 14.0 << 1.08;
        QTest::newRow("regular window, medium") << QSize(1000, 700) << TextSize::Medium << 14.0 << 1.0;
        QTest::newRow("narrow window, medium") << QSize(500, 900) << TextSize::Medium << 14.0 << 0.96;
        // The height is the shorter side here: 900 wide but only 599 high still gets the narrow
        // reduction.
        QTest::newRow("narrow window, small") << QSize(900, 599) << TextSize::Small << 14.0 << 0.88;
        QTest::newRow("wide short window, extra large") << QSize(1600, 800) << TextSize::ExtraLarge << 14.0 << 1.38;
        // 1100 by 710 is a ratio of about 1.55, against 1.78 for the 1280 by 720 row, so the wide
        // window increase does not apply and Large keeps its plain 1.15.
        QTest::newRow("just too square for wide") << QSize(1100, 710) << TextSize::Large << 14.0 << 1.15;
        // One pixel past the height of 800 that the extra large row above still treats as short.
        QTest::newRow("too tall for wide") << QSize(1400, 801) << TextSize::Large << 14.0 << 1.15;
        // 28 / 14 doubles the scale. The 1.38 of the extra large row would become 2.76, so the
        // upper bound of 2.0 takes over.
        QTest::newRow("system scale 2, clamped") << QSize(1280, 720) << TextSize::ExtraLarge << 28.0 << 2.0;
        // 10 / 14 is about 0.71 and Small lowers it further, so the lower bound of 0.8 applies.
        QTest::newRow("small system scale, clamped") << QSize(1000, 700) << TextSize::Small << 10.0 << 0.8;
        QTest::newRow("system scale 1.25") << QSize(1000, 700) << TextSize::Medium << 17.5 << 1.25;
    }
    void textScale()
    {
        QFETCH(QSize, window);
        QFETCH(TextSize, size);
        QFETCH(double, systemPx);
        QFETCH(double, scale);
        // QCOMPARE allows a small relative error for doubles, so rounding in the calculation does
        // not fail a row.
        QCOMPARE(settings::effectiveTextScale(size, window, systemPx), scale);
    }

    void themeModeAndTextSize()
    {
        prefs->setString(QStringLiteral("theme_mode"), QStringLiteral("purple"));
        prefs->setString(QStringLiteral("text_size"), QStringLiteral("huge"));
        settings::ThemeModeSetting mode;
        settings::TextSizeSetting size;
        QCOMPARE(mode.mode(), ui::ThemeMode::Dark);  // unknown texts fall back
        QCOMPARE(size.size(), TextSize::Medium);
        // Attached after construction, so only the two calls below can be counted.
        QSignalSpy modeSpy(&mode, &ui::Notifier::changed);
        mode.setThemeMode(ui::ThemeMode::System);
        mode.setThemeMode(ui::ThemeMode::System);  // unchanged: no store, no notify
        QCOMPARE(modeSpy.size(), 1);
        size.setTextSize(TextSize::ExtraLarge);
        QCOMPARE(prefs->getString(QStringLiteral("theme_mode")), QStringLiteral("system"));
        QCOMPARE(prefs->getString(QStringLiteral("text_size")), QStringLiteral("extraLarge"));
        // New objects read the stored texts back, which proves that the written spellings are the
        // ones the loader understands.
        settings::ThemeModeSetting reloadedMode;
        settings::TextSizeSetting reloadedSize;
        QCOMPARE(reloadedMode.mode(), ui::ThemeMode::System);
        QCOMPARE(reloadedSize.size(), TextSize::ExtraLarge);
    }

    void languageHelpers()
    {
        QCOMPARE(settings::normalizeLanguageCode(QStringLiteral("ZH-hant")), QStringLiteral("zh_Hant"));
        // A region alone does not select Traditional Chinese in this helper; only the script part
        // does, as in the line above. The locale helper below does look at the region.
        QCOMPARE(settings::normalizeLanguageCode(QStringLiteral("zh-TW")), QStringLiteral("zh"));
        QCOMPARE(settings::normalizeLanguageCode(QStringLiteral(" en-US ")), QStringLiteral("en"));
        QVERIFY(!settings::normalizeLanguageCode(QStringLiteral("fr")));
        QVERIFY(!settings::normalizeLanguageCode(QStringLiteral("   ")));
        QVERIFY(!settings::normalizeLanguageCode(std::nullopt));
        // Without a script the region decides: HK gives Traditional Chinese, SG the plain tag.
        QCOMPARE(settings::appLanguageTagForLocale({QStringLiteral("zh"), {}, QStringLiteral("HK")}), QStringLiteral("zh_Hant"));
        QCOMPARE(settings::appLanguageTagForLocale({QStringLiteral("zh"), {}, QStringLiteral("SG")}), QStringLiteral("zh"));
        QCOMPARE(settings::appLanguageTagForLocale({QStringLiteral("zh"), QStringLiteral("Hant"), {}}), QStringLiteral("zh_Hant"));
        // Indonesian is not an app language, so the app tag falls back to English. The general tag
        // helper below keeps the language but turns the old code "in" into "id".
        QCOMPARE(settings::appLanguageTagForLocale({QStringLiteral("in"), {}, {}}), QStringLiteral("en"));
        QCOMPARE(settings::appLanguageTagForLocale({QStringLiteral("ms"), {}, QStringLiteral("MY")}), QStringLiteral("ms"));
        QCOMPARE(settings::languageTagOf({QStringLiteral("in"), {}, QStringLiteral("ID")}), QStringLiteral("id"));
        QCOMPARE(settings::languageTagOf(AppLocale::ofTag(QStringLiteral("zh_Hant"))), QStringLiteral("zh_Hant"));
        // Black on pure red has a contrast of about 5.3 to 1 against 4 to 1 for white. For the
        // dark teal below white wins, about 6.5 to 1 against 3.2 to 1.
        QCOMPARE(settings::contrastTextColor(QColor(0xFF, 0x00, 0x00)), QColor(Qt::black));
        QCOMPARE(settings::contrastTextColor(QColor(0x00, 0x68, 0x74)), QColor(Qt::white));
    }

    void systemColorScheme()
    {
        // The portal answers a variant inside a variant; 1 prefers dark, the rest and no answer are light.
        QVERIFY(settings::colorSchemePrefersDark(QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(1u))))));
        QVERIFY(settings::colorSchemePrefersDark(QVariant(1u)));
        // 2 is the portal's value for preferring light, so testing for non-zero would be wrong.
        QVERIFY(!settings::colorSchemePrefersDark(QVariant(2u)));
        QVERIFY(!settings::colorSchemePrefersDark(QVariant(0u)));
        QVERIFY(!settings::colorSchemePrefersDark(QVariant()));
    }

    void storedCompanyLanguages()
    {
        // Stored as ms, en: the list is canonical; a stored default outside it gives the first.
        prefs->setStringList(QStringLiteral("company_languages"), {QStringLiteral("ms"), QStringLiteral("en"), QStringLiteral("fr")});
        prefs->setString(QStringLiteral("company_default_language"), QStringLiteral("zh"));
        prefs->setString(QStringLiteral("locale_tag"), QStringLiteral("zh_Hant"));
        settings::LocaleController locale;
        QCOMPARE(locale.companyLanguages(), (QStringList{QStringLiteral("en"), QStringLiteral("ms")}));
        QCOMPARE(locale.companyDefaultLanguage(), QStringLiteral("en"));
        // zh_Hant is not allowed: English for now, and the stored choice stays.
        QCOMPARE(locale.currentLanguageTag(), QStringLiteral("en"));
        // Constructing the controller must not write its temporary fallback over the reader's own
        // choice.
        QCOMPARE(prefs->getString(QStringLiteral("locale_tag")), QStringLiteral("zh_Hant"));
    }

    void startingLanguage_data()
    {
        QTest::addColumn<QString>("localeTag");     // stored locale_tag ("" none)
        QTest::addColumn<QString>("languageCode");  // stored language_code ("" none)
        QTest::addColumn<QStringList>("device");
        QTest::addColumn<QString>("tag");
        QTest::newRow("nothing stored") << "" << "" << QStringList{} << "en";
        // The full tag wins over the bare language code when both are stored.
        QTest::newRow("stored tag") << "ms" << "en" << QStringList{} << "ms";
        QTest::newRow("language code only") << "" << "zh" << QStringList{} << "zh";
        // Candidates are tried in order: fr-FR is unsupported and skipped, and zh-Hant-TW then
        // gives plain zh, its script being ignored here.
        QTest::newRow("device candidates") << "" << "" << QStringList{"fr-FR", "zh-Hant-TW"} << "zh";
        QTest::newRow("unknown stored tag") << "de" << "" << QStringList{} << "en";
    }
    void startingLanguage()
    {
        QFETCH(QString, localeTag);
        QFETCH(QString, languageCode);
        QFETCH(QStringList, device);
        QFETCH(QString, tag);
        // An empty column means the key is left out altogether, which is a different case from
        // storing an empty text.
        if (!localeTag.isEmpty())
            prefs->setString(QStringLiteral("locale_tag"), localeTag);
        if (!languageCode.isEmpty())
            prefs->setString(QStringLiteral("language_code"), languageCode);
        settings::LocaleController locale(device);
        QCOMPARE(locale.currentLanguageTag(), tag);
        // Rows that stored a tag pass trivially; for the others the key must still be missing
        // after loading.
        QVERIFY(!prefs->contains(QStringLiteral("locale_tag")) || !localeTag.isEmpty());  // loading stores nothing
    }

    void companyRestriction()
    {
        settings::LocaleController locale;
        QSignalSpy spy(&locale, &ui::Notifier::changed);
        locale.setLocale(AppLocale::ofTag(QStringLiteral("zh_Hant")));
        QCOMPARE(locale.currentLanguageTag(), QStringLiteral("zh_Hant"));
        // Two keys are written: the full tag and the bare language, so zh_Hant is also stored as
        // zh.
        QCOMPARE(prefs->getString(QStringLiteral("locale_tag")), QStringLiteral("zh_Hant"));
        QCOMPARE(prefs->getString(QStringLiteral("language_code")), QStringLiteral("zh"));

        // The site narrows the list: the current language leaves it, the fallback is stored.
        locale.setCompanyLanguages({QStringLiteral("zh"), QStringLiteral("en"), QStringLiteral("xx")}, QStringLiteral("zh"));
        // xx is dropped and the rest reordered to en, zh. zh_Hant is not the same entry as zh, so
        // the current language is no longer allowed and the given default takes its place.
        QCOMPARE(locale.companyLanguages(), (QStringList{QStringLiteral("en"), QStringLiteral("zh")}));
        QCOMPARE(locale.currentLanguageTag(), QStringLiteral("zh"));
        QCOMPARE(prefs->getStringList(QStringLiteral("company_languages")), (QStringList{QStringLiteral("en"), QStringLiteral("zh")}));
        // An unknown-only list changes nothing; a language outside the list is never set.
        locale.setCompanyLanguages({QStringLiteral("fr")}, QStringLiteral("fr"));
        QCOMPARE(locale.companyLanguages(), (QStringList{QStringLiteral("en"), QStringLiteral("zh")}));
        locale.setLocale(AppLocale::ofTag(QStringLiteral("zh_Hant")));
        QCOMPARE(locale.currentLanguageTag(), QStringLiteral("zh"));
        locale.setLocale(AppLocale::ofTag(QStringLiteral("en")));
        QCOMPARE(locale.currentLanguageTag(), QStringLiteral("en"));

        // A brand that allows zh only moves an English reader to Simplified Chinese and stores it;
        // leaving the workspace keeps it, because the site allows it too.
        locale.applySiteLanguages({QStringLiteral("zh")}, QStringLiteral("en"));
        // The given default en is outside the one-entry list, so the list's first entry is used
        // instead.
        QCOMPARE(locale.siteDefaultLanguage(), QStringLiteral("zh"));
        QCOMPARE(locale.currentLanguageTag(), QStringLiteral("zh"));
        QCOMPARE(prefs->getString(QStringLiteral("locale_tag")), QStringLiteral("zh"));
        locale.setLocale(AppLocale::ofTag(QStringLiteral("en")));
        // The company list allows en, but the workspace list is the one in force while it is set,
        // so the request is ignored.
        QCOMPARE(locale.currentLanguageTag(), QStringLiteral("zh"));
        locale.clearSiteLanguages();
        QVERIFY(!locale.siteLanguages());
        QCOMPARE(locale.currentLanguageTag(), QStringLiteral("zh"));
        // The workspace list is held apart from the company list, so applying and clearing it
        // leaves the stored company list unchanged.
        QCOMPARE(prefs->getStringList(QStringLiteral("company_languages")), (QStringList{QStringLiteral("en"), QStringLiteral("zh")}));
        // Five calls above change something: two accepted language choices, the company list, the
        // workspace list and its removal. The bound is a minimum, so extra notifications are
        // tolerated.
        QVERIFY(spy.size() >= 5);
    }
};

QV_TEST_CLASS(DisplaySettingsTest)
#include "display_settings_test.moc"
