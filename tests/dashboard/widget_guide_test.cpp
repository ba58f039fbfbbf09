/*
 * Checks the in-app reading guides: that the catalogue holds the expected entries in each
 * language, that a locale resolves to the right one, and that the guide button, guide sheet and
 * chart tour card show it correctly. The tables at the top hold the expected shapes and order, and
 * catalogueIsComplete() compares the catalogue with them. The interface tests put widgets in a
 * GuideHost window, open a guide by click or by call, wait for it through openedSheet() and read
 * its labels back, partly through tabLines(). Theme and language are process-wide state, so init()
 * and cleanup() set them around each test.
 */
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "l10n/catalogue.h"
#include "settings/app_theme.h"
#include "settings/widgets/widget_guide.h"
#include "ui/theme.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <map>

using namespace testsupport;

namespace {

// What is counted for one entry: the number of steps and of fields, and the tab keys in display
// order. Tabs are compared by key and not by number, so a reordered or renamed tab fails as well.
struct GuideShape {
    int steps;
    int fields;
    QStringList tabs;
};

// A written entry's shape, and the languages whose entry has a shape of its own (a translation
// may split or join steps, fields or tabs).
struct WrittenGuide {
    GuideShape shape;
    // Empty for an entry whose shape is the same in all languages. The default lets the table
    // below give just the shape, as in {{6, 5, {}}}, where the outer braces are the WrittenGuide
    // and the inner ones its GuideShape.
    std::map<QString, GuideShape> byLanguage = {};

    // Picks the language's own shape if it has one, otherwise the common one. For trend-tracker,
    // "en" is not in the map and gives 9 steps and 13 fields, while "zh" gives 6 and 8. The
    // reference points into this object, so it must not outlive it; the entries of writtenGuides()
    // are static and last until exit.
    const GuideShape &in(const QString &language) const
    {
        const auto it = byLanguage.find(language);
        return it == byLanguage.end() ? shape : it->second;
    }
};

// The entries written so far, with their shapes.
const std::map<QString, WrittenGuide> &writtenGuides()
{
    // Built on the first call and shared from then on. The map sorts its ids alphabetically, so it
    // can't tell the catalogue's order; kGuideOrder holds that separately, and a new id has to go
    // into both.
    static const std::map<QString, WrittenGuide> guides{
        {"market-brief", {{6, 5, {}}}},
        {"daily-report", {{5, 4, {}}}},
        {"trends-info", {{5, 4, {}}}},
        {"market-pulse", {{12, 8, {"breadth", "signals", "macd"}}}},
        {"trend-tracker", {{9, 13, {}}, {{"ms", {6, 8, {}}}, {"zh", {6, 8, {}}}, {"zh_Hant", {6, 8, {}}}}}},
        {"source-agreement", {{5, 4, {}}}},
        {"price-oi-analysis", {{6, 4, {}}}},
        {"scanner-intelligence",
         {{6, 10, {"rotation", "funnel", "replay", "leaders", "confluence", "outcomes", "recentBreakouts"}}}},
        {"scanner-signals", {{5, 4, {"bar", "table"}}}},
        {"scanner-signal-analysis", {{5, 5, {"tiles", "line"}}}},
        {"strategy-signals", {{5, 4, {"mega", "superSignal", "upcoming"}}}},
        {"my-chart", {{16, 36, {}}}},
        {"market-confirmation-insights", {{8, 9, {}}}},
        {"macd-shadow-books", {{5, 4, {}}}},
        {"market-forecast", {{6, 14, {"forecast", "tradeRisk", "validation"}}}},
        {"market-forecast-summary", {{5, 4, {}}}},
    };
    return guides;
}

// Entries that come with the widgets they explain; each moves to writtenGuides() with its widget.
const QStringList kGuidesToCome{"open-trades"};

// The catalogue's order of all seventeen ids.
const QStringList kGuideOrder{"market-brief",        "daily-report",          "trends-info",
                              "open-trades",         "market-pulse",          "trend-tracker",
                              "source-agreement",    "price-oi-analysis",     "scanner-intelligence",
                              "scanner-signals",     "scanner-signal-analysis", "strategy-signals",
                              "my-chart",            "market-confirmation-insights", "macd-shadow-books",
                              "market-forecast",     "market-forecast-summary"};

// A shown window with a column for the widgets under test. The window is shown and exposed before
// a test adds anything, since visibility checks and clicks need a window that is really on screen.
// The layout belongs to the window, and widgets added to it become the window's children, so they
// are deleted with it at the end of the test.
struct GuideHost {
    QWidget window;
    QVBoxLayout *column;
    GuideHost()
    {
        column = new QVBoxLayout(&window);
        window.resize(1000, 760);
        window.show();
        QTest::qWaitForWindowExposed(&window);
    }
};

// Waits until the window has a current guide dialog with a GuideSheet inside it, because the sheet
// need not exist yet when the click or call that opens it returns. On a timeout the result is
// null, so callers verify it before use. The dialog is looked up afresh on each try, so no pointer
// is kept from a try that failed.
settings::GuideSheet *openedSheet(QWidget *window)
{
    settings::GuideSheet *sheet = nullptr;
    QTest::qWaitFor([&] {
        QWidget *dialog = settings::currentGuideSheet(window);
        sheet = dialog ? dialog->findChild<settings::GuideSheet *>() : nullptr;
        return sheet != nullptr;
    });
    return sheet;
}

// The texts of the guide from the tabs heading on, up to the next heading.
QStringList tabLines(settings::GuideSheet *sheet)
{
    const QStringList texts = sheet->shownTexts();
    auto *heading = sheet->findChild<QLabel *>(QString::fromLatin1(settings::GuideSheet::kTabsHeadingKey));
    if (!heading)
        return {};
    // The heading's own text serves as the start mark, since it differs by case: "Tabs" when all
    // tabs are listed and "Other tabs" when the current one has its own box. The end mark is the
    // English fields heading, so this helper works only while the language is English.
    const qsizetype start = texts.indexOf(heading->text());
    QStringList out;
    for (qsizetype i = start + 1; i < texts.size() && texts.at(i) != QLatin1String("What the fields mean"); ++i)
        out << texts.at(i).section(QStringLiteral(": "), 0, 0);
    return out;
}

} // namespace

