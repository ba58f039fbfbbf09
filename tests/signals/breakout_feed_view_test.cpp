// The breakout feed's view: the texts of numbers and ages, the lifecycle and direction vocabulary,
// the shown filter values, the body's states and the cards, with screenshots of the feed.
#include "scanner_intelligence_rig.h"

#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "l10n/catalogue.h"
#include "settings/widgets/card_collection.h"
#include "settings/widgets/card_layout_store.h"
#include "settings/widgets/widget_status_header.h"
#include "signals/breakouts/breakout_feed_widget.h"
#include "ui/theme.h"
#include "ui/widgets/collapsible_filter_bar.h"
#include "ui/widgets/last_refreshed_label.h"
#include "ui/widgets/segmented_choice.h"

#include <QLabel>
#include <QScopeGuard>
#include <QTest>

using namespace testsupport;
using namespace intelligencetest;

namespace breakout_view_test_parts {

const QString kViewFeedPath = QStringLiteral("/dashboard/scanner-breakouts");

// The entries differ on purpose of the checks. The first has nearly each figure, with its level as
// text and its status in lower case. The second lacks age and current price, has a lower-case
// direction, an unknown status and a time with an offset. The third is almost bare. The times of
// the first entry and of last_updated carry no offset.
QByteArray episodesReply()
{
    return R"({"available_symbols":["BTCUSDT","ETHUSDT"],"long":2,"short":1,"last_updated":"2026-01-02 10:00",
      "data":[
        {"symbol":"BTCUSDT","timeframe":"1h","direction":"LONG","lifecycle_status":"fresh","price":64250.5,
         "breakout_level":"64000.000","current_price":64400,"level_distance_pct":1.234,"age_minutes":3060,
         "mfe_pct":2.5,"mae_pct":-0.4,"event_count":2,"volume_expansion_ratio":1.8,"atr_expansion_ratio":1.25,
         "alignment_timeframes":["1h","4h"],"detected_at":"2026-01-02 08:00","confidence":81.26},
        {"symbol":"ETHUSDT","timeframe":"15m","direction":"long","lifecycle_status":"WEIRD","price":3100,
         "breakout_level":3050,"event_count":1,"detected_at":"2026-01-02T22:15:00+08:00","confidence":55},
        {"symbol":"","timeframe":"","price":1,"breakout_level":1}
      ]})";
}

} // namespace breakout_view_test_parts

using namespace breakout_view_test_parts;

// Two kinds of test share this class. The data-driven ones call the formatting and reading
// functions directly; the others put a real widget into the rig's window, feed it through the fake
// backend and wait for its body to change. Waits are needed there because the reply and the cards
// arrive after show() has returned.
class BreakoutFeedViewTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScannerIntelligenceRig> rig;
    // The widget is handed *layouts, so the store has to outlive the window that holds the widget;
    // cleanup() takes them down in that order.
    std::unique_ptr<settings::CardLayoutStore> layouts;
    QStringList opened;

    // The window gets its size before the widget is added, so the first layout already happens at
    // the width under test. Adding the widget to the window's layout gives it a parent, so the
    // returned pointer is valid until rig.reset() and must not be deleted by the caller.
    sig::BreakoutFeedWidget *show(QSize size = QSize(1280, 800))
    {
        rig->window->resize(size);
        sig::BreakoutFeedView view;
        view.onOpenSymbol = [this](const QString &s) { opened << s; };
        auto *w = new sig::BreakoutFeedWidget(rig->api, rig->session, *layouts, view);
        rig->window->layout()->addWidget(w);
        return w;
    }

