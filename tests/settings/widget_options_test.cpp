/*
 * Checks the choices offered for chart timeframes and time windows, and the placeholder for
 * widgets without data. The option lists are built by plain functions and compared as text, with
 * disabled entries marked. The timeframe rows look up a catalogue by locale, while the placeholder
 * test switches the shared current catalogue, which is therefore set back to English after each
 * test.
 */
#include "support/test_registry.h"

#include "l10n/catalogue.h"
#include "settings/widgets/widget_options.h"

#include <QLabel>
#include <QTest>

namespace {

// Folds the enabled flag into the text, so that one list comparison covers wording, order and
// availability.
QStringList labelsOf(const QList<ui::QuickPickOption> &options)
{
    QStringList out;
    for (const ui::QuickPickOption &o : options)
        out << o.label + (o.enabled ? QString() : QStringLiteral(" [off]"));
    return out;
}

} // namespace

class WidgetOptionsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { l10n::CurrentCatalogue::instance().setLocale(QStringLiteral("en")); }

    // A timeframe is available when the window holds at least twelve of its candles. Six hours
    // hold 24 candles of 15m but six of 1h, so 1h is off; 48 hours hold exactly twelve of 4h, so
    // 4h is on. A disabled entry names a window that would be long enough, except 1d, which would
    // need twelve days and gets no hint.
    void timeframeOptions_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("window");  // 0: none
        QTest::addColumn<QStringList>("labels");
        const QStringList all{"5m", "15m", "1h", "4h", "1d"};
        QTest::newRow("no window") << "en" << 0 << all;
        QTest::newRow("six hours") << "en" << 6
                                   << QStringList{"5m", "15m", "1h  needs 24h [off]", "4h  needs 7d [off]", "1d [off]"};
        QTest::newRow("a day") << "en" << 24 << QStringList{"5m", "15m", "1h", "4h  needs 7d [off]", "1d [off]"};
        QTest::newRow("exactly twelve candles") << "en" << 48 << QStringList{"5m", "15m", "1h", "4h", "1d [off]"};
        QTest::newRow("malay") << "ms" << 6
                               << QStringList{"5m", "15m", "1h  perlu 24h [off]", "4h  perlu 7d [off]", "1d [off]"};
        QTest::newRow("chinese") << "zh" << 6 << QStringList{"5m", "15m", "1h  需 24h [off]", "4h  需 7d [off]", "1d [off]"};
    }
    void timeframeOptions()
    {
        QFETCH(QString, locale);
        QFETCH(int, window);
        const l10n::CataloguePtr texts = l10n::lookupAppLocalizations(locale);
        const auto options = settings::buildTimeframeOptions(*texts, {"5m", "15m", "1h", "4h", "1d"},
                                                             window ? std::optional<int>(window) : std::nullopt);
        QTEST(labelsOf(options), "labels");
        // The label must begin with the untranslated value in every locale tested; just the hint
        // after it changes with the language.
        for (const ui::QuickPickOption &o : options)
            QVERIFY(o.label.startsWith(o.value.toString()));
    }

    void windowOptions()
    {
        // Whole days from 48 hours up are written in days, so 72 becomes 3d. 24 stays in hours,
        // and so does 36, which is not a whole number of days.
        const auto options = settings::buildWindowOptions({6, 24, 36, 48, 72, 168});
        QCOMPARE(labelsOf(options), (QStringList{"6h", "24h", "36h", "2d", "3d", "7d"}));
        // The value keeps the hours as a string, whatever unit the label uses.
        QCOMPARE(options.at(4).value, QVariant(QStringLiteral("72")));
    }

    void placeholderFollowsTheLanguage()
    {
        QWidget host;
        QLabel *placeholder = settings::noDataPlaceholder(&host);
        QCOMPARE(placeholder->parent(), &host);
        QCOMPARE(placeholder->text(), QStringLiteral("No data available"));
        QVERIFY(placeholder->alignment() & Qt::AlignHCenter);
        l10n::CurrentCatalogue::instance().setLocale(QStringLiteral("zh_Hant"));
        // The same label object is read again, so it must follow the language change by itself.
        QCOMPARE(placeholder->text(), QStringLiteral("暫無資料"));
    }
};

QV_TEST_CLASS(WidgetOptionsTest)
#include "widget_options_test.moc"
