// Trend Tracker's vocabulary: codes matched exactly, the fallbacks, the colours under red-up and
// with a user colour for a role, the macro trend labels and colours.
#include "trend_tracker_rig.h"

#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "analytics/trends/trend_vocabulary.h"
#include "l10n/catalogue.h"
#include "ui/theme.h"
#include "ui/widgets/info_chip.h"

#include <QTest>

using namespace trendtest;

namespace {
// Both preset rows share these two shades and swap them: green is the rising colour in the
// green-up row and the failed colour in the red-up row.
const QColor kTrendGreen(0x4C, 0xAF, 0x50);
const QColor kTrendRed(0xFF, 0x52, 0x52);
} // namespace

// Each `_data` slot feeds its rows to the slot of the same name. The colour functions take only a
// code or a score, so presets and custom colours set through `rig->colors` reach them as shared
// state and must be set before the colour is read.
class TrendVocabularyTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TrendRig> rig;
    const l10n::AppLocalizations &l() const { return l10n::catalogueOf(nullptr); }

private Q_SLOTS:
    // Qt Test runs this before each data row, not once per test function, so every row starts on a
    // new rig.
    void init() { rig = std::make_unique<TrendRig>(); }
    void cleanup() { rig.reset(); }

    // One code goes through the status and the lifecycle lookup, and a code known to one may fall
    // back in the other: "strong" has its own status but the stage Dormant, "confirmed" its own
    // stage but the status Quiet.
    void codes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("statusIcon");
        QTest::addColumn<QString>("stage");
        QTest::newRow("flipped") << "flipped" << "Flipped" << "swap_vert" << "Dormant";
        // Differs from the row above only in the capital F, which is enough to land on the Quiet
        // fallback.
        QTest::newRow("Flipped in capitals") << "Flipped" << "Quiet" << "pause_circle_outline" << "Dormant";
        QTest::newRow("fading") << "fading" << "Weakening" << "hourglass_bottom" << "Dormant";
        QTest::newRow("counter_trend") << "counter_trend" << "Against macro" << "call_split" << "Dormant";
        QTest::newRow("strong") << "strong" << "Strong" << "verified_outlined" << "Dormant";
        QTest::newRow("confirmed") << "confirmed" << "Quiet" << "pause_circle_outline" << "Confirmed";
        QTest::newRow("accelerating") << "accelerating" << "Quiet" << "pause_circle_outline" << "Accelerating";
        QTest::newRow("Emerging in capitals") << "Emerging" << "Quiet" << "pause_circle_outline" << "Dormant";
        QTest::newRow("unknown") << "sideways" << "Quiet" << "pause_circle_outline" << "Dormant";
        QTest::newRow("empty") << "" << "Quiet" << "pause_circle_outline" << "Dormant";
    }
    void codes()
    {
        QFETCH(QString, code);
        QFETCH(QString, status);
        QFETCH(QString, statusIcon);
        QFETCH(QString, stage);
        QCOMPARE(analytics::trendStatusLabel(l(), code), status);
        QCOMPARE(analytics::trendStatusIcon(code), statusIcon);
        QCOMPARE(analytics::trendLifecycleLabel(l(), code), stage);
        // The fallback colour is compared with the current theme's outline, not a fixed value.
        // Rows with another status have no colour check here.
        if (status == QStringLiteral("Quiet"))
            QCOMPARE(analytics::trendStatusColor(code), ui::theme().colors().outline);
    }

    void colours_data()
    {
        QTest::addColumn<int>("preset");
        QTest::addColumn<QColor>("confirmed");
        QTest::addColumn<QColor>("failed");
        QTest::addColumn<QColor>("rising");
        QTest::newRow("green up") << int(settings::ColorPreset::GreenUp) << QColor(0x00, 0x96, 0x88) << kTrendRed << kTrendGreen;
        // Confirmed changes with the preset but keeps shades of its own: this red is not
        // `kTrendRed`, so it needs its own column.
        QTest::newRow("red up") << int(settings::ColorPreset::RedUp) << QColor(0xF4, 0x43, 0x36) << kTrendGreen << kTrendRed;
    }
    void colours()
    {
        QFETCH(int, preset);
        QFETCH(QColor, confirmed);
        QFETCH(QColor, failed);
        QFETCH(QColor, rising);
        // The preset travels through the table as an int and is cast back here.
        rig->colors.applyColorPreset(settings::ColorPreset(preset));
        QCOMPARE(analytics::trendLifecycleColor(QStringLiteral("confirmed")), confirmed);
        QCOMPARE(analytics::trendLifecycleColor(QStringLiteral("failed")), failed);
        QCOMPARE(analytics::trendScoreColor(0.4), rising);
        // The failed shade doubles as the colour of a negative score; zero belongs to neither side
        // and takes the outline.
        QCOMPARE(analytics::trendScoreColor(-0.4), failed);
        QCOMPARE(analytics::trendScoreColor(0), ui::theme().colors().outline);
        QCOMPARE(analytics::macroTrendColor(QStringLiteral("STRONG_UP")), rising);
        // Unlike status codes, macro codes ignore case.
        QCOMPARE(analytics::macroTrendColor(QStringLiteral("up")), rising);
        // Has a label of its own in `macroLabels_data`, yet its colour stays neutral.
        QCOMPARE(analytics::macroTrendColor(QStringLiteral("BULLISH_DIVERGENCE")), ui::theme().colors().outline);
        QCOMPARE(analytics::trendLifecycleColor(QStringLiteral("dormant")), ui::theme().colors().outline);
    }

    // A user colour for the info role recolours emerging, accelerating and building alike.
    void customInfoColour()
    {
        // The two defaults differ, so their equality after the change shows one role overriding
        // both.
        QCOMPARE(analytics::trendStatusColor(QStringLiteral("building")), QColor(0x03, 0xA9, 0xF4));
        QCOMPARE(analytics::trendLifecycleColor(QStringLiteral("emerging")), QColor(0x00, 0xBC, 0xD4));
        const QColor mine(0x7B, 0x1F, 0xA2);
        rig->colors.setCustomRoleColor(settings::ChartColor::Info, mine);
        QCOMPARE(analytics::trendStatusColor(QStringLiteral("building")), mine);
        QCOMPARE(analytics::trendLifecycleColor(QStringLiteral("emerging")), mine);
        QCOMPARE(analytics::trendLifecycleColor(QStringLiteral("accelerating")), mine);
        // Flipped keeps its own colour, so the override stays within the info role.
        QCOMPARE(analytics::trendStatusColor(QStringLiteral("flipped")), QColor(0xFF, 0x57, 0x22));
    }

    void macroLabels_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("label");
        QTest::newRow("STRONG_UP") << "STRONG_UP" << "Strong Up";
        QTest::newRow("up, trimmed and upper-cased") << " up " << "Up";
        QTest::newRow("bullish divergence") << "BULLISH_DIVERGENCE" << "Bullish · Divergence";
        // The fallback turns underscores into spaces and keeps the input's case, so the
        // upper-casing serves only the lookup.
        QTest::newRow("outside the table") << "Range_bound_x" << "Range bound x";
        QTest::newRow("empty") << "" << "";
    }
    void macroLabels()
    {
        QFETCH(QString, code);
        QFETCH(QString, label);
        QCOMPARE(analytics::macroTrendLabel(l(), code), label);
    }

    void sidesAndChips()
    {
        QCOMPARE(analytics::trendSideLabel(l(), QStringLiteral("LONG")), QStringLiteral("Long"));
        // Sides are matched by exact case too; lower-case "long" falls back to Neutral.
        QCOMPARE(analytics::trendSideLabel(l(), QStringLiteral("long")), QStringLiteral("Neutral"));
        QCOMPARE(analytics::trendSideLabel(l(), QStringLiteral("SHORT")), QStringLiteral("Short"));
        // The chip is created without a parent, so the test owns and deletes it.
        std::unique_ptr<ui::InfoChip> status(analytics::trendStatusChip(l(), QString()));
        // The object name carries the fallback code, not the empty input.
        QCOMPARE(status->objectName(), QStringLiteral("trend-tracker-status-chip:quiet"));
        QCOMPARE(testsupport::shownToolTip(status->toolTip()), QStringLiteral("No clear intraday direction."));
        std::unique_ptr<ui::InfoChip> stage(analytics::trendLifecycleChip(l(), QStringLiteral("confirmed")));
        QCOMPARE(stage->objectName(), QStringLiteral("trend-tracker-lifecycle-chip:confirmed"));
        QCOMPARE(stage->accessibleName(), QStringLiteral("Confirmed · Lifecycle history"));
        QCOMPARE(testsupport::shownToolTip(stage->toolTip()), QStringLiteral("Lifecycle history"));
    }
};

QV_TEST_CLASS(TrendVocabularyTest)
#include "trend_vocabulary_test.moc"
