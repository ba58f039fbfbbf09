// The liquidity settings sheet driven by its keys: palettes and the custom colour editor, the
// band labels, the pulled-wall group, the clipping slider, colour picks, "Reset" and "Done".
#include "chart/price_panel/liquidity_settings_sheet.h"

#include "core/number_format.h"
#include "l10n/catalogue.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"
#include "ui/async.h"
#include "ui/dialogs.h"
#include "ui/theme.h"
#include "ui/widgets/color_swatch.h"
#include "ui/widgets/segmented_choice.h"

#include <QCoro/QCoroTimer>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QVBoxLayout>

using namespace indicators;
using namespace testsupport;
using Sheet = LiquiditySettingsSheet;

namespace {

QString sheetKeyOf(const char *key) { return QString::fromLatin1(key); }

// Puts the sheet straight into a window, without the modal around it, and answers its colour
// picker from pickAnswer. The window owns the sheet through its layout. The picker lambda holds a
// pointer to the rig, so the rig has to stay in place while the sheet can still open a picker.
struct SheetRig {
    QWidget window;
    Sheet *sheet = nullptr;
    // Empty stands for a picker closed without a choice. It is read when the picker runs, so it
    // has to be set before the click.
    std::optional<quint32> pickAnswer;
    int picks = 0;

    explicit SheetRig(LiquiditySettings initial, std::optional<double> bucketSize = std::nullopt, QSize size = QSize(1280, 720))
    {
        window.resize(size);
        auto *layout = new QVBoxLayout(&window);
        sheet = new Sheet(std::move(initial), bucketSize, {}, [this](QWidget *, quint32) -> QCoro::Task<std::optional<quint32>> {
            ++picks;
            co_return pickAnswer;
        });
        layout->addWidget(sheet);
        window.show();
    }
    template<typename T = QWidget>
    T *get(const QString &key) { return require<T>(&window, key); }
    template<typename T = QWidget>
    T *get(const char *key) { return get<T>(sheetKeyOf(key)); }
    void clickKey(const QString &key) { click(get(key)); }
    void clickKey(const char *key) { clickKey(sheetKeyOf(key)); }
    void chooseScale(const char *name) { clickKey(sheetKeyOf(Sheet::kScalePrefix) + QLatin1String(name)); }
    // Probes the numbered keys from 0 and stops at the first gap: with swatches 0 to 4 the lookup
    // of 5 fails and the result is 5. The count is right as long as the sheet numbers them without
    // holes.
    int swatchCount()
    {
        int n = 0;
        while (findOrNull<ui::ColorSwatch>(&window, sheetKeyOf(Sheet::kCustomPrefix) + QString::number(n)))
            ++n;
        return n;
    }
    const LiquiditySettings &settings() const { return sheet->settings(); }
};

// A colour picker that answers after the sheet may have gone.
QCoro::Task<std::optional<quint32>> lateColourAnswer(bool *answered)
{
    // The pause leaves time to close the sheet while the pick is pending. The flag behind the
    // pointer belongs to the caller, which has to wait for it before leaving its scope.
    co_await QCoro::sleepFor(std::chrono::milliseconds(100));
    *answered = true;
    co_return 0x00ABCDEFu;
}

QStringList segmentLabels(ui::SegmentedChoice *choice)
{
    QStringList labels;
    for (ui::SegmentButton *b : choice->segments())
        labels << testsupport::shownToolTip(b->toolTip());
    return labels;
}

} // namespace

class LiquiditySettingsSheetTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this after each test function and each data row, failed ones included. Locale
    // and theme are shared by the whole process, and the texts compared here are English, so a
    // Chinese screenshot row must not leave its locale behind.
    void cleanup()
    {
        l10n::CurrentCatalogue::instance().setLocale(QStringLiteral("en"));
        ui::theme().setMode(ui::ThemeMode::Light);
    }

    void customStartsFromThePaletteOnScreen()
    {
        SheetRig rig(defaultLiquiditySettings()->copyWith({.scale = QStringLiteral("ocean")}));
        QVERIFY(!isShown(&rig.window, sheetKeyOf(Sheet::kAddColour)));
        rig.chooseScale("custom");
        const QList<quint32> ocean = namedLiquidityPalette(QStringLiteral("ocean"));
        QCOMPARE(rig.settings().scale, QStringLiteral("custom"));
        // Choosing custom for the first time copies the palette shown before it, so editing starts
        // from those colours.
        QCOMPARE(rig.settings().customColors, ocean);
        QVERIFY(rig.get<ui::SegmentButton>(QStringLiteral("liquidity-scale-custom"))->isChecked());
        rig.chooseScale("mono");
        QCOMPARE(rig.settings().scale, QStringLiteral("mono"));
        QVERIFY(!rig.get<QWidget>(Sheet::kScalePreview)->isHidden());
        QTRY_VERIFY(!isShown(&rig.window, sheetKeyOf(Sheet::kCustomPrefix) + QStringLiteral("0")));
        QCOMPARE(rig.settings().customColors, ocean);  // kept for later
        // The list is no longer empty, so going back to custom keeps the ocean stops and does not
        // take over mono's.
        rig.chooseScale("custom");
        QCOMPARE(rig.settings().customColors, ocean);
        QCOMPARE(rig.swatchCount(), 5);
    }

    void anEmptyCustomListShowsTheHeatStops()
    {
        SheetRig rig(defaultLiquiditySettings()->copyWith({.scale = QStringLiteral("custom")}));
        const QList<quint32> heat = namedLiquidityPalette(QStringLiteral("heat"));
        QVERIFY(rig.get<ui::SegmentButton>(QStringLiteral("liquidity-scale-custom"))->isChecked());
        // With no custom colours stored, the sheet falls back to the heat palette, both for the
        // resolved palette and for the swatches.
        QCOMPARE(rig.sheet->resolvedPalette(), heat);
        QCOMPARE(rig.swatchCount(), 5);
        QCOMPARE(rig.get<ui::ColorSwatch>(QStringLiteral("liquidity-custom-4"))->color(), QColor::fromRgba(heat[4]));
        QCOMPARE(rig.get(QStringLiteral("liquidity-custom-0"))->toolTip(), QStringLiteral("Edit colour 1"));
        QVERIFY(!findOrNull(&rig.window, sheetKeyOf(Sheet::kAddColour)));
        // The first edit turns the fallback into a stored list: removing the last of the five heat
        // stops leaves stops 0 to 3 in customColors.
        rig.clickKey(Sheet::kRemoveColour);
        QCOMPARE(rig.settings().customColors, heat.mid(0, 4));
        QCOMPARE(rig.swatchCount(), 4);
    }

    void addAndRemoveFollowTheNumberOfStops_data()
    {
        QTest::addColumn<QList<quint32>>("custom");
        QTest::addColumn<bool>("canAdd");
        QTest::addColumn<bool>("canRemove");
        // A palette has two to five stops. The rows take both ends and one count between them: at
        // two there is no remove button, at five no add button.
        QTest::newRow("two") << QList<quint32>{0xFF000000, 0xFFFFFFFF} << true << false;
        QTest::newRow("three") << QList<quint32>{0xFF000000, 0xFF777777, 0xFFFFFFFF} << true << true;
        QTest::newRow("five") << namedLiquidityPalette(QStringLiteral("ocean")) << false << true;
    }
    void addAndRemoveFollowTheNumberOfStops()
    {
        QFETCH(QList<quint32>, custom);
        QFETCH(bool, canAdd);
        QFETCH(bool, canRemove);
        SheetRig rig(defaultLiquiditySettings()->copyWith({.scale = QStringLiteral("custom"), .customColors = custom}));
        QCOMPARE(bool(findOrNull(&rig.window, sheetKeyOf(Sheet::kAddColour))), canAdd);
        QCOMPARE(bool(findOrNull(&rig.window, sheetKeyOf(Sheet::kRemoveColour))), canRemove);
        if (canAdd) {
            rig.clickKey(Sheet::kAddColour);
            // A new stop repeats the last colour, so adding to black and white gives black, white,
            // white.
            QCOMPARE(rig.settings().customColors, custom + QList<quint32>{custom.back()});
        }
    }

    void colourPicksAreOpaqueAndOnlyWhileOpen()
    {
        SheetRig rig(defaultLiquiditySettings()->copyWith({.scale = QStringLiteral("custom"),
                                                          .customColors = QList<quint32>{0xFF000000, 0xFFFFFFFF}}));
        // The alpha byte is zero here; the sheet is expected to set it to 0xFF, as the comparisons
        // below show, or the stop would be fully transparent.
        rig.pickAnswer = 0x00123456;
        rig.clickKey(QStringLiteral("liquidity-custom-1"));
        QTRY_COMPARE(rig.settings().customColors, (QList<quint32>{0xFF000000, 0xFF123456}));
        rig.clickKey(Sheet::kBidColour);
        QTRY_COMPARE(rig.settings().bidColor, 0xFF123456u);
        QCOMPARE(rig.get<ui::ColorSwatch>(Sheet::kBidColour)->color(), QColor(0x12, 0x34, 0x56));
        // A picker closed without a choice changes nothing.
        rig.pickAnswer.reset();
        rig.clickKey(Sheet::kAskColour);
        // Waits for the third pick before checking that nothing changed. Without it the check
        // could pass simply because the picker had not run yet.
        QTRY_COMPARE(rig.picks, 3);
        QCOMPARE(rig.settings().askColor, defaultLiquiditySettings()->askColor);
    }

    void bandLabelsShowTheBucketSize()
    {
        SheetRig without(*defaultLiquiditySettings());
        QCOMPARE(segmentLabels(without.get<ui::SegmentedChoice>(Sheet::kBand)),
                 (QStringList{"Auto", QStringLiteral("×2"), QStringLiteral("×5")}));
        // Each label multiplies the bucket size by its band: 10, 20 and 50. The expected texts go
        // through numtext::formatPrice, so the test does not fix how a price is written.
        SheetRig with(*defaultLiquiditySettings(), 10.0);
        QCOMPARE(segmentLabels(with.get<ui::SegmentedChoice>(Sheet::kBand)),
                 (QStringList{"Auto (" + numtext::formatPrice(10.0) + ")",
                              QStringLiteral("×2 (") + numtext::formatPrice(20.0) + ")",
                              QStringLiteral("×5 (") + numtext::formatPrice(50.0) + ")"}));
        QCOMPARE(segmentLabels(with.get<ui::SegmentedChoice>(Sheet::kMinLevel)),
                 (QStringList{"Show all", QStringLiteral("Below 1× typical"), QStringLiteral("Below 2× typical"),
                              QStringLiteral("Below 3× typical")}));
        click(with.get<ui::SegmentedChoice>(Sheet::kBand)->segments()[2]);
        QCOMPARE(with.settings().band, 5);
        click(with.get<ui::SegmentedChoice>(Sheet::kOpacity)->segments()[0]);
        QCOMPARE(with.settings().opacity, 0.4);
    }

    void pulledOffHidesItsGroupAndKeepsTheMultiple()
    {
        SheetRig rig(defaultLiquiditySettings()->copyWith({.pulledMultiple = 10.0}));
        QTRY_VERIFY(isShown(&rig.window, sheetKeyOf(Sheet::kPulledMultiple)));
        rig.clickKey(Sheet::kPulled);
        QVERIFY(!rig.settings().pulled);
        QTRY_VERIFY(!isShown(&rig.window, sheetKeyOf(Sheet::kPulledMultiple)));
        // Hiding the group must not reset its value. The control is compared as well once it is
        // back, as it could return with another selection.
        QCOMPARE(rig.settings().pulledMultiple, 10.0);
        rig.clickKey(Sheet::kPulled);
        QTRY_VERIFY(isShown(&rig.window, sheetKeyOf(Sheet::kPulledMultiple)));
        QCOMPARE(rig.get<ui::SegmentedChoice>(Sheet::kPulledMultiple)->selected().toDouble(), 10.0);
    }

    void clippingSliderSetsTheValueAndHint()
    {
        SheetRig rig(*defaultLiquiditySettings());
        auto *slider = rig.get<QSlider>(Sheet::kClip);
        slider->setFocus();
        // Arrow keys move the slider by its own steps, whatever its width on screen; two steps
        // from the default end at 4.
        QTest::keyClick(slider, Qt::Key_Right);
        QTest::keyClick(slider, Qt::Key_Right);
        QCOMPARE(rig.settings().clip, 4.0);
        QCOMPARE(rig.get<QLabel>(Sheet::kClipValue)->text(), QStringLiteral("4%"));
        QCOMPARE(rig.get<QLabel>(Sheet::kClipHint)->text(),
                 QStringLiteral("The largest 4% of sizes show at full colour, so one huge wall does not wash out the rest."));
        rig.clickKey(Sheet::kHeatmapSwitch);
        rig.clickKey(Sheet::kBids);
        QVERIFY(!rig.settings().heatmap);
        QVERIFY(!rig.settings().bids);
    }

    // The results are optionals inside optionals: the outer one is filled when the sheet has
    // finished, the inner one holds settings if Done was pressed. That tells a sheet still open
    // from one that was dismissed.
    void onlyDoneReturnsAValue()
    {
        QWidget window;
        window.resize(1280, 720);
        window.show();
        const LiquiditySettings initial = defaultLiquiditySettings()->copyWith({.band = 2, .scale = QStringLiteral("heat")});

        // Reset keeps the sheet open; dismissing it afterwards gives nothing.
        std::optional<std::optional<LiquiditySettings>> dismissed;
        // Started detached, because the sheet does not finish until a later line of this test
        // closes it. The callback writes to a local variable, so the test waits for the result
        // before going on.
        ui::startDetached(&window, showLiquiditySettingsSheet(&window, initial, std::nullopt), "sheet: ",
                          [&](std::optional<LiquiditySettings> r) { dismissed = r; });
        QTRY_VERIFY(isShown(&window, sheetKeyOf(Sheet::kReset)));
        click(require(&window, sheetKeyOf(Sheet::kReset)));
        auto *sheet = require<Sheet>(&window, sheetKeyOf(Sheet::kSheet));
        // The sheet was opened with band 2 and the heat palette, so equality with the defaults
        // shows that Reset took effect at once, before Done.
        QCOMPARE(sheet->settings(), *defaultLiquiditySettings());
        QVERIFY(isShown(&window, sheetKeyOf(Sheet::kDone)));
        QTest::keyClick(ui::currentModal(&window), Qt::Key_Escape);
        QTRY_VERIFY(dismissed.has_value());
        QVERIFY(!dismissed->has_value());

        std::optional<std::optional<LiquiditySettings>> done;
        ui::startDetached(&window, showLiquiditySettingsSheet(&window, initial, std::nullopt), "sheet: ",
                          [&](std::optional<LiquiditySettings> r) { done = r; });
        QTRY_VERIFY(isShown(&window, sheetKeyOf(Sheet::kDone)));
        click(require(&window, sheetKeyOf(Sheet::kLadderSwitch)));
        click(require(&window, sheetKeyOf(Sheet::kDone)));
        QTRY_VERIFY(done.has_value());
        QVERIFY(done->has_value());
        // Equal to the initial settings but for the ladder: the Reset in the dismissed sheet has
        // left nothing behind in this one.
        QCOMPARE(**done, initial.copyWith({.ladder = false}));
        QTRY_VERIFY(!findOrNull(&window, sheetKeyOf(Sheet::kSheet)));
    }

    void aColourChosenAfterTheSheetClosedChangesNothing()
    {
        QWidget window;
        window.resize(1280, 720);
        window.show();
        bool answered = false;
        std::optional<std::optional<LiquiditySettings>> result;
        ui::startDetached(&window,
                          showLiquiditySettingsSheet(&window, *defaultLiquiditySettings(), std::nullopt, {},
                                                     [&answered](QWidget *, quint32) { return lateColourAnswer(&answered); }),
                          "sheet: ", [&](std::optional<LiquiditySettings> r) { result = r; });
        QTRY_VERIFY(isShown(&window, sheetKeyOf(Sheet::kBidColour)));
        click(require(&window, sheetKeyOf(Sheet::kBidColour)));
        // Sent right after the click, with the picker's 100 ms still running, so the sheet is
        // closed while the pick is pending.
        QTest::keyClick(ui::currentModal(&window), Qt::Key_Escape);
        QTRY_VERIFY(result.has_value());
        QVERIFY(!result->has_value());
        // Waits for the late answer while answered still exists, then lets pending events run, so
        // that whatever follows the answer happens inside this test.
        QTRY_VERIFY(answered);
        pump();
        QVERIFY(!findOrNull(&window, sheetKeyOf(Sheet::kSheet)));
    }

    void screenshots_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("locale");
        QTest::newRow("light 1280") << "liquidity_settings_light_1280" << false << 1280 << "en";
        QTest::newRow("dark 1280") << "liquidity_settings_dark_1280" << true << 1280 << "en";
        QTest::newRow("light 480") << "liquidity_settings_light_480" << false << 480 << "en";
        QTest::newRow("dark 480") << "liquidity_settings_dark_480" << true << 480 << "en";
        QTest::newRow("zh") << "liquidity_settings_light_1280_zh" << false << 1280 << "zh";
    }
    void screenshots()
    {
        QFETCH(QString, name);
        QFETCH(bool, dark);
        QFETCH(int, width);
        QFETCH(QString, locale);
        // Set before the sheet is created, so it is built in this theme and language.
        ui::theme().setMode(dark ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        l10n::CurrentCatalogue::instance().setLocale(locale);
        QWidget window;
        window.resize(width, 1400);
        window.setAutoFillBackground(true);
        window.show();
        // Four stops lie between the limits of two and five, so the picture can show both the add
        // and the remove button.
        const LiquiditySettings initial = defaultLiquiditySettings()->copyWith(
            {.scale = QStringLiteral("custom"), .customColors = QList<quint32>{0xFF101018, 0xFF5B2A86, 0xFFE0457B, 0xFFFFD166}});
        ui::startDetached(&window, showLiquiditySettingsSheet(&window, initial, 10.0), "sheet: ");
        QTRY_VERIFY(isShown(&window, sheetKeyOf(Sheet::kDone)));
        pump(20);
        saveScreenshot(&window, name);
        // Closes the sheet so that its coroutine can end while the window still exists.
        QTest::keyClick(ui::currentModal(&window), Qt::Key_Escape);
        pump();
    }
};

QV_TEST_CLASS(LiquiditySettingsSheetTest)
#include "liquidity_settings_sheet_test.moc"