// Qt Test calls init() and cleanup() around each test function and around each row of a
// data-driven one, so no case sees the theme or language left by the one before.
class WidgetGuideTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Fixes the look to light, so that a dark screenshot row does not carry over to the next case.
    void init()
    {
        settings::applyAppThemes();
        ui::theme().setMode(ui::ThemeMode::Light);
    }
    // Also runs after a failed check, which leaves the test function early. Without it a test that
    // stopped in Malay would make later ones fail on their English texts.
    void cleanup() { l10n::CurrentCatalogue::instance().setLocale(QStringLiteral("en")); }

    // The rows cover the steps from a locale to a table: the region is ignored, "-" and "_" both
    // separate, and the script decides between the two Chinese tables. So "zh-Hant-TW" gives
    // "zh_Hant", but "zh_TW" names no script and gives "zh". A language without a table falls back
    // to English, while an id without an entry gives nothing in any language.
    void lookup_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("language");  // the table the entry comes from; empty: none
        QTest::newRow("malay") << "ms" << "strategy-signals" << "ms";
        QTest::newRow("malay with region") << "ms_MY" << "market-brief" << "ms";
        QTest::newRow("simplified") << "zh" << "my-chart" << "zh";
        QTest::newRow("traditional by script") << "zh_Hant" << "daily-report" << "zh_Hant";
        QTest::newRow("traditional with region") << "zh-Hant-TW" << "trends-info" << "zh_Hant";
        QTest::newRow("chinese, Taiwan, no script") << "zh_TW" << "trends-info" << "zh";
        QTest::newRow("other language: english") << "fr" << "strategy-signals" << "en";
        QTest::newRow("misspelt id") << "en" << "strategy-signal" << "";
        QTest::newRow("entry still to come") << "ms" << "open-trades" << "";
    }
    // Compares the locale lookup with the direct lookup in the expected table.
    void lookup()
    {
        QFETCH(QString, locale);
        QFETCH(QString, id);
        QFETCH(QString, language);
        const settings::GuideEntry *entry = settings::findGuideEntry(locale, id);
        if (language.isEmpty()) {
            QVERIFY(!entry);
            return;
        }
        QVERIFY(entry);
        // Compares addresses and not contents: the lookup has to return the very entry of that
        // language's table, so an equal-looking entry from another table would not pass.
        QCOMPARE(entry, settings::guideEntryIn(language, id));
    }

    // Every written entry exists in all four languages with its shape in that language; the
    // others are listed above as still to come.
    void catalogueIsComplete()
    {
        QCOMPARE(settings::guideLanguages(), (QStringList{"en", "ms", "zh", "zh_Hant"}));
        // Walking kGuideOrder gives the written ids in catalogue order, which the sorted map
        // can't. An id that is in the map but misspelt here drops out of the list, and the sum
        // below then misses 17: 16 written and 1 to come make 17, but 15 and 1 make 16.
        QStringList written;
        for (const QString &id : kGuideOrder)
            if (writtenGuides().count(id))
                written << id;
        QCOMPARE(written.size() + kGuidesToCome.size(), 17);
        for (const QString &language : settings::guideLanguages()) {
            QCOMPARE(settings::guideIds(language), written);  // in catalogue order
            for (const auto &[id, guide] : writtenGuides()) {
                // The shape is chosen per language, so trend-tracker is held to 9 steps in English
                // and to 6 in the other three languages.
                const GuideShape &shape = guide.in(language);
                const QString where = language + QLatin1Char(':') + id;
                const settings::GuideEntry *e = settings::guideEntryIn(language, id);
                QVERIFY2(e, qPrintable(where));
                QVERIFY2(!e->summary.isEmpty() && !e->flow.isEmpty() && !e->cryptoNote.isEmpty() && !e->stocksNote.isEmpty(),
                         qPrintable(where));
                // QVERIFY2 is used instead of QCOMPARE because its message can name the entry and
                // the count found, such as "ms:trend-tracker: 9 steps". One loop covers all
                // entries, so a bare comparison would not tell which of them failed.
                QVERIFY2(int(e->steps.size()) == shape.steps, qPrintable(where + QStringLiteral(": %1 steps").arg(e->steps.size())));
                QVERIFY2(int(e->fields.size()) == shape.fields, qPrintable(where + QStringLiteral(": %1 fields").arg(e->fields.size())));
                QStringList tabs;
                for (const settings::GuideTab &t : e->tabs) {
                    tabs << t.key;
                    QVERIFY2(!t.title.isEmpty() && !t.text.isEmpty(), qPrintable(where));
                }
                QVERIFY2(tabs == shape.tabs, qPrintable(where + QStringLiteral(": tabs ") + tabs.join(QLatin1Char(','))));
                for (const settings::GuideStep &s : e->steps)
                    QVERIFY2(!s.title.isEmpty() && !s.body.isEmpty(), qPrintable(where));
                for (const settings::GuideField &f : e->fields)
                    QVERIFY2(!f.name.isEmpty() && !f.meaning.isEmpty() && !f.howToUse.isEmpty(), qPrintable(where));
            }
            // Fails as soon as such an entry appears in the catalogue, which forces its id to move
            // into writtenGuides() with a shape. Otherwise a new entry could arrive without its
            // content being checked.
            for (const QString &id : kGuidesToCome)
                QVERIFY2(!settings::guideEntryIn(language, id), qPrintable(id + QStringLiteral(" is written: list it above")));
        }
        // A few exact texts, since the loop above proves only that texts are there. The pointers
        // and indexes need no check of their own: the loop has already found both entries in
        // English, with 3 tabs and 4 fields for strategy-signals.
        const settings::GuideEntry *strategy = settings::guideEntryIn(QStringLiteral("en"), QStringLiteral("strategy-signals"));
        QCOMPARE(strategy->tabs.at(1).title, QStringLiteral("Super"));
        QCOMPARE(strategy->fields.at(2).name, QStringLiteral("Stretched"));
        const settings::GuideEntry *report = settings::guideEntryIn(QStringLiteral("en"), QStringLiteral("daily-report"));
        QCOMPARE(report->flow, QStringLiteral("Date → Trades → W / L and Win Rate → Total P&L and Profit Factor → Open the trades"));
    }

    // The two buttons differ only in the last letter of the id and have the same title, so the
    // entry lookup alone decides which one shows.
    void buttonOnlyWithAnEntry()
    {
        GuideHost host;
        auto *missing = new settings::WidgetGuideButton(QStringLiteral("strategy-signal"), QStringLiteral("Signals"));
        auto *present = new settings::WidgetGuideButton(QStringLiteral("strategy-signals"), QStringLiteral("Signals"));
        host.column->addWidget(missing);
        host.column->addWidget(present);
        // The window is already visible, and Qt shows a child added to its layout through a queued
        // call. Before events have run, both buttons would count as invisible and the check on the
        // missing one would prove nothing.
        pump(10);
        QVERIFY(!missing->isVisible());
        QVERIFY(present->isVisible());
        QCOMPARE(present->objectName(), QStringLiteral("widget-guide:strategy-signals"));
        QCOMPARE(present->toolTip(), QStringLiteral("How to read"));
        // The language changes under a living button, so its tooltip has to follow without the
        // button being made again.
        QVERIFY(l10n::CurrentCatalogue::instance().setLocale(QStringLiteral("ms")));
        QCOMPARE(present->toolTip(), QStringLiteral("Cara membaca"));
    }

    // Follows the whole path from the button: a click opens the guide, the tab given to the button
    // gets its own box, the other tabs are listed under a changed heading, and the close button
    // ends it.
    void currentTabFirst()
    {
        GuideHost host;
        auto *button = new settings::WidgetGuideButton(QStringLiteral("strategy-signals"),
                                                       QStringLiteral("Strategic Opportunity Insights"), QStringLiteral("mega"));
        host.column->addWidget(button);
        click(button);
        settings::GuideSheet *sheet = openedSheet(&host.window);
        QVERIFY(sheet);
        QCOMPARE(sheet->width(), 560);
        QWidget *dialog = settings::currentGuideSheet(&host.window);
        QCOMPARE(require<QLabel>(dialog, QStringLiteral("widget-guide-title"))->text(),
                 QStringLiteral("How to read Strategic Opportunity Insights"));
        QWidget *box = require<QWidget>(sheet, QString::fromLatin1(settings::GuideSheet::kCurrentTabKey));
        const QList<QLabel *> boxTexts = box->findChildren<QLabel *>();
        QCOMPARE(boxTexts.first()->text(), QStringLiteral("This tab: MEGA"));
        QCOMPARE(require<QLabel>(sheet, QString::fromLatin1(settings::GuideSheet::kTabsHeadingKey))->text(),
                 QStringLiteral("Other tabs"));
        // MEGA is missing because it is in the box above; the remaining tabs keep their catalogue
        // order.
        QCOMPARE(tabLines(sheet), (QStringList{"Super", "Up Coming"}));
        const QStringList texts = sheet->shownTexts();
        // A step is shown as "number. title: body". This title has a colon of its own, "Pick a
        // tab: Up Coming, Super or MEGA". The body comes from the catalogue, so a rewording there
        // does not break this check, while the number, title and joining stay fixed.
        QVERIFY(texts.contains(QStringLiteral("1. Pick a tab: Up Coming, Super or MEGA: ") +
                               settings::guideEntryIn(QStringLiteral("en"), QStringLiteral("strategy-signals"))->steps.front().body));
        QVERIFY(texts.contains(QStringLiteral("How to use it: Use level to prioritize review, never as an automatic order instruction.")));
        QVERIFY(texts.contains(QStringLiteral("Crypto: Check liquidity, spread, funding, and volatility before executing; crypto "
                                              "signals can invalidate quickly outside liquid hours.")));
        QVERIFY(require<QLabel>(sheet, QString::fromLatin1(settings::GuideSheet::kDisclaimerKey))->isVisible());

        click(require<QPushButton>(dialog, QString::fromLatin1(settings::GuideSheet::kCloseKey)));
        // Retries for a while, since the dialog may go away only on a later pass of the event
        // loop.
        QTRY_VERIFY(!settings::currentGuideSheet(&host.window));
    }

    // The heading column also tells whether the box of the current tab is expected: "Other tabs"
    // goes with a box, "Tabs" and an empty heading go without one. An unknown section has to act
    // like no section, and a section given to an entry without tabs has to show neither.
    void sectionsByEntry_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("heading");  // empty: no tabs section
        QTest::addColumn<QStringList>("tabs");
        QTest::newRow("unknown section lists all tabs") << "strategy-signals" << "nope" << "Tabs"
                                                        << QStringList{"MEGA", "Super", "Up Coming"};
        QTest::newRow("no section") << "strategy-signals" << "" << "Tabs" << QStringList{"MEGA", "Super", "Up Coming"};
        QTest::newRow("middle tab") << "strategy-signals" << "superSignal" << "Other tabs" << QStringList{"MEGA", "Up Coming"};
        QTest::newRow("entry without tabs") << "daily-report" << "mega" << "" << QStringList{};
    }
    // Opens the sheet directly, without a button, so that the section can be any text.
    void sectionsByEntry()
    {
        QFETCH(QString, id);
        QFETCH(QString, section);
        QFETCH(QString, heading);
        QFETCH(QStringList, tabs);
        GuideHost host;
        const settings::GuideEntry *entry = settings::findGuideEntry(QStringLiteral("en"), id);
        QVERIFY(entry);
        // An empty cell in the table stands for no section at all, so it is passed as nullopt and
        // not as an empty key.
        settings::openGuideSheet(&host.window, *entry, section.isEmpty() ? std::nullopt : std::optional<QString>(section),
                                 QStringLiteral("Widget"));
        settings::GuideSheet *sheet = openedSheet(&host.window);
        QVERIFY(sheet);
        const bool boxShown = findOrNull<QWidget>(sheet, QString::fromLatin1(settings::GuideSheet::kCurrentTabKey)) != nullptr;
        QCOMPARE(boxShown, heading == QLatin1String("Other tabs"));
        auto *tabsHeading = findOrNull<QLabel>(sheet, QString::fromLatin1(settings::GuideSheet::kTabsHeadingKey));
        // A missing heading gives a null QString, which Qt treats as equal to the empty string in
        // the table, so one comparison covers both cases.
        QCOMPARE(tabsHeading ? tabsHeading->text() : QString(), heading);
        QCOMPARE(tabLines(sheet), tabs);
        QVERIFY(findOrNull<QLabel>(sheet, QString::fromLatin1(settings::GuideSheet::kDisclaimerKey)));

        // A tap outside the guide closes it.
        QWidget *dialog = settings::currentGuideSheet(&host.window);
        // The point is in the dialog's coordinates, close to its top left corner. It must stay
        // clear of the sheet, or the click would land on the guide and not beside it.
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(3, 3));
        QTRY_VERIFY(!settings::currentGuideSheet(&host.window));
    }

    // Runs a card with one step and then a card with three. Both add to the same counter, so the
    // expected values run on: 1 after the single card, 2 after Skip and 3 after the final "Got
    // it".
    void tourCard()
    {
        GuideHost host;
        int closed = 0;
        // With a single step the first is also the last, so the card starts in its closing state:
        // no Skip, and "Got it" in place of "Next".
        auto *single = new settings::ChartTourCard({{QStringLiteral("candlestick_chart"), QStringLiteral("Candles"),
                                                     QStringLiteral("One candle per interval.")}},
                                                   [&closed] { ++closed; });
        host.column->addWidget(single);
        pump(10);
        auto *next = require<QPushButton>(single, QString::fromLatin1(settings::ChartTourCard::kNextKey));
        QVERIFY(!require<QPushButton>(single, QString::fromLatin1(settings::ChartTourCard::kSkipKey))->isVisible());
        QCOMPARE(next->text(), QStringLiteral("Got it"));
        QCOMPARE(require<QLabel>(single, QString::fromLatin1(settings::ChartTourCard::kPositionKey))->text(), QStringLiteral("1 of 1"));
        click(next);
        QCOMPARE(closed, 1);
        // Deleting the card takes it out of the layout and destroys its buttons, so next points to
        // nothing until it is fetched again from the second card.
        delete single;

        std::vector<settings::ChartTourStep> steps{
            {QStringLiteral("candlestick_chart"), QStringLiteral("Candles"), QStringLiteral("One candle per interval.")},
            {QStringLiteral("show_chart"), QStringLiteral("Indicators"), QStringLiteral("Add panels below the price.")},
            {QStringLiteral("edit"), QStringLiteral("Drawings"), QStringLiteral("Draw your levels.")}};
        auto *card = new settings::ChartTourCard(steps, [&closed] { ++closed; });
        host.column->addWidget(card);
        // The stretch takes the spare height of the window, so the card is not pulled tall in the
        // screenshot.
        host.column->addStretch(1);
        pump(10);
        QCOMPARE(card->objectName(), QStringLiteral("chart-tour"));
        auto *skip = require<QPushButton>(card, QString::fromLatin1(settings::ChartTourCard::kSkipKey));
        next = require<QPushButton>(card, QString::fromLatin1(settings::ChartTourCard::kNextKey));
        auto *position = require<QLabel>(card, QString::fromLatin1(settings::ChartTourCard::kPositionKey));
        // The index counts from 0 and the label from 1: after one click the index is 1 and the
        // text "2 of 3".
        click(next);
        QCOMPARE(card->stepIndex(), 1);
        QCOMPARE(position->text(), QStringLiteral("2 of 3"));
        QVERIFY(skip->isVisible());
        QCOMPARE(skip->text(), QStringLiteral("Skip"));
        QCOMPARE(next->text(), QStringLiteral("Next"));
        QVERIFY(card->findChildren<QLabel *>().size() >= 3);
        QVERIFY(l10n::CurrentCatalogue::instance().setLocale(QStringLiteral("zh_Hant")));
        QCOMPARE(position->text(), QStringLiteral("第 2 步，共 3 步"));
        QCOMPARE(next->text(), QStringLiteral("下一頁"));
        // Back to English before the screenshot, as the checks after it expect English button
        // texts too.
        QVERIFY(l10n::CurrentCatalogue::instance().setLocale(QStringLiteral("en")));
        pump(10);
        saveScreenshot(card, QStringLiteral("chart_tour_card"));
        // Skip calls the callback but neither removes the card nor moves its step: the next click
        // still goes from index 1 to 2. Taking the card away is thus left to whoever supplied the
        // callback.
        click(skip);
        QCOMPARE(closed, 2);
        click(next);
        QCOMPARE(card->stepIndex(), 2);
        QVERIFY(!skip->isVisible());
        QCOMPARE(next->text(), QStringLiteral("Got it"));
        click(next);
        QCOMPARE(closed, 3);
    }

    // The mode travels as an int, so the enum need not be registered as a Qt metatype;
    // screenshot() casts it back.
    void screenshot_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("light") << int(ui::ThemeMode::Light);
        QTest::newRow("dark") << int(ui::ThemeMode::Dark);
    }
    void screenshot()
    {
        QFETCH(int, mode);
        // Overrides the light mode set by init(), and does so before the window is made, so that
        // everything in the picture is built in the row's theme.
        ui::theme().setMode(ui::ThemeMode(mode));
        GuideHost host;
        const settings::GuideEntry *entry = settings::findGuideEntry(QStringLiteral("en"), QStringLiteral("strategy-signals"));
        settings::openGuideSheet(&host.window, *entry, QStringLiteral("mega"), QStringLiteral("Strategic Opportunity Insights"));
        QVERIFY(openedSheet(&host.window));
        pump(50);
        // The row's name ends the file name, so the light and dark pictures do not overwrite each
        // other.
        saveScreenshot(&host.window, QStringLiteral("widget_guide_strategy_signals_") + QString::fromLatin1(QTest::currentDataTag()));
    }
};

// Q_OBJECT stands in a source file here, so the moc output has to be included below, after the
// class it describes.
QV_TEST_CLASS(WidgetGuideTest)
#include "widget_guide_test.moc"
