// The strategy signal card: its texts and rules (expansion key, timeframes, short time,
// stretched, RSI and MACD evidence, the MEGA override) and the built card (link, tags, the
// evidence shown on a tap).
#include "strategy_signals_rig.h"

#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "l10n/catalogue.h"
#include "settings/app_theme.h"
#include "signal_vocabulary/label_formatters.h"
#include "signal_vocabulary/signal_keys.h"
#include "signals/strategy/strategy_signal_card.h"
#include "ui/theme.h"

#include <algorithm>
#include <cstdlib>

#include <QImage>
#include <QPainter>
#include <QTest>
#include <QToolButton>

using namespace testsupport;
using namespace strategytest;

namespace strategy_card_test_parts {

// texts() and pipeline() get their catalogue here without building a window. Their literal
// expectations, such as "RSI 61.3 · crossed 50 on this candle", are English wording, so a change
// to a catalogue text has to be repeated in them.
const l10n::AppLocalizations &english()
{
    return l10n::catalogueOf(nullptr);
}

} // namespace strategy_card_test_parts

using namespace strategy_card_test_parts;

// The card's rules are tested as plain functions on JSON signals, and its drawing by comparing
// images pixel by pixel. Only builtCard() puts a real card in the rig's window. Qt Test calls
// init() and cleanup() around each data row as well as each plain test, so no row sees the window
// of another.
class StrategySignalCardTest : public QObject {
    Q_OBJECT
    std::unique_ptr<StrategySignalsRig> rig;

private Q_SLOTS:
    void init()
    {
        // The drawing tests read ui::theme() without building a widget, so the themes have to be
        // applied here and not left to a card.
        settings::applyAppThemes();
        rig = std::make_unique<StrategySignalsRig>(QSize(900, 700));
        rig->signIn();
    }
    void cleanup()
    {
        // Destroys the window and with it the card that builtCard() parented to it. This comes
        // before the locale change, so no widget of the finished test is alive to react to it.
        rig.reset();
        // The current catalogue is one shared instance that outlives the rig. Without this line a
        // locale set during one test would carry over into the next.
        l10n::CurrentCatalogue::instance().setLocale(u"en");
    }

    // Absent parts read "null"; two signals of one symbol, timeframe and time share a key.
    void expansionKeys()
    {
        using sig::StrategySignalCategory;
        // The key is category, symbol, timeframe and time joined by colons, and the time comes
        // from scanner_timestamp when there is one.
        QCOMPARE(sig::signalExpansionKey(StrategySignalCategory::upcoming, signalOf(R"({"symbol":"BTC","timeframe":"1h","scanner_timestamp":"t1"})")),
                 QStringLiteral("upcoming:BTC:1h:t1"));
        // Without a scanner_timestamp the htf_timestamp fills the time part, so t2 lands in the
        // last place.
        QCOMPARE(sig::signalExpansionKey(StrategySignalCategory::superSignal, signalOf(R"({"htf_timestamp":"t2"})")),
                 QStringLiteral("superSignal:null:null:t2"));
        QCOMPARE(sig::signalExpansionKey(StrategySignalCategory::mega, signalOf(R"({})")), QStringLiteral("mega:null:null:null"));
        // Only the count differs, 1 against 3, and the keys must still match: a signal that comes
        // back with a new count keeps its expanded state.
        QCOMPARE(sig::signalExpansionKey(StrategySignalCategory::mega, signalOf(R"({"symbol":"ETH","timeframe":"4h","scanner_timestamp":"t","count":1})")),
                 sig::signalExpansionKey(StrategySignalCategory::mega, signalOf(R"({"symbol":"ETH","timeframe":"4h","scanner_timestamp":"t","count":3})")));
    }

