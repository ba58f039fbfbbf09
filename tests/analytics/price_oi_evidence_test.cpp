// The Overview's evidence panels: their rows and colours from the reply's `insights` maps, the
// fallbacks of every missing or mistyped value, the two-column flow from 720 px, and screenshots.
#include "price_oi_rig.h"

#include "support/test_registry.h"

#include "analytics/price_oi/price_oi_evidence_view.h"
#include "analytics/price_oi/price_oi_formats.h"
#include "analytics/price_oi/price_oi_widget.h"
#include "l10n/catalogue.h"
#include "ui/theme.h"
#include "widget_kit/column_labels.h"

#include <QTest>

using namespace testsupport;
using namespace priceoitest;
using analytics::EvidencePanelModel;

// Turns JSON snippets into panel models and compares their rows as joined texts, so most cases
// need no window and no request. `panels` runs the reader and the builder in turn, and `texts`
// flattens a model for comparison. `flow` lays out the real section widget at a given width, and
// the screenshots take the full path through the fake backend and the hosted widget. Panel order
// is fixed and the tests index by it: anomaly, persistence, alignment, MACD, scanner, breakdown.
class PriceOiEvidenceTest : public QObject {
    Q_OBJECT
    std::unique_ptr<PriceOiRig> rig;

    // Looked up on each call, so it follows the current locale instead of holding on to an older
    // catalogue.
    const l10n::AppLocalizations &l() { return l10n::CurrentCatalogue::instance().catalogue(); }
    // The readers take pointers to the decoded values, so both are locals that live until the
    // panels are built. A bias of JSON null stands for a reply without one. Column labels are
    // asked for in English whatever the locale.
    QList<EvidencePanelModel> panels(const QByteArray &insights, const QByteArray &bias = "null")
    {
        const json::Value value = json::decode(insights);
        const json::Value b = json::decode(bias);
        return analytics::buildEvidencePanels(l(), analytics::readPriceOiEvidence(&value), analytics::priceOiCode(&b), mutedColor(),
                                              [](const QString &key) { return widget_kit::columnLabelForLocale(u"en"_qs, key); });
    }
    // Muted and neutral are two separate colours: this one follows the theme, while `neutral` is a
    // chart role. The breakdown uses muted for a zero, and the other panels use neutral for a lack
    // of direction.
    static QColor mutedColor() { return ui::theme().colors().onSurfaceVariant; }
    static QColor neutral() { return settings::chartRoleColor(settings::ChartColor::Neutral, QColor(0x9E, 0x9E, 0x9E)); }
    // Dividers have no text and are left out, so positions in this list differ from those in
    // `p.rows` once a divider has come up.
    static QStringList texts(const EvidencePanelModel &p)
    {
        QStringList out;
        for (const analytics::EvidenceRowModel &r : p.rows)
            if (r.kind != analytics::EvidenceRowModel::Kind::Divider)
                out << r.label + u" | "_qs + r.value;
        return out;
    }

private Q_SLOTS:
    // There is no sign-in here, since the model and flow tests send no request; the screenshots
    // sign in themselves.
    void init() { rig = std::make_unique<PriceOiRig>(); }
    void cleanup()
    {
        rig.reset();
        ui::theme().setMode(ui::ThemeMode::Light);
    }

