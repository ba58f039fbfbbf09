// The liquidity settings: the stored JSON read field by field with its fall-backs, the round trip
// of every value the sheet can produce, the palettes and their sampling.
#include "chart/indicators/liquidity/liquidity_settings.h"
#include "chart/indicators/liquidity/liquidity_settings_json.h"

#include "support/test_registry.h"

#include <QTest>

#include <cmath>
#include <stdexcept>

using namespace indicators;

namespace {

// Checks how stored JSON becomes liquidity settings and back, and how a palette turns into
// colours. Stored text is decoded here and its top-level object handed to the parser; the
// table-driven reads then pick one field by name through settingsField, while other tests compare
// whole settings objects. The round trip starts from settings, goes through encoded text and must
// end at an equal object. The palette tests resolve the colour stops of a settings object and
// sample such stops at positions inside and outside 0 to 1. The tests share no mutable state, so
// their order does not matter.
LiquiditySettings readSettings(const QString &text) { return parseLiquiditySettings(json::decode(text.toUtf8()).as_object()); }

// Wraps the named field in a QVariant so that one data table can hold rows for integers, doubles,
// texts and colour lists. The names are those of the C++ members (minLevel), not the JSON keys
// (min_level).
QVariant settingsField(const LiquiditySettings &s, const QString &field)
{
    if (field == QLatin1String("band"))
        return s.band;
    if (field == QLatin1String("opacity"))
        return s.opacity;
    if (field == QLatin1String("clip"))
        return s.clip;
    if (field == QLatin1String("minLevel"))
        return s.minLevel;
    if (field == QLatin1String("scale"))
        return s.scale;
    // QVariant has no constructor for a list of quint32, hence fromValue here and in the expected
    // column.
    if (field == QLatin1String("custom"))
        return QVariant::fromValue(s.customColors);
    if (field == QLatin1String("bid"))
        return s.bidColor;
    // An unknown name gives an invalid QVariant, so a misspelt field in a row fails its comparison
    // instead of passing unnoticed.
    return {};
}

} // namespace

class LiquiditySettingsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsEachField_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("band 2") << "{\"band\":2}" << "band" << QVariant(2);
        // A double with a whole value counts as the integer, so 2 and 2.0 read alike; 2.5 below
        // does not and ends at 1, as does 3, which is a whole number but not an accepted band.
        QTest::newRow("band 2.0") << "{\"band\":2.0}" << "band" << QVariant(2);
        QTest::newRow("band 5") << "{\"band\":5}" << "band" << QVariant(5);
        QTest::newRow("band 3") << "{\"band\":3}" << "band" << QVariant(1);
        QTest::newRow("band 2.5") << "{\"band\":2.5}" << "band" << QVariant(1);
        QTest::newRow("band as text") << "{\"band\":\"2\"}" << "band" << QVariant(1);
        QTest::newRow("opacity 0.5") << "{\"opacity\":0.5}" << "opacity" << QVariant(0.6);
        QTest::newRow("opacity 1 as integer") << "{\"opacity\":1}" << "opacity" << QVariant(1.0);
        // Zero is judged field by field: a clip of 0 is replaced by 2.0, while a min_level of 0 is
        // kept as a real value.
        QTest::newRow("clip 0") << "{\"clip\":0}" << "clip" << QVariant(2.0);
        QTest::newRow("min_level 0") << "{\"min_level\":0}" << "minLevel" << QVariant(0.0);
        QTest::newRow("min_level 3") << "{\"min_level\":3}" << "minLevel" << QVariant(3.0);
        // The stored heat scale counts only together with v equal to 2; otherwise it reads as
        // glow. Ocean needs no v, and a name outside the known scales reads as glow even with v 2.
        QTest::newRow("heat without v") << "{\"scale\":\"heat\"}" << "scale" << QVariant("glow");
        QTest::newRow("heat with v 1") << "{\"scale\":\"heat\",\"v\":1}" << "scale" << QVariant("glow");
        QTest::newRow("heat with v 2") << "{\"scale\":\"heat\",\"v\":2}" << "scale" << QVariant("heat");
        QTest::newRow("heat with v 2.0") << "{\"scale\":\"heat\",\"v\":2.0}" << "scale" << QVariant("heat");
        QTest::newRow("ocean without v") << "{\"scale\":\"ocean\"}" << "scale" << QVariant("ocean");
        QTest::newRow("unknown scale") << "{\"scale\":\"lava\",\"v\":2}" << "scale" << QVariant("glow");
        // A list of one colour or of six is dropped whole and reads as empty, not cut or padded to
        // a usable length.
        QTest::newRow("one colour") << "{\"custom\":[4278190335]}" << "custom" << QVariant::fromValue(QList<quint32>{});
        QTest::newRow("six colours") << "{\"custom\":[1,2,3,4,5,6]}" << "custom" << QVariant::fromValue(QList<quint32>{});
        // The text entry is skipped and the two numbers keep their order: 4278190335 is 0xFF0000FF
        // and 4294901760 is 0xFFFF0000.
        QTest::newRow("a text and two colours")
            << "{\"custom\":[\"red\",4278190335,4294901760]}" << "custom"
            << QVariant::fromValue(QList<quint32>{0xFF0000FF, 0xFFFF0000});
        QTest::newRow("custom null") << "{\"custom\":null}" << "custom" << QVariant::fromValue(QList<quint32>{});
        // 8589934591 is 2^33 - 1, whose low 32 bits are all set; -16777216 is -0x1000000, which in
        // two's complement ends in 0xFF000000.
        QTest::newRow("colours beyond 32 bits keep their low 32 bits")
            << "{\"custom\":[8589934591,-16777216]}" << "custom" << QVariant::fromValue(QList<quint32>{0xFFFFFFFF, 0xFF000000});
        QTest::newRow("bid as text") << "{\"bid\":\"#ff0000\"}" << "bid" << QVariant(quint32(0xFF4C8DFF));
        // 16711680 is 0x00FF0000: the top byte stays 0 and is not filled up to an opaque FF.
        QTest::newRow("bid with a top byte of 0") << "{\"bid\":16711680}" << "bid" << QVariant(quint32(0x00FF0000));
        // 4294901760 is larger than a signed 32-bit integer can hold, so the read must not pass
        // through one.
        QTest::newRow("bid above 2^31") << "{\"bid\":4294901760}" << "bid" << QVariant(quint32(0xFFFF0000));
    }
    void readsEachField()
    {
        QFETCH(QString, stored);
        QFETCH(QString, field);
        QFETCH(QVariant, expected);
        QCOMPARE(settingsField(readSettings(stored), field), expected);
    }

    // Compares whole objects, so a single field that coerced its wrong value into something other
    // than the default would fail. Examples are the number 0 for bids and the text \"false\" for
    // pulled. Here custom is null, because other non-list values make the read throw.
    void wrongTypesGiveTheDefaults()
    {
        QCOMPARE(readSettings(QStringLiteral("{}")), *defaultLiquiditySettings());
        QCOMPARE(readSettings(QStringLiteral("{\"heatmap\":1,\"ladder\":\"no\",\"range\":\"2\",\"band\":true,"
                                             "\"min_level\":[],\"clip\":{},\"scale\":3,\"custom\":null,\"bid\":1.5,"
                                             "\"ask\":false,\"bids\":0,\"asks\":null,\"pulled\":\"false\","
                                             "\"pulled_multiple\":4,\"opacity\":\"0.8\"}")),
                 *defaultLiquiditySettings());
    }

    // Only null and missing count as an absent custom list. The three texts are valid JSON with an
    // object at the top, so decoding succeeds and the exception comes from the parser; its callers
    // must expect it instead of defaults.
    void aCustomListOfAnotherTypeFailsTheRead_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("number") << "{\"custom\":5}";
        QTest::newRow("text") << "{\"custom\":\"1,2\"}";
        QTest::newRow("object") << "{\"custom\":{}}";
    }
    void aCustomListOfAnotherTypeFailsTheRead()
    {
        QFETCH(QString, stored);
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, readSettings(stored));
    }

    void writesInOrderAndReadsBackEverySheetValue()
    {
        const json::Object o = liquiditySettingsToJson(*defaultLiquiditySettings());
        QStringList keys;
        // The key is passed with its length because a key view need not be relied on to end in a
        // null character.
        for (const auto &member : o)
            keys << QString::fromUtf8(member.key().data(), qsizetype(member.key().size()));
        QCOMPARE(keys, (QStringList{"heatmap", "ladder", "range", "band", "min_level", "clip", "scale", "custom", "bid",
                                    "ask", "bids", "asks", "pulled", "pulled_multiple", "opacity", "v"}));
        // Checks the JSON kinds as well as the values: band is written as an integer and range as
        // a double, even where the double is whole.
        QVERIFY(o.at("band").is_int64());
        QVERIFY(o.at("range").is_double());
        // Without this marker a written heat scale would read back as glow.
        QCOMPARE(o.at("v").to_number<int>(), 2);

        // Every choice of every field, each with the others varied alongside.
        const QList<QList<quint32>> customs{{}, {0xFF112233, 0xFFFFFFFF}, namedLiquidityPalette(QStringLiteral("heat"))};
        // Counts the combinations and drives the fields that have no loop of their own. It is
        // raised before use, so the first combination is round 1.
        int round = 0;
        for (const QString &scale : liquidityPaletteNames())
            for (const QList<quint32> &custom : customs)
                for (double range : kLiquidityRangeChoices)
                    for (double opacity : kLiquidityOpacityChoices) {
                        ++round;
                        // The remainders 2, 3, 4, 5 and 7 make the other fields change at
                        // different paces. Round 7 takes band choice 1, minLevel choice 3 and clip
                        // choice 2, with bids on and asks off. The choice arrays need at least as
                        // many entries as the divisor used on them. Round 1 has the bid colour
                        // 0xFF001EEF and the ask colour 0xFFFFFFFE, both beyond the signed 32-bit
                        // range.
                        const LiquiditySettings s = defaultLiquiditySettings()->copyWith({
                            .heatmap = round % 2 == 0,
                            .ladder = round % 3 == 0,
                            .range = range,
                            .band = kLiquidityBandChoices[round % 3],
                            .minLevel = kLiquidityMinLevelChoices[round % 4],
                            .clip = kLiquidityClipChoices[round % 5],
                            .scale = scale,
                            .customColors = custom,
                            .bidColor = 0xFF000000u | quint32(round * 7919),
                            .askColor = 0xFFFFFFFFu - quint32(round),
                            .bids = round % 5 != 0,
                            .asks = round % 7 != 0,
                            .pulled = round % 2 == 1,
                            .pulledMultiple = kLiquidityPulledMultipleChoices[round % 3],
                            .opacity = opacity,
                        });
                        // Going through encoded text, not just the JSON object, puts the
                        // formatting and parsing of the numbers under test too.
                        const QByteArray text = json::encode(json::Value(liquiditySettingsToJson(s)));
                        QCOMPARE(parseLiquiditySettings(json::decode(text).as_object()), s);
                    }
    }

    void copyWithReplacesOnlyWhatItNames()
    {
        const LiquiditySettings &d = *defaultLiquiditySettings();
        const LiquiditySettings edited = d.copyWith({.band = 5, .customColors = QList<quint32>{1, 2}});
        QCOMPARE(edited.band, 5);
        QCOMPARE(edited.customColors, (QList<quint32>{1, 2}));
        // An empty list that is named must replace the colours and not be taken for a field left
        // out; otherwise the edit could not be undone. An empty set of changes, below, gives an
        // equal copy.
        QCOMPARE(edited.copyWith({.band = 1, .customColors = QList<quint32>{}}), d);
        QCOMPARE(d.copyWith({}), d);
    }

    // The scale decides first. Named scales give their own palette, and custom gives the user's
    // colours, or the heat palette while that list is empty. The last step shows that colours
    // still stored are ignored once a named scale is chosen.
    void resolvesThePalette()
    {
        LiquiditySettings s = *defaultLiquiditySettings();
        QCOMPARE(resolveLiquidityPalette(s), namedLiquidityPalette(QStringLiteral("glow")));
        s.scale = QStringLiteral("custom");
        QCOMPARE(resolveLiquidityPalette(s), namedLiquidityPalette(QStringLiteral("heat")));
        s.customColors = {0xFF000000, 0xFFFFFFFF};
        QCOMPARE(resolveLiquidityPalette(s), s.customColors);
        s.scale = QStringLiteral("mono");
        QCOMPARE(resolveLiquidityPalette(s), namedLiquidityPalette(QStringLiteral("mono")));
    }

    void samplesThePalette_data()
    {
        QTest::addColumn<QList<quint32>>("stops");
        QTest::addColumn<double>("position");
        QTest::addColumn<quint32>("expected");
        const QList<quint32> glow = namedLiquidityPalette(QStringLiteral("glow"));
        QTest::newRow("middle stop") << glow << 0.5 << quint32(0xFF1FA7C4);
        QTest::newRow("below 0") << glow << -1.0 << quint32(0xFF0A2A33);
        QTest::newRow("above 1") << glow << 7.0 << quint32(0xFFBFF3FF);
        QTest::newRow("exactly 1") << glow << 1.0 << quint32(0xFFBFF3FF);
        // Alpha is interpolated like the other channels: half of 255 is 127.5, which rounds up to
        // 128, or 0x80.
        QTest::newRow("alpha too") << QList<quint32>{0x00000000, 0xFFFFFFFF} << 0.5 << quint32(0x80808080);
        // Too few stops to interpolate between is not an error: none gives 0, and a single one is
        // returned unchanged at 0.9.
        QTest::newRow("no stops") << QList<quint32>{} << 0.3 << quint32(0);
        QTest::newRow("one stop") << QList<quint32>{0x80112233} << 0.9 << quint32(0x80112233);
    }
    void samplesThePalette()
    {
        QFETCH(QList<quint32>, stops);
        QFETCH(double, position);
        QFETCH(quint32, expected);
        // Compared as hexadecimal text so that a failure shows readable colour channels.
        QCOMPARE(QString::number(paletteColorAt(stops, position), 16), QString::number(expected, 16));
    }

    // Glow has three evenly spaced stops, so 0.25 lies at 0.25 x 2 = 0.5 of the way through the
    // first segment. The expected channels are 20.5, 104.5 and 123.5; the halves would be lost in
    // a colour rounded to bytes, so the floating-point sampler is tested here.
    void aQuarterIsHalfwayBetweenTheFirstTwoStops()
    {
        const LiquidityColorF c = paletteColorFAt(namedLiquidityPalette(QStringLiteral("glow")), 0.25);
        // #0A2A33 and #1FA7C4.
        QCOMPARE(c.a, 1.0);
        QVERIFY(std::abs(c.r * 255 - (10 + 31) / 2.0) < 1e-9);
        QVERIFY(std::abs(c.g * 255 - (42 + 167) / 2.0) < 1e-9);
        QVERIFY(std::abs(c.b * 255 - (51 + 196) / 2.0) < 1e-9);
    }
};

// The class carries Q_OBJECT inside a .cpp file, so the .moc include has to stay below the class
// definition for its meta-object code to be built.
QV_TEST_CLASS(LiquiditySettingsTest)
#include "liquidity_settings_test.moc"