    void timeframes_data()
    {
        QTest::addColumn<QByteArray>("signal");
        QTest::addColumn<QStringList>("expected");
        // The text is split at the commas and then ordered by duration, not by position or
        // alphabet: 15m comes before 1h although it was written second.
        QTest::newRow("text 1h,15m") << QByteArray(R"({"timeframes":"1h,15m"})") << QStringList{"15m", "1h"};
        // Parts are not trimmed. " 15m" with its blank matches no known timeframe, so it sorts
        // behind 1h, although 15m itself would come first.
        QTest::newRow("leading blank kept, after known") << QByteArray(R"({"timeframes":"1h, 15m"})") << QStringList{"1h", " 15m"};
        // The repeated 4h is kept once and the null leaves no entry, so four elements become two,
        // again shortest first.
        QTest::newRow("list, nulls dropped") << QByteArray(R"({"timeframes":["4h",null,"5m","4h"]})") << QStringList{"5m", "4h"};
        // The single timeframe is used when the signal has no timeframes field.
        QTest::newRow("single timeframe") << QByteArray(R"({"timeframe":"1d"})") << QStringList{"1d"};
        QTest::newRow("none") << QByteArray(R"({})") << QStringList{};
    }
    void timeframes()
    {
        QFETCH(QByteArray, signal);
        QFETCH(QStringList, expected);
        QCOMPARE(sig::signalTimeframes(objectOf(signal)), expected);
    }

    void texts()
    {
        const l10n::AppLocalizations &l = english();
        // The signal's time in the user's zone, whatever form the backend wrote it in.
        const QString zone = QStringLiteral("America/New_York");
        // New York is on summer time in May, UTC-4, so 12:34 UTC becomes 08:34. The year and the
        // seconds are dropped.
        QCOMPARE(sig::shortSignalTime(QStringLiteral("2024-05-01T12:34:56Z"), zone), QStringLiteral("05-01 08:34"));
        // The written offset counts: 22:05 at +08:00 is 14:05 UTC, which is 10:05 in New York.
        QCOMPARE(sig::shortSignalTime(QStringLiteral("2024-05-01T22:05:00+08:00"), zone), QStringLiteral("05-01 10:05"));
        // A text that is no time is shown as it is, only trimmed, and not replaced by a dash.
        QCOMPARE(sig::shortSignalTime(QStringLiteral(" pending "), zone), QStringLiteral("pending"));
        // Stretched: the flag alone, the timeframes, the timeframes with the flag off.
        QCOMPARE(sig::stretchedTimeframes(objectOf(R"({"stretched":true})")), std::optional<QStringList>(QStringList{}));
        // A filled list outweighs the flag, so the signal counts as stretched even with stretched
        // set to false.
        QCOMPARE(sig::stretchedTimeframes(objectOf(R"({"stretched":false,"stretched_timeframes":["15m","1h"]})")),
                 std::optional<QStringList>(QStringList{"15m", "1h"}));
        // The two empty results differ: nullopt means not stretched, while an empty list, as in
        // the flag-only case above, means stretched with no timeframes named.
        QCOMPARE(sig::stretchedTimeframes(objectOf(R"({"stretched":false,"stretched_timeframes":[]})")), std::nullopt);
        // With no timeframes the tooltip is the bare tip, without empty brackets.
        QCOMPARE(sig::stretchedTooltip(l, {}), l.strategyStretchedTip());
        QCOMPARE(sig::stretchedTooltip(l, {"15m", "1h"}), l.strategyStretchedTip() + QStringLiteral(" (15m, 1h)"));
        // RSI: both numbers, else the tag.
        QCOMPARE(sig::rsiEvidenceText(l, signalOf(R"({"rsi_value":61.27,"rsi_cross_candles_ago":0})")),
                 QStringLiteral("RSI 61.3 · crossed 50 on this candle"));
        QCOMPARE(sig::rsiEvidenceText(l, signalOf(R"({"rsi_value":61.27,"rsi_cross_candles_ago":2})")),
                 QStringLiteral("RSI 61.3 · crossed 50 on the previous candle"));
        // The value is a text here, not a number, so the sentence with the value is not built and
        // the formatted tag takes its place, even though the candle count is valid.
        QCOMPARE(sig::rsiEvidenceText(l, signalOf(R"({"rsi_value":"61.27","rsi_cross_candles_ago":0,"rsi_tag":"BULLISH_CROSS"})")),
                 sig::formatIndicatorTag(l, sig::SignalValue(QStringLiteral("BULLISH_CROSS"))));
        // MACD: counts, the timeframe map, the preset.
        QCOMPARE(sig::macdEvidenceText(objectOf(R"({"macd_matching_profiles":2})")), QStringLiteral("2/-"));
        QCOMPARE(sig::macdEvidenceText(objectOf(R"({"macd_confirmation_required":3})")), QStringLiteral("0/3"));
        // The map's entries are counted whatever their value: 1d is 0 and still makes the third.
        QCOMPARE(sig::macdEvidenceText(objectOf(R"({"macd_by_timeframe":{"1h":1,"4h":1,"1d":0}})")), QStringLiteral("3 TF"));
        // The preset's name is shown when the signal has neither counts nor a timeframe map.
        QCOMPARE(sig::macdEvidenceText(objectOf(R"({"macd_preset_name":"Swing"})")), QStringLiteral("Swing"));
        QCOMPARE(sig::macdEvidenceText(objectOf(R"({})")), QStringLiteral("-"));
        const json::Object confidence = objectOf(R"({"a":"high","b":71.5})");
        // A confidence that is not a number reads as a dash, and a number is rounded to a whole
        // one, so 71.5 gives 72.
        QCOMPARE(sig::formatConfidenceValue(confidence.if_contains("a")), QStringLiteral("-"));
        QCOMPARE(sig::formatConfidenceValue(confidence.if_contains("b")), QStringLiteral("72"));
    }