private Q_SLOTS:
    void init()
    {
        rig = std::make_unique<ScannerIntelligenceRig>();
        rig->signIn();
        layouts = std::make_unique<settings::CardLayoutStore>(platform::preferences());
        opened.clear();
    }
    // The rig goes first because its window holds the widget that uses the layouts. The theme is
    // shared by the whole process, so a dark screenshot row would otherwise colour the tests that
    // follow.
    void cleanup()
    {
        rig.reset();
        layouts.reset();
        ui::theme().setMode(ui::ThemeMode::Light);
    }

    void ages_data()
    {
        QTest::addColumn<qint64>("minutes");
        QTest::addColumn<QString>("text");
        // At most two units are shown and a zero second unit is left out. The edges sit on both
        // sides of an hour and a day: 1439 is 23h 59m and 1440 is 1d. 3119 is two days plus 239
        // minutes, or 3h 59m, and reads "2d 3h": past a day the minutes are cut, not rounded.
        const QList<QPair<qint64, QString>> rows = {{0, "0m"},     {59, "59m"},   {60, "1h"},    {61, "1h 1m"},
                                                    {65, "1h 5m"}, {1439, "23h 59m"}, {1440, "1d"}, {1500, "1d 1h"},
                                                    {2880, "2d"},  {3060, "2d 3h"}, {3119, "2d 3h"}};
        for (const auto &[minutes, text] : rows)
            QTest::newRow(qPrintable(QString::number(minutes))) << minutes << text;
    }
    void ages()
    {
        QFETCH(qint64, minutes);
        QFETCH(QString, text);
        QCOMPARE(sig::formatEpisodeAge(minutes), text);
    }

    // The value column holds raw JSON, with empty bytes meaning that the field is missing. A
    // missing value reads differently in the two columns: 0.00% as a percent but a dash as a plain
    // number. Only the percent puts a plus sign before a positive value, and zero has no sign.
    void numbers_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("percent");
        QTest::addColumn<QString>("ratio");
        QTest::newRow("positive") << QByteArray("1.234") << "+1.23%" << "1.23";
        QTest::newRow("zero") << QByteArray("0") << "0.00%" << "0.00";
        QTest::newRow("negative") << QByteArray("-0.456") << "-0.46%" << "-0.46";
        // A number sent as text is read like a number.
        QTest::newRow("text number") << QByteArray("\"2.5\"") << "+2.50%" << "2.50";
        QTest::newRow("missing") << QByteArray() << "0.00%" << "—";
    }
    void numbers()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, percent);
        QFETCH(QString, ratio);
        // Empty bytes are not decoded; a null pointer is passed instead. The decoded value needs a
        // name of its own because p points to it through both calls below.
        const json::Value parsed = value.isEmpty() ? json::Value() : json::decode(value);
        const json::Value *p = value.isEmpty() ? nullptr : &parsed;
        QCOMPARE(sig::formatEpisodePercent(p), percent);
        QCOMPARE(sig::formatBreakoutNumber(p, 2), ratio);
    }

    // The reply's reader: what is not a list or not an object is left out, a null number is absent.
    void replyReader_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("episodes");
        QTest::addColumn<QString>("first");  // direction|status|current|age|events|aligned|confidence
        QTest::addColumn<qint64>("longCount");
        // The data is a single object instead of a list, so it gives no episodes, yet the long
        // count beside it is still read, even from the text "3".
        QTest::newRow("data not a list") << QByteArray(R"({"data":{"symbol":"X"},"long":"3"})") << 0 << QString() << qint64(3);
        // Of four entries only the object is kept. With nothing but a symbol it shows the
        // defaults: status PENDING, zero events, no aligned timeframes and a dash for the
        // confidence.
        QTest::newRow("entries not objects skipped")
            << QByteArray(R"({"data":[1,"x",null,{"symbol":"A"}]})") << 1 << "|PENDING|absent|absent|0||—" << qint64(0);
        // The expected text equals the one of the row above: a null field must read just like one
        // that was not sent.
        QTest::newRow("nulls are absent")
            << QByteArray(R"({"data":[{"direction":null,"lifecycle_status":null,"current_price":null,"age_minutes":null,)"
                          R"("event_count":null,"alignment_timeframes":null,"confidence":null}]})")
            << 1 << "|PENDING|absent|absent|0||—" << qint64(0);
        // Numbers in text form are accepted and the status is put in upper case. The alignment is
        // the exception: a bare "1h" is not a list, so nothing is taken from it. The confidence
        // 7.26 shows as 7.3 with one decimal.
        QTest::newRow("texts read loosely")
            << QByteArray(R"({"data":[{"direction":"SHORT","lifecycle_status":"held","current_price":"12.5",)"
                          R"("age_minutes":"90","event_count":"3","alignment_timeframes":"1h","confidence":"7.26"}]})")
            << 1 << "SHORT|HELD|12.5|90|3||7.3" << qint64(0);
    }
    void replyReader()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, episodes);
        QFETCH(QString, first);
        QFETCH(qint64, longCount);
        const sig::BreakoutFeedReply read = sig::readBreakoutFeedReply(objectOf(reply));
        QCOMPARE(int(read.episodes.size()), episodes);
        QCOMPARE(read.longCount, longCount);
        // Rows without an episode end here, since front() on an empty list is undefined.
        if (read.episodes.empty())
            return;
        const sig::BreakoutEpisode &e = read.episodes.front();
        // The seven fields are joined into one text so that a row can state them together. An
        // empty list of alignments leaves two bars side by side.
        const QString summary = QStringList{e.direction, e.status,
                                            e.currentPrice.isAbsent() ? QStringLiteral("absent") : e.currentPrice.text(),
                                            e.ageMinutes ? QString::number(*e.ageMinutes) : QStringLiteral("absent"),
                                            QString::number(e.eventCount), e.alignmentTimeframes.join(QLatin1Char(',')),
                                            sig::formatBreakoutNumber(e.confidence, 1)}
                                    .join(QLatin1Char('|'));
        QCOMPARE(summary, first);
    }

    void statuses_data()
    {
        QTest::addColumn<QByteArray>("episode");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("label");
        QTest::newRow("lower-case fresh") << QByteArray(R"({"lifecycle_status":"fresh"})") << "FRESH" << "Fresh";
        QTest::newRow("missing") << QByteArray("{}") << "PENDING" << "Pending";
        QTest::newRow("null") << QByteArray(R"({"lifecycle_status":null})") << "PENDING" << "Pending";
        // The code keeps the unknown word, only in upper case, while the label falls back to "All
        // states". A missing or null status is another case: it becomes PENDING itself.
        QTest::newRow("outside the vocabulary") << QByteArray(R"({"lifecycle_status":"odd"})") << "ODD" << "All states";
        QTest::newRow("failed") << QByteArray(R"({"lifecycle_status":"FAILED"})") << "FAILED" << "Failed";
    }
    void statuses()
    {
        QFETCH(QByteArray, episode);
        QFETCH(QString, code);
        QFETCH(QString, label);
        const QString status = sig::episodeStatus(objectOf(episode));
        QCOMPARE(status, code);
        QCOMPARE(sig::breakoutLifecycleLabel(l10n::catalogueOf(nullptr), status), label);
        // The label serves to pick out the one row with an unknown status, whose colour must be
        // that of PENDING.
        if (label == QLatin1String("All states"))
            QCOMPARE(sig::breakoutLifecycleColor(status), sig::breakoutLifecycleColor(QStringLiteral("PENDING")));
    }

    // Only exactly "LONG" is long; a window the list lacks shows the first choice; a status the
    // list lacks shows "ALL".
    void directionsAndShownFilters()
    {
        // The comparison is case-sensitive, and whatever fails it is drawn as falling. That is why
        // "long" gets the falling colour below.
        QVERIFY(sig::isLongBreakout(QStringLiteral("LONG")));
        QVERIFY(!sig::isLongBreakout(QStringLiteral("long")));
        QCOMPARE(sig::breakoutDirectionColor(QStringLiteral("long")), sig::breakoutFallingColor());
        QCOMPARE(sig::breakoutDirectionColor(QStringLiteral("LONG")), sig::breakoutRisingColor());
        sig::BreakoutFilters filters;
        // None of these three values is among the choices: 48 is not in 6, 24, 72, so the first
        // window, 6, is shown; 3m gives way to 5m, and NOPE to "ALL".
        filters.windowHours = 48;
        filters.status = QStringLiteral("NOPE");
        filters.timeframe = QStringLiteral("3m");
        const sig::BreakoutChoices choices = sig::breakoutChoices(nullptr);
        QCOMPARE(choices.windows, (QList<int>{6, 24, 72}));
        const sig::BreakoutShownFilters shown = sig::breakoutShownFilters(filters, choices, {});
        QCOMPARE(shown.window, std::optional<int>(6));
        QCOMPARE(shown.status, QStringLiteral("ALL"));
        QCOMPARE(shown.timeframe, QStringLiteral("5m"));
        // The summary is built from the filters themselves, not from the shown values: it still
        // says 3m and 48h where the controls show 5m and 6h. Only the unknown status is replaced,
        // by its fall-back label.
        QCOMPARE(sig::breakoutFilterSummary(l10n::catalogueOf(nullptr), filters), QStringLiteral("All · 3m · All · All states · 48h"));
        QCOMPARE(sig::breakoutFilterSummary(l10n::catalogueOf(nullptr), sig::BreakoutFilters{}),
                 QStringLiteral("All · 15m · All · All states · 24h"));
    }

    // The cards: metrics shown and hidden, the times in the user's zone, the lower-case long, the
    // link opening the coin.
    void cards()
    {
        // The zone is set before the widget exists, so the cards are built with it from the start.
        auth::SessionProfile profile = rig->session.profile();
        profile.timezone = QStringLiteral("America/New_York");
        rig->session.setProfile(profile);
        rig->backend.on("GET", kViewFeedPath, FakeResponse::json(200, episodesReply()));
        sig::BreakoutFeedWidget *w = show();
        QTRY_COMPARE_WITH_TIMEOUT(w->currentBody(), static_cast<QWidget *>(w->cards()), 20000);
        // Waiting for the body is not enough: the cards themselves may follow later, and this test
        // needs the first two.
        QTRY_VERIFY_WITH_TIMEOUT(w->cards()->card(1), 20000);
        const l10n::AppLocalizations &l = l10n::catalogueOf(nullptr);
        const json::Object reply = objectOf(episodesReply());
        const auto episodes = sig::readBreakoutFeedReply(reply).episodes;
        // The metrics are computed here from a second reading of the same reply, so this checks
        // the function that makes them and not the painted card.
        QStringList first;
        for (const auto &[label, value] : sig::episodeMetrics(l, episodes[0]))
            first << label + QLatin1Char(' ') + value;
        // The prices are grouped and given two decimals, while the level, sent as the text
        // "64000.000", only loses its trailing zeros. An age of 3060 minutes is two days and three
        // hours. The alignment starts with the number of timeframes.
        QCOMPARE(first, (QStringList{"Price 64,250.50", "Breakout level 64000", "Current 64,400.00", "From level +1.23%",
                                     "Age 2d 3h", "MFE +2.50%", "MAE -0.40%", "Events 2", "Volume 1.80x", "ATR 1.25x",
                                     "Aligned 2 · 1h, 4h"}));
        QStringList second;
        for (const auto &[label, value] : sig::episodeMetrics(l, episodes[1]))
            second << label;
        // Two events are shown on the first card, but a single one is left out here. The age is
        // absent because the entry sends none.
        QVERIFY(!second.contains(QStringLiteral("Events")));
        QVERIFY(!second.contains(QStringLiteral("Age")));
        auto *longCard = qobject_cast<sig::BreakoutEpisodeCard *>(w->cards()->card(0));
        auto *lowerCard = qobject_cast<sig::BreakoutEpisodeCard *>(w->cards()->card(1));
        QVERIFY(longCard && lowerCard);
        QVERIFY(longCard->isLong());
        QVERIFY(!lowerCard->isLong());
        // The entry sent "long" in lower case, so the card must treat it as falling, in line with
        // isLongBreakout.
        QCOMPARE(lowerCard->directionColor(), sig::breakoutFallingColor());
        // Every time in New York, whatever form the backend wrote it in.
        QVERIFY2(longCard->accessibleName().contains(QStringLiteral("Detected at: 2026-01-02 03:00")), qPrintable(longCard->accessibleName()));
        // 22:15 at +08:00 is 14:15 UTC, which is 09:15 in New York in January. The first card's
        // 08:00 has no offset and is read as UTC, giving 03:00.
        QVERIFY2(lowerCard->accessibleName().contains(QStringLiteral("Detected at: 2026-01-02 09:15")), qPrintable(lowerCard->accessibleName()));
        auto *header = w->findChild<settings::WidgetStatusHeader *>();
        QVERIFY(header);
        // last_updated has no offset either: 10:00 UTC becomes 05:00 in New York, with the seconds
        // filled in.
        QCOMPARE(header->timeLabel()->text(), QStringLiteral("Last refreshed: 2026-01-02 05:00:00"));
        auto *link = longCard->findChild<QLabel *>(QString::fromLatin1(sig::kBreakoutSymbolLinkKey));
        QVERIFY(link);
        QCOMPARE(link->toolTip(), QStringLiteral("Trend lanes"));
        QTest::mouseClick(link, Qt::LeftButton);
        QCOMPARE(opened, QStringList{"BTCUSDT"});
        // By keyboard: the focused link shows where the focus is, and Enter opens the coin.
        rig->window->activateWindow();
        // Focus is taken away first so that the picture below is a true unfocused one to compare
        // with.
        link->clearFocus();
        const QImage unfocused = link->grab().toImage();
        link->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(link->hasFocus());
        // Comparing pictures asks only that focus is visible in some way, without fixing how it is
        // drawn.
        QVERIFY(link->grab().toImage() != unfocused);
        QTest::keyClick(link, Qt::Key_Return);
        QCOMPARE(opened, (QStringList{"BTCUSDT", "BTCUSDT"}));
        QVERIFY(w->findChild<QWidget *>(QStringLiteral("breakout-symbol:ALL")));
        // The window choice sits in the flow of controls with room for every segment's label.
        auto *window = w->findChild<ui::SegmentedChoice *>(QString::fromLatin1(sig::kBreakoutWindowKey));
        QVERIFY(window);
        QStringList labels;
        for (const ui::SegmentButton *segment : window->segments()) {
            labels << segment->label();
            QVERIFY(segment->isVisible());
            // A segment narrower than its size hint would cut its label.
            QVERIFY2(segment->width() >= segment->sizeHint().width(), qPrintable(segment->label()));
        }
        QCOMPARE(labels, (QStringList{"6h", "24h", "72h"}));
        // Tab from the last filter (the window's last segment) goes on to the list and its first
        // card's coin; Shift+Tab comes back.
        ui::SegmentButton *lastSegment = window->segments().last();
        // The scroll area is a focus stop of its own, between the filters and the first card's
        // link, so the way there and back takes two key presses each.
        QWidget *list = w->cards()->scrollArea();
        lastSegment->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(lastSegment->hasFocus());
        QTest::keyClick(lastSegment, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), list);
        QTest::keyClick(list, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(link));
        QTest::keyClick(link, Qt::Key_Backtab);
        QTest::keyClick(list, Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(lastSegment));
        // The light list is pictured here; screenshots_data has no row for it.
        saveScreenshot(rig->window.get(), QStringLiteral("breakout_feed_list_light"));
    }

    // No episodes: the empty text; a failure without a reply: Retry, which loads again.
    void emptyAndRetry()
    {
        rig->backend.on("GET", kViewFeedPath, FakeResponse::json(500, R"({"detail":"down"})"));
        sig::BreakoutFeedWidget *w = show();
        // The body is looked up afresh on each try because it is replaced once the failed reply
        // arrives. A pointer taken before the wait could belong to the earlier body.
        QTRY_COMPARE_WITH_TIMEOUT(w->currentBody()->findChild<QPushButton *>(QString::fromLatin1(sig::kBreakoutRetryKey)) != nullptr,
                                  true, 20000);
        // The new answer must be in place before the click, or the retry would meet the 500 again.
        rig->backend.on("GET", kViewFeedPath, FakeResponse::json(200, R"({"data":[]})"));
        auto *retry = w->findChild<QPushButton *>(QString::fromLatin1(sig::kBreakoutRetryKey));
        QTest::mouseClick(retry, Qt::LeftButton);
        // In this state the body is itself the label, so its object name tells the state and its
        // text can be read by a cast.
        QTRY_COMPARE_WITH_TIMEOUT(w->currentBody()->objectName(), QString::fromLatin1(sig::kBreakoutEmptyKey), 20000);
        QCOMPARE(qobject_cast<QLabel *>(w->currentBody())->text(), QStringLiteral("No breakout episodes in this window."));
        // One request from the start and one from the click: the widget does not try again by
        // itself after a failure.
        QCOMPARE(rig->backend.countOf(kViewFeedPath), 2);
    }

    // The name is also the file name of the picture. An empty language leaves the catalogue as it
    // is, and only the "folded" row is narrow enough to take the extra wait in the test.
    void screenshots_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("grid");
        QTest::addColumn<QString>("language");
        QTest::newRow("list dark") << "breakout_feed_list_dark" << true << 1280 << false << QString();
        QTest::newRow("grid light") << "breakout_feed_grid_light" << false << 1280 << true << QString();
        QTest::newRow("grid dark") << "breakout_feed_grid_dark" << true << 1280 << true << QString();
        QTest::newRow("folded") << "breakout_feed_folded_420" << false << 420 << false << QString();
        QTest::newRow("zh") << "breakout_feed_list_zh" << false << 1280 << false << QStringLiteral("zh");
    }
    void screenshots()
    {
        QFETCH(QString, name);
        QFETCH(bool, dark);
        QFETCH(int, width);
        QFETCH(bool, grid);
        QFETCH(QString, language);
        ui::theme().setMode(dark ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        if (!language.isEmpty())
            l10n::CurrentCatalogue::instance().setLocale(language);
        // The catalogue is shared by the process. The guard puts English back even when one of the
        // waits below fails, since a failing QTest macro returns from the function at once.
        const auto restoreLanguage = qScopeGuard([&language] {
            if (!language.isEmpty())
                l10n::CurrentCatalogue::instance().setLocale(QStringLiteral("en"));
        });
        // The layout is stored before show(), so the widget finds it when it is created.
        layouts->saveCardViewMode(QString::fromLatin1(sig::kBreakoutFeedLayoutId),
                                  grid ? settings::CardLayout::Grid : settings::CardLayout::List);
        rig->backend.on("GET", kViewFeedPath, FakeResponse::json(200, episodesReply()));
        sig::BreakoutFeedWidget *w = show(QSize(width, 800));
        QTRY_VERIFY_WITH_TIMEOUT(w->cards()->card(0), 20000);
        // At 420 pixels the filters must have left their inline form. Waiting for it keeps the
        // picture from catching the bar before it has folded.
        if (width < 600)
            QTRY_COMPARE_WITH_TIMEOUT(w->filterBar()->mode() != ui::CollapsibleFilterBar::Mode::Inline, true, 20000);
        // The picture should show a real grid, so it waits until the cards stand in more than one
        // column.
        if (grid)
            QTRY_VERIFY_WITH_TIMEOUT(w->cards()->columnCount() > 1, 20000);
        saveScreenshot(rig->window.get(), name);
    }
};

QV_TEST_CLASS(BreakoutFeedViewTest)
#include "breakout_feed_view_test.moc"