    // Without insights (or with insights that are no object) every panel shows its fallbacks.
    void fallbacks_data()
    {
        QTest::addColumn<QByteArray>("insights");
        QTest::newRow("no insights") << QByteArray("null");
        QTest::newRow("insights as a text") << QByteArray(R"("none")");
        // No key holds the object its panel expects: a number, an array, a text and nulls must end
        // in the same fallbacks as a missing map.
        QTest::newRow("every panel null") << QByteArray(R"({"oi_anomaly": null, "persistence": 3, "timeframe_alignment": [],
            "macd_confluence": null, "scanner_confluence": "x", "confidence_breakdown": null})");
    }
    void fallbacks()
    {
        QFETCH(QByteArray, insights);
        const QList<EvidencePanelModel> p = panels(insights);
        // A failed QCOMPARE leaves the function, so this also guards the indexing up to p[5]
        // below.
        QCOMPARE(p.size(), 6);
        QCOMPARE(texts(p[0]), QStringList{"Insufficient history | Samples: 0"});
        QCOMPARE(p[0].color, neutral());
        QCOMPARE(texts(p[1]), (QStringList{"Neutral | 0 candles", "Stable | Recent changes: 0"}));
        // The colour follows the quality and not the action: a missing quality counts as Stable,
        // so the panel has the up colour although its action reads Neutral.
        QCOMPARE(p[1].color, analytics::priceOiUpColor());
        QCOMPARE(texts(p[2]), QStringList{"No data available | 0/0 Neutral"});
        QVERIFY(p[2].chips.isEmpty());
        QCOMPARE(texts(p[3]), (QStringList{"Neutral | 0/0 Confirmations", "- | Opposing profiles: 0"}));
        QCOMPARE(texts(p[4]), (QStringList{"Neutral | Neutral", "- | Confidence: -", "Neutral | Neutral",
                                           "KDJ Signal: - | BBI Signal: -"}));
        QCOMPARE(texts(p[5]), (QStringList{"Price/OI action | +0", "CVD confirmation | +0", "Funding crowding | +0",
                                           "Composite Score | +0"}));
        // A zero contribution is neither up nor down and takes the muted colour. The total is
        // another kind of row and is passed over here.
        for (const analytics::EvidenceRowModel &r : p[5].rows)
            if (r.kind == analytics::EvidenceRowModel::Kind::Breakdown)
                QCOMPARE(r.valueColor, mutedColor());
        QVERIFY(p[5].fullWidth);
    }

    // One panel's rows and colour for one edge of its values.
    void panelRows_data()
    {
        // `panel` is the index in the fixed order, and `color` is either a role name or a hex
        // value that `panelRows` parses.
        QTest::addColumn<QByteArray>("insights");
        QTest::addColumn<int>("panel");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("color");
        // The level is matched in any case, and the baseline text needs both the multiple and the
        // z score.
        QTest::newRow("anomaly high: its own fallback") << QByteArray(R"({"oi_anomaly": {"level": "high", "multiple": 2.5, "z_score": 3.1}})")
                                                        << 0 << QStringList{"High | 2.50× baseline; Z 3.10"} << "#ff5722";
        // With the z score missing, the multiple is dropped as well and the sample count takes its
        // place; a count sent as text is read as a number.
        QTest::newRow("multiple without z: the samples") << QByteArray(R"({"oi_anomaly": {"level": "EXTREME", "multiple": 2.5, "sample_count": "12"}})")
                                                         << 0 << QStringList{"Extreme | Samples: 12"} << "down";
        // Unlike the level above, the quality is compared as sent, so "noisy" falls back to Stable
        // while NOISY in the next row does not.
        QTest::newRow("noisy in lower case is stable") << QByteArray(R"({"persistence": {"quality": "noisy", "market_action": "NEW_LONGS", "candles": 4}})")
                                                       << 1 << QStringList{"New Longs | 4 candles", "Stable | Recent changes: 0"} << "up";
        QTest::newRow("NOISY") << QByteArray(R"({"persistence": {"quality": "NOISY", "recent_changes": 5}})") << 1
                               << QStringList{"Neutral | 0 candles", "Noisy | Recent changes: 5"} << "#ff9800";
        QTest::newRow("alignment neutral bias") << QByteArray(R"({"timeframe_alignment": {"bias": "NEUTRAL", "status": "partial", "aligned_count": 2, "total": 3}})")
                                                << 2 << QStringList{"Partial | 2/3 Neutral"} << "neutral";
        // A fractional count is cut, not rounded: 1.9 opposing profiles read as 1.
        QTest::newRow("macd watch") << QByteArray(R"({"macd_confluence": {"status": "WATCH", "matching_profiles": 1, "confirmation_required": 2, "opposing_profiles": 1.9}})")
                                    << 3 << QStringList{"Watch Only | 1/2 Confirmations", "- | Opposing profiles: 1"} << "#ff9800";
        // The confidence is rounded, 72.6 to 73, where the count above is cut. An unknown preset
        // name is shown as sent. The colour follows the confirmed bullish bias, even though the
        // technical row reads Conflict and Short.
        QTest::newRow("scanner confidence 72.6") << QByteArray(R"({"scanner_confluence": {"status": "CONFIRMED", "bias": "BULLISH", "preset_name": "my preset", "confidence_score": 72.6, "technical_status": "CONFLICT", "technical_direction": "SHORT"}})")
                                                 << 4
                                                 << QStringList{"Confirmed | Bullish", "my preset | Confidence: 73", "Conflict | Short",
                                                                "KDJ Signal: - | BBI Signal: -"}
                                                 << "up";
    }
    void panelRows()
    {
        QFETCH(QByteArray, insights);
        QFETCH(int, panel);
        QFETCH(QStringList, rows);
        QFETCH(QString, color);
        const EvidencePanelModel p = panels(insights)[panel];
        QCOMPARE(texts(p), rows);
        // A name that is no role is taken as a hex colour such as #ff9800.
        const QColor expected = color == u"up"     ? analytics::priceOiUpColor()
                                : color == u"down" ? analytics::priceOiDownColor()
                                : color == u"neutral" ? neutral()
                                                      : QColor(color);
        QCOMPARE(p.color, expected);
    }

    void timeframeChips()
    {
        const QList<EvidencePanelModel> p = panels(R"({"timeframe_alignment": {"timeframes":
            [{"timeframe": "5m", "bias": "BULLISH"}, 7, "x", {"timeframe": "1h", "bias": "MIXED"}, {"bias": "BEARISH"}]}})");
        // Five entries give three chips: the number and the text are skipped, while an object
        // without a timeframe is kept and labelled "-".
        QCOMPARE(p[2].chips.size(), 3);
        QCOMPARE(p[2].chips[0].text, u"5m: Bullish"_qs);
        QCOMPARE(p[2].chips[1].text, u"1h: MIXED"_qs);
        // MIXED is no known bias, so the text stays as sent and the chip takes the warning colour.
        QCOMPARE(p[2].chips[1].color, settings::chartRoleColor(settings::ChartColor::Warning, QColor(0xFF, 0x98, 0x00)));
        QCOMPARE(p[2].chips[2].text, u"-: Bearish"_qs);
    }

    void breakdownColours()
    {
        // The "6" sent as text counts as a number and gets its plus sign. Colours go by sign: -4
        // down, 6 up, 0 muted.
        const QList<EvidencePanelModel> p = panels(R"({"confidence_breakdown": {"price_oi_action": -4, "cvd_confirmation": "6", "funding_crowding": 0, "total": 2}})");
        QCOMPARE(texts(p[5]), (QStringList{"Price/OI action | -4", "CVD confirmation | +6", "Funding crowding | +0", "Composite Score | +2"}));
        QCOMPARE(p[5].rows[0].valueColor, analytics::priceOiDownColor());
        QCOMPARE(p[5].rows[1].valueColor, analytics::priceOiUpColor());
        QCOMPARE(p[5].rows[2].valueColor, mutedColor());
        // The index is 4 and not 3 because the divider counts in `rows`, although `texts` leaves
        // it out.
        QVERIFY(p[5].rows[4].bold);
    }

    // Two columns from exactly 720 px; the breakdown always spans; a neutral label reads as text.
    void flow_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("720") << 720 << 2;
        QTest::newRow("719") << 719 << 1;
    }
    void flow()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        const json::Value insights = json::decode(R"({"timeframe_alignment": {"bias": "NEUTRAL"}})");
        analytics::PriceOiEvidenceSections sections(analytics::readPriceOiEvidence(&insights), QString());
        // The height depends on the width through the column count, so it is asked for at this
        // very width; a shorter widget would squeeze the panels.
        sections.resize(width, sections.heightForWidth(width));
        sections.show();
        QCOMPARE(sections.columns(), columns);
        const QList<analytics::EvidencePanel *> p = sections.panels();
        // The gap between columns is 12 px, so 720 gives (720 - 12) / 2 = 354 for each of the
        // first five panels. At 719 they take the full width.
        const int half = columns == 2 ? (width - 12) / 2 : width;
        for (int i = 0; i < 5; ++i)
            QCOMPARE(p[i]->width(), half);
        QCOMPARE(p[5]->width(), width);
        // The second panel shares the first one's top edge with two columns and must not with one.
        QCOMPARE(p[1]->y() == p[0]->y(), columns == 2);
        // The label is painted in the text colour while the model keeps the neutral one, so the
        // swap happens in the view and the model can still be tested for its colour.
        QCOMPARE(p[2]->shownLabelColors().first(), ui::theme().colors().onSurface);
        QCOMPARE(p[2]->model().color, neutral());
    }

    void screenshots_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("theme");
        // The widths lie on either side of the 720 px switch, so both flows are pictured in both
        // themes.
        for (int width : {1280, 700})
            for (const char *theme : {"light", "dark"})
                QTest::addRow("price_oi_overview_panels_%d_%s", width, theme) << width << QString::fromLatin1(theme);
    }
    void screenshots()
    {
        QFETCH(int, width);
        QFETCH(QString, theme);
        ui::theme().setMode(theme == u"dark" ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        // The sign-in comes before the scoped preference keys are made and the widget is built.
        rig->signIn();
        rig->serve(analysisWith("{\"insights\": " + FakeBackend::fixture(u"analytics/price_oi/insights.json"_qs) + "}"));
        rig->prefs().setString(rig->scoped(widget_kit::pref::kPriceOiView), u"OVERVIEW"_qs);
        rig->prefs().setBool(rig->scoped(widget_kit::pref::kPriceOiSummaryIntroduced), true);
        rig->window->resize(width, 1100);
        widget_kit::HostedWidgetParams params;
        params.fullScreen = true;
        auto *w = new analytics::PriceOiWidget(rig->services(), params);
        rig->window->layout()->addWidget(w);
        w->show();
        QTRY_VERIFY_WITH_TIMEOUT(w->state().analysis() && !w->state().inFlight(), 10000);
        // The reply arriving does not mean that the sections exist yet, so their creation is
        // awaited separately before the picture.
        QTRY_VERIFY(w->findChild<analytics::PriceOiEvidenceSections *>());
        QTest::qWait(30);
        saveScreenshot(rig->window.get(), QString::fromLatin1(QTest::currentDataTag()));
    }
};

// Registers the class with the shared test runner; the moc include has to follow the class
// definition.
QV_TEST_CLASS(PriceOiEvidenceTest)
#include "price_oi_evidence_test.moc"