    // Each row gives the expected state of the five pipeline steps and, separately, of the five
    // evidence rows. The two lists can differ for the same signal, so one cannot be derived from
    // the other.
    void pipeline_data()
    {
        QTest::addColumn<QByteArray>("signal");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QList<bool>>("steps");
        QTest::addColumn<QList<bool>>("evidence");
        const QByteArray none = R"({"quality_score":0})";
        // For mega, steps 1 to 3, counted from 0, pass without any flag, while steps 0 and 4 still
        // need theirs. In the evidence the first four rows pass and only the last follows its
        // flag.
        QTest::newRow("MEGA override") << none << "mega" << QList<bool>{false, true, true, true, false}
                                       << QList<bool>{true, true, true, true, false};
        QTest::newRow("Up Coming follows flags") << none << "upcoming" << QList<bool>{false, false, false, false, false}
                                                 << QList<bool>{false, false, false, false, false};
        // The quality step needs at least 3, so 2.9 is not rounded up.
        QTest::newRow("quality 2.9") << QByteArray(R"({"quality_score":2.9})") << "superSignal"
                                     << QList<bool>{false, false, false, false, false} << QList<bool>{false, false, false, false, false};
        // A numeric text is accepted for the quality score, unlike the RSI value in texts(). It
        // passes step 1 only and leaves the evidence untouched.
        QTest::newRow("quality 3 as text") << QByteArray(R"({"quality_score":"3"})") << "superSignal"
                                           << QList<bool>{false, true, false, false, false} << QList<bool>{false, false, false, false, false};
        // The flags come in mixed forms, the number 1, the boolean true and the texts "true" and
        // "TRUE", and each must count as set.
        QTest::newRow("every flag") << QByteArray(R"({"early_signal":1,"quality_score":5,"macd_confirmation":"true","htf_confirmation":true,
            "trade_ready":"TRUE","rsi_confirmation":true,"ema_confirmation":1,"technical_confirmation":true})")
                                    << "upcoming" << QList<bool>{true, true, true, true, true} << QList<bool>{true, true, true, true, true};
    }
    void pipeline()
    {
        QFETCH(QByteArray, signal);
        QFETCH(QString, category);
        QFETCH(QList<bool>, steps);
        QFETCH(QList<bool>, evidence);
        // The optional is dereferenced unchecked, so the category column may hold only names that
        // categoryFromName() knows.
        const auto c = *sig::categoryFromName(category);
        const auto shownSteps = sig::confirmationSteps(c, signalOf(signal));
        QCOMPARE(QList<bool>(shownSteps.begin(), shownSteps.end()), steps);
        QList<bool> rows;
        // Only the passed flags are compared, in the order the rows are returned, so reordering
        // the evidence breaks this test even when each row is still right.
        for (const sig::EvidenceRow &row : sig::confluenceEvidence(english(), c, signalOf(signal)))
            rows << row.passed;
        QCOMPARE(rows, evidence);
    }

    // The built card: the link label and what it opens, the stretched tooltip, the times, and
    // the evidence shown while expanded.
    void builtCard()
    {
        sig::StrategySignal signal = signalOf(R"({"symbol":"BTC","direction":"SIDEWAYS","timeframes":"1h,15m","price":65000.5,
            "confidence_score":"n/a","count":2,"stretched":true,"stretched_timeframes":["15m","1h"],
            "scanner_timestamp":"2024-05-01T12:34:56Z","htf_timestamp":"2024-05-01T22:05:00+08:00","source_skew_seconds":3})");
        // The callbacks write into these lists by reference. The card lives on in the window until
        // cleanup(), longer than the lists, so no click may be sent to it after this function
        // ends.
        QStringList toggled, opened;
        sig::StrategySignalCardActions actions;
        actions.toggleExpanded = [&toggled](const QString &key) { toggled << key; };
        actions.openSymbol = [&opened](QWidget *, const QString &label) { opened << label; };
        signal.strength = 70;
        // Built collapsed, which the later check of the hidden evidence panel relies on.
        auto *card = new sig::StrategySignalCard(signal, sig::StrategySignalCategory::upcoming, false, actions,
                                                 QStringLiteral("Asia/Kuala_Lumpur"), rig->window.get());
        rig->window->layout()->addWidget(card);
        QTRY_VERIFY(card->isVisible());
        QCOMPARE(card->symbolLink()->text(), QStringLiteral("BTC/USDT"));
        QTest::mouseClick(card->symbolLink(), Qt::LeftButton);
        QCOMPARE(opened, QStringList{"BTC/USDT"});
        // A click on the link must open the symbol without also reaching the card as a tap that
        // toggles it.
        QVERIFY(toggled.isEmpty());
        QWidget *stretched = require<QWidget>(card, QString::fromLatin1(sig::kStrategyStretchedKey));
        // Only the end is compared, so the check does not depend on the wording of the tip.
        QVERIFY(stretched->toolTip().endsWith(QStringLiteral(" (15m, 1h)")));
        // This also collects the labels of the evidence panel, which is still hidden. The Scanner
        // Time, HTF Time and skew texts below are therefore found before the card is expanded.
        const QStringList texts = allLabelTexts(card);
        QVERIFY2(texts.contains(QStringLiteral("15m, 1h")), qPrintable(texts.join('|')));
        QVERIFY(texts.contains(QStringLiteral("Confidence: -")));
        // The times in the user's zone (Kuala Lumpur, UTC+8): the scanner's on the card, both in
        // the evidence.
        QVERIFY2(texts.contains(QStringLiteral("05-01 20:34")), qPrintable(texts.join('|')));
        QVERIFY(texts.contains(QStringLiteral("Scanner Time: 2024-05-01 20:34:56")));
        QVERIFY(texts.contains(QStringLiteral("HTF Time: 2024-05-01 22:05:00")));
        QVERIFY(texts.contains(QStringLiteral("3 s")));
        QVERIFY(!card->evidencePanel()->isVisible());
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(card->width() - 8, 8));
        // The tap hands the key to toggleExpanded. The test then calls setExpanded() itself, in
        // the place of an owner that keeps the expanded keys.
        QCOMPARE(toggled, QStringList{card->expansionKey()});
        card->setExpanded(true);
        QTRY_VERIFY(card->evidencePanel()->isVisible());
        // Being visible is not enough, since a panel can be shown with hardly any height. The
        // check is retried until the layout has given it room.
        QTRY_VERIFY(card->evidencePanel()->height() > 40);
    }

    // The surface drawn from kept pieces matches the antialiased path: exact wherever the surface
    // leaves a pixel untouched, within two colour steps where it covers it (there the pieces were
    // blended onto transparency first).
    void surfaceFromPieces_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<bool>("expanded");
        QTest::newRow("collapsed") << QSize(420, 150) << qreal(1) << false;
        QTest::newRow("expanded") << QSize(420, 150) << qreal(1) << true;
        // An odd size at ratio 2 gives an image of 666 by 194 device pixels, so pieces cut for
        // ratio 1 would not fit.
        QTest::newRow("expanded, ratio 2") << QSize(333, 97) << qreal(2) << true;
        QTest::newRow("strips end short") << QSize(901, 263) << qreal(1) << false;
        QTest::newRow("smallest from pieces") << QSize(33, 33) << qreal(1) << true;
    }
    void surfaceFromPieces()
    {
        QFETCH(QSize, size);
        QFETCH(qreal, ratio);
        QFETCH(bool, expanded);
        const ui::ColorScheme &colors = ui::theme().colors();
        QColor border = sig::directionColor(QStringLiteral("LONG"));
        border.setAlphaF(expanded ? 0.7f : 0.3f);
        QColor shadow = colors.shadow;
        shadow.setAlphaF(0.12f);
        // Expanded and collapsed differ in border strength, border width and shadow. The invalid
        // QColor() stands for no shadow.
        const sig::StrategyCardSurface surface{colors.surfaceContainerLow, border, expanded ? 1.5 : 1.0,
                                               expanded ? shadow : QColor()};
        // The image is allocated in device pixels and then given the ratio, so both painters work
        // in the same logical coordinates. The fill is needed because a new QImage holds undefined
        // pixels.
        const auto render = [&](const QColor &under, bool fromPieces) {
            QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(under);
            QPainter p(&image);
            if (fromPieces)
                sig::paintStrategyCardSurface(p, size, ratio, surface);
            else
                sig::paintStrategyCardSurfaceDirect(p, size, surface);
            return image;
        };
        // The order of the arguments matters: first the shape on transparency, which tells the
        // covered pixels from the untouched ones, then the reference, then the picture under test.
        const QString mismatch =
            firstMismatch(render(Qt::transparent, false), render(colors.surface, false), render(colors.surface, true));
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }

    // The ring, the pipeline and a summary tile's box blitted from their kept pictures match them
    // painted over their parent, as the surface does; a second look of the same kind is a picture
    // of its own.
    void keptPictures_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<qreal>("ratio");
        // The strength column is read by kind: the ring's strength from 0 to 100, a bit mask of
        // passed steps for the pipeline, and 1 or 0 for a selected or plain tile.
        QTest::addColumn<int>("strength");
        QTest::addColumn<QString>("direction");
        QTest::newRow("ring 0") << "ring" << qreal(1) << 0 << "BULLISH";
        QTest::newRow("ring 73") << "ring" << qreal(1) << 73 << "BEARISH";
        QTest::newRow("ring 100, ratio 2") << "ring" << qreal(2) << 100 << "SIDEWAYS";
        // Bit 0 is the first step, so 0b10110 passes steps 1, 2 and 4 and leaves 0 and 3 open,
        // which covers both passed and open neighbours.
        QTest::newRow("pipeline") << "pipeline" << qreal(1) << 0b10110 << "BULLISH";
        QTest::newRow("pipeline, wide connectors") << "pipeline" << qreal(1) << 0b11111 << "BEARISH";
        QTest::newRow("pipeline, ratio 2") << "pipeline" << qreal(2) << 0b00001 << "SIDEWAYS";
        QTest::newRow("tile") << "tile" << qreal(1) << 0 << "BULLISH";
        QTest::newRow("tile selected, ratio 2") << "tile" << qreal(2) << 1 << "BEARISH";
    }
    void keptPictures()
    {
        QFETCH(QString, kind);
        QFETCH(qreal, ratio);
        QFETCH(int, strength);
        QFETCH(QString, direction);
        const ui::ColorScheme &colors = ui::theme().colors();
        const bool ring = kind == QLatin1String("ring"), tile = kind == QLatin1String("tile");
        // The wide pipeline is recognised by its row's tag. If that row is renamed without
        // changing this text, it falls back to a width of 333 and no longer tests wide connectors.
        const QSize size = ring ? QSize(46, 46)
                           : tile ? QSize(112, 69)
                                  : QSize(QTest::currentDataTag() == QByteArrayLiteral("pipeline, wide connectors") ? 560 : 333, 48);
        const QColor accent = sig::directionColor(direction);
        const sig::StrategyRingLook ringLook{strength, sig::directionColor(direction), colors.onSurface,
                                             ui::theme().font(12, QFont::DemiBold)};
        sig::StrategyPipelineLook pipeLook;
        for (int i = 0; i < 5; ++i)
            pipeLook.passed[size_t(i)] = strength & (1 << i);
        pipeLook.labels = sig::confirmationStepLabels(english());
        pipeLook.accent = sig::directionColor(direction);
        pipeLook.outline = colors.outline;
        pipeLook.surface = colors.surface;
        pipeLook.muted = colors.onSurfaceVariant;
        pipeLook.font = ui::theme().font(10);
        pipeLook.circleSide = 29;
        // Asks for the kept picture anew on each call. It is called once for the comparison and
        // once more at the end, after another look has been requested.
        const auto kept = [&] {
            return ring   ? sig::keptStrategyRing(size.width(), ratio, ringLook)
                   : tile ? sig::keptStrategyTileBox(size, ratio, accent, strength == 1)
                          : sig::keptStrategyPipeline(size, ratio, pipeLook);
        };
        const auto render = [&](const QColor &under, bool fromKept) {
            QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(under);
            QPainter p(&image);
            if (fromKept)
                p.drawPixmap(0, 0, kept());
            else if (ring)
                sig::paintStrategyRing(p, size.width(), ringLook);
            else if (tile)
                sig::paintStrategyTileBox(p, size, accent, strength);
            else
                sig::paintStrategyPipeline(p, size, pipeLook);
            return image;
        };
        // The direct painting and the kept picture both go over this colour, so blending at the
        // antialiased edges is part of the comparison.
        const QColor under = colors.surfaceContainerLow;
        const QImage direct = render(under, false);
        const QString mismatch = firstMismatch(render(Qt::transparent, false), direct, render(under, true));
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
        // Another strength or step draws another picture, not the one kept for this look.
        sig::StrategyRingLook otherRing = ringLook;
        // Adding 37 modulo 101 stays within 0 to 100 and can never give the same strength: 73
        // becomes 9, and 100 becomes 36.
        otherRing.strength = (strength + 37) % 101;
        sig::StrategyPipelineLook otherPipe = pipeLook;
        // One flipped step is the smallest difference between two pipelines, so a lookup that
        // ignored the steps would return the same picture and fail below.
        otherPipe.passed[0] = !otherPipe.passed[0];
        const QImage other = ring   ? sig::keptStrategyRing(size.width(), ratio, otherRing).toImage()
                             : tile ? sig::keptStrategyTileBox(size, ratio, accent, strength != 1).toImage()
                                    : sig::keptStrategyPipeline(size, ratio, otherPipe).toImage();
        // QImage compares pixels, not identity. Requesting this look again after the other one
        // also shows that the second did not take the place of the first.
        QVERIFY(other != kept().toImage());
    }

