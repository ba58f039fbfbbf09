// What Source Agreement draws: the coin cards (split, a dissent, an unknown vote, custom sources,
// a symbol shown as typed), the legend and its toggle, the refresh ring, the card's height, the
// empty and Retry bodies, a tapped coin, and the screenshots.
#include "agreement_rig.h"

#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "l10n/catalogue.h"
#include "settings/widgets/card_collection.h"
#include "settings/widgets/widget_status_header.h"
#include "ui/theme.h"
#include "ui/widgets/info_chip.h"
#include "ui/widgets/last_refreshed_label.h"
#include "ui/widgets/loading_state.h"

#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

using namespace agreementtest;

namespace {

// Looks the card up by the symbol as the reply spells it, BTCUSDT and not BTC/USDT. Gives null
// while no such card exists, so callers wait for it before reading it.
analytics::CoinAgreementCard *agreementCardOf(analytics::SourceAgreementWidget *view, const QString &symbol)
{
    for (analytics::CoinAgreementCard *card : view->findChildren<analytics::CoinAgreementCard *>())
        if (card->symbolText() == symbol)
            return card;
    return nullptr;
}

} // namespace

class SourceAgreementViewTest : public QObject {
    Q_OBJECT
    std::unique_ptr<AgreementRig> rig;

private Q_SLOTS:
    void init()
    {
        // Set before the rig is built, because the expected texts are English and the widgets take
        // theirs from this catalogue.
        l10n::CurrentCatalogue::instance().setLocale(u"en");
        rig = std::make_unique<AgreementRig>();
    }
    void cleanup()
    {
        // The widgets go first, so none of them is alive to react when the language and theme are
        // put back. Both are shared by the whole process, and a row that changed them would
        // otherwise affect the tests after it.
        rig.reset();
        l10n::CurrentCatalogue::instance().setLocale(u"en");
        ui::theme().setMode(ui::ThemeMode::Light);
    }

