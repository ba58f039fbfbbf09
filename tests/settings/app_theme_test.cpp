/*
 * Checks the colour code from the bottom up: tonal palettes, the scheme generated from a seed, the
 * kept copies of such schemes, and the finished light and dark themes. Lightness is measured with
 * a separate formula in this file, so a mistake in the palette code cannot hide itself. Colours
 * that passed through 8-bit rounding are mostly compared with a small tolerance, while kept
 * schemes and fixed theme colours must match exactly.
 */
#include "support/test_registry.h"

#include "settings/app_theme.h"
#include "settings/tonal_palette.h"

#include <QTest>

#include <cmath>

namespace {

// CIE L* straight from the sRGB formulas, kept apart from the palette code on purpose.
double referenceLstar(const QColor &c)
{
    // Undoes the sRGB transfer curve for one channel. 255 becomes 1.0 through the power branch; 10
    // is about 0.039 after scaling, so it takes the linear branch and gives about 0.003.
    auto lin = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    // The weights add up to 1, so white has a luminance of 1 and black 0.
    const double y = 0.2126 * lin(c.red()) + 0.7152 * lin(c.green()) + 0.0722 * lin(c.blue());
    // The two branches meet at L* 8: the cube root of 216/24389 is 6/29, and 116 * 6/29 - 16 = 8.
    // White gives 116 - 16 = 100.
    return y > 216.0 / 24389.0 ? 116.0 * std::cbrt(y) - 16.0 : y * 24389.0 / 27.0;
}

// Compares channel by channel and ignores alpha. With the default tolerance 0x65 matches 0x66 but
// not 0x67.
bool near(const QColor &a, const QColor &b, int tolerance = 1)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

class AppThemeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void palettesKeepTheirTone_data()
    {
        QTest::addColumn<QColor>("seed");
        QTest::newRow("cyan seed") << QColor(0x00, 0xBC, 0xD4);
        QTest::newRow("red") << QColor(0xFF, 0x00, 0x00);
        QTest::newRow("purple") << QColor(0x67, 0x50, 0xA4);
        QTest::newRow("yellow") << QColor(0xFF, 0xEB, 0x3B);
    }
    void palettesKeepTheirTone()
    {
        QFETCH(QColor, seed);
        const auto p = settings::SeedPalettes::of(seed);
        for (const settings::TonalPalette *palette : {&p.primary, &p.secondary, &p.tertiary, &p.neutral, &p.neutralVariant}) {
            // Tone 4 lies below L* 8 and so also exercises the linear branch of referenceLstar.
            for (double tone : {4.0, 10.0, 20.0, 30.0, 40.0, 50.0, 80.0, 90.0, 96.0, 98.0}) {
                const QColor c = palette->tone(tone);
                // A tone is the colour's L*; 8-bit rounding moves it by well under one unit.
                QVERIFY2(std::abs(referenceLstar(c) - tone) < 0.6,
                         qPrintable(QStringLiteral("tone %1 gave %2 (L* %3)").arg(tone).arg(c.name()).arg(referenceLstar(c))));
            }
            // The two end tones must be exact for every palette, whatever its hue and chroma.
            QCOMPARE(palette->tone(100), QColor(Qt::white));
            QCOMPARE(palette->tone(0), QColor(Qt::black));
        }
        // The seed itself lies on its own hue and chroma.
        const settings::Hct h = settings::Hct::fromColor(seed);
        // Converting the seed to hue, chroma and tone and back may cost at most one step per
        // channel.
        QVERIFY(near(h.toColor(), seed));
        // The allowance is 0.0001, far tighter than the 0.6 above, because the tone is calculated
        // from the seed directly and not read back from a rounded colour.
        QVERIFY(std::abs(h.tone - referenceLstar(seed)) < 1e-6 * 100);
    }