private:
    // findChildren() descends through all levels and includes hidden widgets, so a text in the
    // result is not proof that it can be seen.
    static QStringList allLabelTexts(QWidget *root)
    {
        QStringList texts;
        for (auto *label : root->findChildren<QLabel *>())
            texts << label->text();
        return texts;
    }

    // The first pixel where `pieces` differs from `direct`: at all where the shape (`coverage`, the
    // shape on transparency) leaves the pixel untouched, by more than two colour steps where it
    // covers it (a kept picture was blended onto transparency first, so a pixel of several
    // antialiased layers rounds differently); empty when none does.
    static QString firstMismatch(const QImage &coverage, const QImage &direct, const QImage &pieces)
    {
        // All three images must have the same pixel size, because the direct image sets the bounds
        // for the other two. The callers get this by making them with one render lambda.
        for (int y = 0; y < direct.height(); ++y) {
            for (int x = 0; x < direct.width(); ++x) {
                const int alpha = qAlpha(coverage.pixel(x, y));
                const int tolerance = alpha > 0 ? 2 : 0;
                const QRgb a = direct.pixel(x, y), b = pieces.pixel(x, y);
                // The largest difference of the four channels decides, not their sum. Red 120
                // against 122 gives 2, which passes on a covered pixel and fails on an untouched
                // one.
                const int diff = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                           std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
                // The message gives the tested pixel first and the reference second, both as
                // hexadecimal ARGB.
                if (diff > tolerance)
                    return QStringLiteral("pixel %1,%2: %3 against %4").arg(x).arg(y).arg(b, 8, 16).arg(a, 8, 16);
            }
        }
        return QString();
    }
};

// The moc include after this line is needed because the Q_OBJECT class is defined in a source file
// and not in a header.
QV_TEST_CLASS(StrategySignalCardTest)
#include "strategy_signal_card_test.moc"