    void cards_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("against");
        QTest::addColumn<QString>("votes");      // the tiles' labels, in order
        QTest::addColumn<QString>("dissents");   // one flag per tile
        QTest::addColumn<QString>("fills");      // 5 or 12 per tile
        // The consensus is bullish, so only the bearish tile is flagged. Neutral and missing votes
        // neither agree nor dissent, and the tile without data has the fainter fill of 5.
        QTest::newRow("a dissent") << "mixed.json" << "BTCUSDT" << "Bullish" << "1 of 4 agree" << "1 against"
                                   << "Bullish|Bearish|Neutral|No data" << "0100" << "12|12|12|5";
        // The summary counts 3 + 2 = 5 votes while four tiles show two of each, so it covers an
        // entry that has no tile. Without one consensus there is nothing to dissent from, and the
        // flags stay 0.
        QTest::newRow("split counts every entry") << "mixed.json" << "ETHUSDT" << "Split" << "3 bullish · 2 bearish" << ""
                                                  << "Bullish|Bearish|Bullish|Bearish" << "0000" << "12|12|12|12";
        // The first and last tiles share the label but not the fill: an unknown vote keeps 12, a
        // missing one gets 5. The summary's 3 is not a count of the tiles labelled Bullish, as
        // there are only two.
        QTest::newRow("unknown and missing votes") << "mixed.json" << "SOLUSDT" << "Bullish" << "3 of 4 agree" << ""
                                                   << "No data|Bullish|Bullish|No data" << "0000" << "12|12|12|5";
        // Without a consensus the single bearish vote is neither in agreement nor a dissent. The
        // angle brackets must come through as text and not be taken for markup.
        QTest::newRow("symbol as typed") << "mixed.json" << "<b>BTC</b>" << "No data" << "0 of 4 agree" << ""
                                         << "Bearish|No data|No data|No data" << "0000" << "12|5|5|5";
        // The reply names two sources, so there are two tiles and the summary counts out of 2, not
        // out of the default four.
        QTest::newRow("custom sources") << "custom_sources.json" << "XRPUSDT" << "Bearish" << "2 of 2 agree" << ""
                                        << "Bearish|Bearish" << "00" << "12|12";
    }
    void cards()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, symbol);
        QFETCH(QString, chip);
        QFETCH(QString, summary);
        QFETCH(QString, against);
        QFETCH(QString, votes);
        QFETCH(QString, dissents);
        QFETCH(QString, fills);
        // The window and the available height are both large, so that a small viewport doesn't
        // keep the wanted coin's card from being there to look up.
        rig->window->resize(1280, 2000);
        rig->signIn();
        rig->serve(AgreementRig::fixture(qPrintable(fixture)));
        widget_kit::HostedWidgetParams p = rig->params();
        p.availableHeight = 1900;
        analytics::SourceAgreementWidget *view = rig->showLoaded(p);
        // The load can end before the card exists, so the card is waited for and then looked up
        // again.
        QTRY_VERIFY(agreementCardOf(view, symbol));
        analytics::CoinAgreementCard *card = agreementCardOf(view, symbol);
        QCOMPARE(card->chip()->label(), chip);
        QCOMPARE(card->summaryText(), summary);
        QCOMPARE(card->againstText(), against);
        QStringList shownVotes, shownDissents, shownFills;
        for (const analytics::SourceTile *tile : card->tiles()) {
            shownVotes.append(tile->voteText());
            shownDissents.append(tile->dissents() ? QStringLiteral("1") : QStringLiteral("0"));
            // Rounded to whole percent, because an opacity such as 0.12 times 100 need not be
            // exactly 12 in floating point.
            shownFills.append(QString::number(qRound(tile->fillOpacity() * 100)));
        }
        QCOMPARE(shownVotes.join(QLatin1Char('|')), votes);
        QCOMPARE(shownDissents.join(QString()), dissents);
        QCOMPARE(shownFills.join(QLatin1Char('|')), fills);
        // A split is drawn in the warning colour; the other rows don't check the colour.
        if (chip == QLatin1String("Split"))
            QCOMPARE(card->chip()->color(), analytics::agreementWarningColor());
    }

    void legendAndToggle()
    {
        rig->signIn();
        rig->serve(AgreementRig::fixture("mixed.json"));
        analytics::SourceAgreementWidget *view = rig->showLoaded(rig->params());
        // These add up to 3 though the fixture has four coins: the reader takes the counts from
        // the reply's own members and doesn't work them out from the rows.
        QCOMPARE(view->legendTexts(), (QStringList{"Conflicts 2", "Aligned 1", "Quiet 0"}));
        auto *status = view->findChild<settings::WidgetStatusHeader *>(QString::fromLatin1(analytics::SourceAgreementWidget::kStatusHeader));
        auto *legend = view->findChild<QWidget *>(QString::fromLatin1(analytics::SourceAgreementWidget::kLegend));
        // QVERIFY leaves the test when a lookup gave null, before the pointers are used.
        QVERIFY(status && legend);
        QVERIFY(legend->isVisible());
        auto *toggle = view->findChild<QToolButton *>(QString::fromLatin1(analytics::SourceAgreementWidget::kLegendToggle));
        QVERIFY(toggle);
        toggle->click();
        QTRY_VERIFY(!legend->isVisible());
        // The toggle must stay visible when the legend is hidden, or the user couldn't bring the
        // legend back.
        QVERIFY(toggle->isVisible());
        QCOMPARE(view->state().showLegend(), false);
    }

    // The reply's last update after "Last refreshed" in the user's zone (New York), whatever form
    // the backend wrote it in.
    void lastRefreshedInUserZone_data()
    {
        QTest::addColumn<QString>("updated");
        // All three rows are the same instant: 17:30 at +08:00 is 09:30 UTC, and a time without an
        // offset is read as UTC. New York is five hours behind in December, which gives 04:30.
        QTest::newRow("Z") << "2026-12-18T09:30:00Z";
        QTest::newRow("an offset") << "2026-12-18T17:30:00+08:00";
        QTest::newRow("no offset is UTC") << "2026-12-18 09:30";
    }
    void lastRefreshedInUserZone()
    {
        QFETCH(QString, updated);
        rig->signIn();
        // Only last_updated is replaced in the decoded fixture, so the rest of the reply stays as
        // the other tests know it.
        json::Object reply = json::decode(AgreementRig::fixture("mixed.json")).as_object();
        reply["last_updated"] = json::str(updated);
        rig->serve(json::encode(json::Value(reply)));
        analytics::SourceAgreementWidget *view = rig->showLoaded(rig->params());
        auto *status = view->findChild<settings::WidgetStatusHeader *>(QString::fromLatin1(analytics::SourceAgreementWidget::kStatusHeader));
        QVERIFY(status);
        QCOMPARE(status->timeLabel()->text(), QStringLiteral("Last refreshed: 2026-12-18 04:30:00"));
    }

    // The refresh button gives way to the ring during any load, also one a new tick starts.
    void ringDuringLoads()
    {
        rig->signIn();
        rig->serve(AgreementRig::fixture("mixed.json"));
        widget_kit::HostedWidgetParams p = rig->params();
        analytics::SourceAgreementWidget *view = rig->showLoaded(p);
        auto *refresh = view->findChild<QToolButton *>(QString::fromLatin1(analytics::SourceAgreementWidget::kRefresh));
        auto *ring = view->findChild<ui::BusyRing *>(QString::fromLatin1(analytics::SourceAgreementWidget::kRing));
        QVERIFY(refresh && ring);
        QVERIFY(refresh->isVisible() && !ring->isVisible());
        // The delay holds the second load open while the ring is checked. It is set after the
        // first load, which should end quickly.
        rig->serve(AgreementRig::fixture("mixed.json"), 400);
        // A changed tick is what asks the widget to load again; the other parameters stay the
        // same.
        p.refreshTick = 1;
        view->setHostParams(p);
        // Checked without waiting, so the ring has to replace the button within setHostParams()
        // itself and not only when the event loop runs.
        QVERIFY(ring->isVisible() && !refresh->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(refresh->isVisible(), 10000);
        // One request for the first load and one for the tick; handing over the parameters must
        // not add another.
        QCOMPARE(rig->backend.countOf(kAgreementPath), 2);
    }

    void cardHeight_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("available");
        QTest::addColumn<int>("height");
        // An available height of 0 means that none was given, and the card then takes a fixed
        // height that depends on the width: 390 here, 430 in the compact row below.
        QTest::newRow("no room given") << 1280 << 0 << 390;
        QTest::newRow("compact, no room") << 500 << 0 << 430;
        // With a height given, the card follows it and ends up 58 below the room offered.
        QTest::newRow("558 on a wide window") << 900 << 558 << 500;
    }
    void cardHeight()
    {
        QFETCH(int, width);
        QFETCH(int, available);
        QFETCH(int, height);
        // Resized before the widget is shown, as the width decides whether the compact height
        // applies.
        rig->window->resize(width, 900);
        rig->signIn();
        rig->serve(AgreementRig::fixture("mixed.json"));
        widget_kit::HostedWidgetParams p = rig->params();
        p.availableHeight = available;
        analytics::SourceAgreementWidget *view = rig->showLoaded(p);
        QCOMPARE(view->cardHeight(), height);
        // The height worked out by the widget and the height the card really has in the layout are
        // compared separately, since the layout could still squeeze or stretch the card.
        QCOMPARE(view->findChild<QWidget *>(QString::fromLatin1(analytics::SourceAgreementWidget::kCard))->height(), height);
    }

    void retryAndOpenCoin()
    {
        rig->signIn();
        // The very first load fails, so there is no earlier reply to fall back on and the Retry
        // body is shown.
        rig->serve("{\"detail\":\"down\"}", 0, 500);
        QStringList opened;
        widget_kit::HostedWidgetParams p = rig->params();
        p.onOpenInsights = [&opened](const QString &symbol) { opened.append(symbol); };
        analytics::SourceAgreementWidget *view = rig->showLoaded(p);
        auto *retry = view->findChild<QPushButton *>(QString::fromLatin1(analytics::SourceAgreementWidget::kRetry));
        QVERIFY(retry);
        QTRY_VERIFY(retry->isVisible());
        // The good reply has to be in place before the click, because the click starts the new
        // load.
        rig->serve(AgreementRig::fixture("mixed.json"));
        retry->click();
        QTRY_VERIFY(agreementCardOf(view, QStringLiteral("BTCUSDT")));
        auto *link = agreementCardOf(view, QStringLiteral("BTCUSDT"))->findChild<QWidget *>();
        QVERIFY(link);
        QWidget *symbolLink = nullptr;
        // The link is recognised by its tooltip, so this depends on the English catalogue set in
        // init().
        for (QWidget *w : agreementCardOf(view, QStringLiteral("BTCUSDT"))->findChildren<QWidget *>())
            if (testsupport::shownToolTip(w->toolTip()) == QLatin1String("Trend lanes"))
                symbolLink = w;
        QVERIFY(symbolLink);
        QTest::mouseClick(symbolLink, Qt::LeftButton);
        // One click reports once, with the symbol as the reply spells it and not in pair form.
        QCOMPARE(opened, QStringList{"BTCUSDT"});
    }

    void chineseAgreeOrder()
    {
        // The language is set before the widget exists, so its texts are built in Chinese from the
        // start.
        l10n::CurrentCatalogue::instance().setLocale(u"zh_Hant");
        rig->signIn();
        rig->serve(AgreementRig::fixture("mixed.json"));
        analytics::SourceAgreementWidget *view = rig->showLoaded(rig->params());
        QTRY_VERIFY(agreementCardOf(view, QStringLiteral("BTCUSDT")));
        // The numbers swap places: English has "1 of 4", here the total 4 comes first and the 1
        // second. The translated text must therefore choose the order itself.
        QCOMPARE(agreementCardOf(view, QStringLiteral("BTCUSDT"))->summaryText(), QStringLiteral("4 個來源中 1 個一致"));
    }

    void screenshots_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("language");
        // Two widths, two themes and two languages make 8 rows. Each tag spells out its
        // combination, such as source_agreement_1280_light_en, and later names the saved picture,
        // so tags have to be unique.
        for (int width : {1280, 400})
            for (const char *theme : {"light", "dark"})
                for (const char *language : {"en", "zh_Hant"})
                    QTest::newRow(qPrintable(QStringLiteral("source_agreement_%1_%2_%3")
                                                 .arg(width)
                                                 .arg(QLatin1String(theme), QLatin1String(language))))
                        << width << QString::fromLatin1(theme) << QString::fromLatin1(language);
    }
    void screenshots()
    {
        QFETCH(int, width);
        QFETCH(QString, theme);
        QFETCH(QString, language);
        // Theme and language are set before the widget is built, so that it is drawn with them
        // from the first paint. cleanup() puts both back.
        ui::theme().setMode(theme == u"dark" ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        l10n::CurrentCatalogue::instance().setLocale(language);
        rig->window->resize(width, 800);
        rig->signIn();
        rig->serve(AgreementRig::fixture("mixed.json"));
        widget_kit::HostedWidgetParams p = rig->params();
        p.onOpenFullScreen = [](const QVariant &) {};
        p.availableHeight = 760;
        analytics::SourceAgreementWidget *view = rig->showLoaded(p);
        // The end of the load doesn't mean that the cards are there; without this wait the picture
        // could show an empty body.
        QTRY_VERIFY(view->cards()->builtCount() > 0);
        // A short pause for pending layout and paint events before the window is captured.
        QTest::qWait(50);
        testsupport::saveScreenshot(rig->window.get(), QString::fromLatin1(QTest::currentDataTag()));
    }
};

QV_TEST_CLASS(SourceAgreementViewTest)
#include "agreement_view_test.moc"