    void baselineSchemeTones()
    {
        // Published tones of the standard purple baseline (seed #6750A4): secondary, neutral and
        // neutral-variant roles.
        const auto light = settings::schemeFromSeed(QColor(0x67, 0x50, 0xA4), ui::Brightness::Light);
        // near returns only a bool, so each check passes the actual colour name as its failure
        // message. One step per channel is allowed against the published values.
        QVERIFY2(near(light.secondary, QColor(0x62, 0x5B, 0x71)), qPrintable(light.secondary.name()));
        QVERIFY2(near(light.secondaryContainer, QColor(0xE8, 0xDE, 0xF8)), qPrintable(light.secondaryContainer.name()));
        QVERIFY2(near(light.onSurface, QColor(0x1D, 0x1B, 0x20)), qPrintable(light.onSurface.name()));
        QVERIFY2(near(light.onSurfaceVariant, QColor(0x49, 0x45, 0x4F)), qPrintable(light.onSurfaceVariant.name()));
        QVERIFY2(near(light.outline, QColor(0x79, 0x74, 0x7E)), qPrintable(light.outline.name()));
        QVERIFY2(near(light.outlineVariant, QColor(0xCA, 0xC4, 0xD0)), qPrintable(light.outlineVariant.name()));
        QVERIFY2(near(light.surfaceContainerHighest, QColor(0xE6, 0xE0, 0xE9)), qPrintable(light.surfaceContainerHighest.name()));
        QVERIFY2(near(light.primary, QColor(0x65, 0x55, 0x8F)), qPrintable(light.primary.name()));
    }

    // Besides strong colours the seeds include grey, black and white, which have no real hue of
    // their own. The baseline seed appears in both brightnesses.
    void keptSchemesMatchComputed_data()
    {
        QTest::addColumn<QColor>("seed");
        QTest::addColumn<bool>("dark");
        QTest::newRow("baseline light") << QColor(0x67, 0x50, 0xA4) << false;
        QTest::newRow("baseline dark") << QColor(0x67, 0x50, 0xA4) << true;
        QTest::newRow("app seed dark") << settings::kSeedColor << true;
        QTest::newRow("red light") << QColor(0xFF, 0x00, 0x00) << false;
        QTest::newRow("green dark") << QColor(0x00, 0xC8, 0x53) << true;
        QTest::newRow("yellow light") << QColor(0xFF, 0xEB, 0x3B) << false;
        QTest::newRow("grey dark") << QColor(0x80, 0x80, 0x80) << true;
        QTest::newRow("black light") << QColor(Qt::black) << false;
        QTest::newRow("white dark") << QColor(Qt::white) << true;
    }

    void keptSchemesMatchComputed()
    {
        // A kept scheme is the computed one to the last bit, and the other brightness of the same
        // seed is not taken for it.
        QFETCH(QColor, seed);
        QFETCH(bool, dark);
        const ui::Brightness brightness = dark ? ui::Brightness::Dark : ui::Brightness::Light;
        const ui::Brightness other =
            brightness == ui::Brightness::Light ? ui::Brightness::Dark : ui::Brightness::Light;
        // Asked for first on purpose: if schemes were kept by seed alone, the next call would get
        // this one with the wrong brightness.
        settings::schemeFromSeed(seed, other);
        const ui::ColorScheme first = settings::schemeFromSeed(seed, brightness);
        // The same request again, so a kept scheme can be compared as well as the first answer.
        const ui::ColorScheme kept = settings::schemeFromSeed(seed, brightness);
        // The reference for both answers, computed directly and not through schemeFromSeed.
        const ui::ColorScheme computed = settings::computeSchemeFromSeed(seed, brightness);
        using S = ui::ColorScheme;
        // Pointers to members let one loop compare the roles. A colour added to ColorScheme is
        // compared only once it is listed here too.
        const QColor S::*roles[] = {
            &S::primary, &S::onPrimary, &S::primaryContainer, &S::onPrimaryContainer, &S::secondary,
            &S::onSecondary, &S::secondaryContainer, &S::onSecondaryContainer, &S::tertiary, &S::onTertiary,
            &S::tertiaryContainer, &S::onTertiaryContainer, &S::error, &S::onError, &S::errorContainer,
            &S::onErrorContainer, &S::surface, &S::onSurface, &S::onSurfaceVariant, &S::surfaceContainerLowest,
            &S::surfaceContainerLow, &S::surfaceContainer, &S::surfaceContainerHigh, &S::surfaceContainerHighest,
            &S::outline, &S::outlineVariant, &S::inverseSurface, &S::onInverseSurface, &S::inversePrimary,
            &S::shadow, &S::scrim};
        // Brightness is not a QColor and cannot be in the role table, so it is checked separately.
        QCOMPARE(first.brightness, brightness);
        QCOMPARE(kept.brightness, brightness);
        for (const auto role : roles) {
            // Exact comparison, without the tolerance of near, since both sides should come from
            // the same calculation.
            QCOMPARE(first.*role, computed.*role);
            QCOMPARE(kept.*role, computed.*role);
        }
    }

