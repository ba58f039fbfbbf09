// Every icon the analytics widgets draw is a glyph of the bundled icon font (one ligature as wide
// as the font's size), so no icon shows as its letters; "_outlined" names are drawn with their
// regular glyph.
#include "support/test_registry.h"

#include "analytics/trends/trend_vocabulary.h"
#include "ui/material_icon_names.h"
#include "ui/theme.h"

#include <QFontMetrics>
#include <QTest>

class AnalyticsGlyphsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void glyphs_data()
    {
        QTest::addColumn<QString>("name");
        QStringList names = analytics::trendVocabularyGlyphs();
        // The widgets' own buttons and placeholders (Trend Tracker, Price / OI, confirmation).
        names << QStringLiteral("open_in_full") << QStringLiteral("refresh") << QStringLiteral("cloud_off")
              << QStringLiteral("leaderboard") << QStringLiteral("list") << QStringLiteral("insights")
              << QStringLiteral("show_chart") << QStringLiteral("query_stats") << QStringLiteral("history")
              << QStringLiteral("info") << QStringLiteral("help_outline")
              << QStringLiteral("notifications_active") << QStringLiteral("notifications_none")
              << QStringLiteral("notifications_paused");
        names.removeDuplicates();
        for (const QString &name : names)
            QTest::newRow(name.toLatin1().constData()) << name;
    }
    void glyphs()
    {
        QFETCH(QString, name);
        const QString glyph = ui::materialGlyphName(name);
        QVERIFY(!glyph.endsWith(QLatin1String("_outlined")));
        QCOMPARE(QFontMetrics(ui::materialIconFont(24)).horizontalAdvance(glyph), 24);
    }
};

QV_TEST_CLASS(AnalyticsGlyphsTest)
#include "analytics_glyphs_test.moc"