    // Light mixes fixed colours with generated ones, so it is checked by exact values as well as
    // by hue and tone; dark is checked by tone and hue alone.
    void appThemes()
    {
        const ui::Theme light = settings::buildAppTheme(ui::Brightness::Light);
        const ui::Theme dark = settings::buildAppTheme(ui::Brightness::Dark);
        // Light: the fixed colours replace the generated ones.
        QCOMPARE(light.colors.primary, QColor(0x00, 0x68, 0x74));
        QCOMPARE(light.colors.surfaceContainerHighest, QColor(0xE3, 0xE9, 0xEB));
        // Light cards are set apart by a border at elevation 0; dark cards, checked below, have
        // elevation 1 and no border.
        QVERIFY(light.cardBorder);
        QCOMPARE(light.cardElevation, 0);
        QCOMPARE(light.inputFillOpacity, 0.55);
        // Light tertiary stays generated: 60 degrees on from the seed, tone 40.
        const settings::Hct seed = settings::Hct::fromColor(settings::kSeedColor);
        const settings::Hct tertiary = settings::Hct::fromColor(light.colors.tertiary);
        // Adding 360 before fmod keeps the difference from going negative when the hue passes 0. A
        // seed at 330 with a tertiary at 30 gives 60, where plain subtraction would give -300. Two
        // degrees are allowed because the tertiary hue is read back from an 8-bit colour.
        QVERIFY(std::abs(std::fmod(tertiary.hue - seed.hue + 360.0, 360.0) - 60.0) < 2.0);
        QVERIFY(std::abs(referenceLstar(light.colors.tertiary) - 40.0) < 0.6);
        // Dark: all generated; primary is tone 80 of the seed's hue, surface tone 6.
        QVERIFY(std::abs(referenceLstar(dark.colors.primary) - 80.0) < 0.6);
        QVERIFY(std::abs(settings::Hct::fromColor(dark.colors.primary).hue - seed.hue) < 2.0);
        QVERIFY(std::abs(referenceLstar(dark.colors.surface) - 6.0) < 0.6);
        // The highest container is tone 22, well above the surface at tone 6, which keeps the two
        // distinguishable in the dark theme.
        QVERIFY(std::abs(referenceLstar(dark.colors.surfaceContainerHighest) - 22.0) < 0.6);
        QVERIFY(!dark.cardBorder);
        QCOMPARE(dark.cardElevation, 1);
        QCOMPARE(dark.inputFillOpacity, 0.35);
        QCOMPARE(dark.filledButtonMinHeight, 50);
        // Logged for reading only; nothing is checked here.
        qInfo() << "dark primary" << dark.colors.primary.name() << "surface" << dark.colors.surface.name()
                << "light tertiary" << light.colors.tertiary.name();
    }
};

QV_TEST_CLASS(AppThemeTest)
#include "app_theme_test.moc"
