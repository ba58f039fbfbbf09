/*
 * Checks the frame around a hosted widget: its card or page, its header, its load pages and the
 * rules for when the widget is started, handed new host values and refreshed. Two probe widgets
 * stand in for real ones, one passing hooks to a HostedFrame and one overriding the functions of
 * HostedFrameWidget. Both append what they are asked to an event list, so the tests can check the
 * order of calls, such as clearing caches before a refresh. Language and theme are shared by the
 * whole process, so both are set again around each test. The later tests cover the header, filter
 * and view-switch builders.
 */
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "l10n/catalogue.h"
#include "settings/widgets/legend_toggle.h"
#include "settings/widgets/widget_status_header.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/compact_controls.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/loading_state.h"
#include "ui/widgets/painted_text.h"
#include "ui/widgets/quick_pick.h"
#include "ui/widgets/segmented_choice.h"
#include "ui/widgets/tappable_row.h"
#include "widget_kit/hosted_frame.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <vector>

using widget_kit::HostedWidgetParams;
using widget_kit::HostHandOver;
using widget_kit::LoadPage;

// Lets a LoadPage travel in a QVariant, which the test data columns need. The macro has to stand
// outside all namespaces.
Q_DECLARE_METATYPE(widget_kit::LoadPage)

namespace {

// The prefix of the object names by which the tests find parts, such as "frame-probe-card" and
// "frame-probe-refresh".
constexpr char kFrameProbeKey[] = "frame-probe";

// A hosted widget made of the frame's parts, recording what the frame asks of it.
class FrameProbe : public QWidget, public widget_kit::HostedWidget {
public:
    // The hooks are complete before the frame receives them, and the stack exists before the
    // closing refresh, which writes texts into it.
    FrameProbe(const HostedWidgetParams &params, bool withHeader, widget_kit::HostedForm form = {})
    {
        widget_kit::HostedFrameHooks hooks;
        // A first hand-over is logged as "start" and a later one as "hand", so one list shows both
        // the kind of call and its place among the others.
        hooks.handHost = [this](const HostHandOver &h) {
            handOvers.push_back(h);
            events << (h.first ? QStringLiteral("start") : QStringLiteral("hand"));
        };
        // Emptying rowsKey makes the next refresh read the text again in the language then in use.
        hooks.clearCaches = [this] {
            rowsKey.clear();
            events << QStringLiteral("clear");
        };
        hooks.refresh = [this] { refresh(); };
        // The catalogue is looked up on each call, so the frame gets texts in the new language
        // simply by asking again.
        hooks.headerTexts = [this] {
            const l10n::AppLocalizations &l = l10n::catalogueOf(this);
            return widget_kit::HostedHeaderTexts{l.sectionTrendTracker(), l.ttSubtitle(), l.ttOpenFullScreen(), l.ttRefresh()};
        };
        // The value that the host's full-screen callback is expected to receive when the button is
        // clicked.
        hooks.viewState = [] { return QVariant(QStringLiteral("the open tab")); };
        m_frame = new widget_kit::HostedFrame(this, params, std::move(hooks));

        auto *body = new QWidget;
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        status = widget_kit::addStatusHeader(column, QStringLiteral("frame-probe-status"), QMargins(), false);
        stack = new widget_kit::LoadStack({QStringLiteral("frame-probe-loading"), QStringLiteral("frame-probe-no-data"),
                                           QStringLiteral("frame-probe-error"), QString(), QStringLiteral("frame-probe-retry")});
        content = new QLabel(QStringLiteral("rows"));
        stack->addPage(content);
        column->addWidget(stack, 1);
        // Without a header the frame is given a null pointer, which is a supported form: the body
        // then stands alone.
        header = withHeader ? new widget_kit::HostedHeader(widget_kit::HostedHeaderKeys::of(QString::fromLatin1(kFrameProbeKey)))
                            : nullptr;
        if (header)
            header->setOnRefresh([this] { ++refreshClicks; });
        // The parts must be placed before the refresh, because refresh looks the catalogue up
        // through this widget.
        m_frame->place(this, header, body, form);
        refresh();
    }

    QWidget *widget() override { return this; }
    void setHostParams(const HostedWidgetParams &params) override { m_frame->setHostParams(params); }

    // Acts like a widget with a cache: the text is read only while rowsKey is empty. A frame that
    // refreshed without clearing first would leave the old language in it.
    void refresh()
    {
        events << QStringLiteral("refresh");
        if (rowsKey.isEmpty())
            rowsKey = l10n::catalogueOf(this).filterAndSort();
        stack->setTexts(l10n::catalogueOf(this).ttRetry(), QString());
    }

    widget_kit::HostedFrame *frame() const { return m_frame; }

    // Keeps the full hand-overs for their flags; the event list beside it keeps just the order of
    // calls.
    std::vector<HostHandOver> handOvers;
    QStringList events;
    QString rowsKey;
    int refreshClicks = 0;
    widget_kit::HostedHeader *header = nullptr;
    settings::WidgetStatusHeader *status = nullptr;
    widget_kit::LoadStack *stack = nullptr;
    QLabel *content = nullptr;

private:
    widget_kit::HostedFrame *m_frame = nullptr;
};

// A hosted widget on HostedFrameWidget: its hooks are its own functions, and what they were asked
// is recorded.
class WidgetProbe : public widget_kit::HostedFrameWidget {
public:
    // Virtual calls made while the base class is being constructed do not reach these overrides,
    // so the single refresh that a test sees after construction comes from the calls in this body.
    explicit WidgetProbe(const HostedWidgetParams &params) : HostedFrameWidget(kFrameProbeKey, params, nullptr)
    {
        header = new widget_kit::HostedHeader(widget_kit::HostedHeaderKeys::of(QString::fromLatin1(kFrameProbeKey)));
        // The last argument is left out here, so the toggle starts in its default state;
        // legendAndRefresh passes both states.
        legend = widget_kit::addLegendAndRefresh(header, QStringLiteral("frame-probe-legend"), [this] { ++legendToggles; },
                                                 [this] { ++refreshClicks; });
        m_frame->place(this, header, new QLabel(QStringLiteral("rows")));
        // Ties the widget to its state: a change signal from it leads to a refresh without a
        // hand-over.
        showState(&state);
    }

    void handHost(const HostHandOver &handOver) override
    {
        handOvers.push_back(handOver);
        events << (handOver.first ? QStringLiteral("start") : QStringLiteral("hand"));
    }
    void refresh() override { events << QStringLiteral("refresh"); }
    void clearCaches() override { events << QStringLiteral("clear"); }
    // The second text is the subtitle, which this probe leaves empty.
    widget_kit::HostedHeaderTexts headerTexts() const override
    {
        const l10n::AppLocalizations &l = l10n::catalogueOf(this);
        return {l.sectionTrendTracker(), {}, l.ttOpenFullScreen(), l.ttRefresh()};
    }
    QVariant viewState() const override { return QStringLiteral("the open tab"); }

    ui::Notifier state;
    std::vector<HostHandOver> handOvers;
    QStringList events;
    int legendToggles = 0;
    int refreshClicks = 0;
    widget_kit::HostedHeader *header = nullptr;
    settings::LegendToggleButton *legend = nullptr;
};

QString probeKey(const char *suffix) { return QString::fromLatin1(kFrameProbeKey) + QLatin1String(suffix); }

// Finds the colour an icon is drawn in by taking its first fully opaque pixel. Smoothed edges are
// partly transparent and are skipped. The result is converted to RGB because QColor's comparison
// also looks at the colour model. With no opaque pixel the colour is invalid.
QColor iconColour(const QToolButton *button)
{
    const QImage image = button->icon().pixmap(ui::kSmallIconSize).toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) == 255)
                return QColor(image.pixel(x, y)).toRgb();
    return {};
}

} // namespace

class HostedFrameTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before each test function and each data row, so a row starts in the same theme and
    // language whatever ran before it.
    void init()
    {
        testsupport::useBasicTheme();
        l10n::CurrentCatalogue::instance().setLocale(u"en");
    }
    // Runs even after a failed check, so a dark theme or Malay texts do not stay behind for
    // whatever runs next in the process.
    void cleanup()
    {
        testsupport::useBasicTheme();
        l10n::CurrentCatalogue::instance().setLocale(u"en");
    }

    // The card and the full-screen page, with or without a header, for the room the host offers.
    void hostForms_data()
    {
        QTest::addColumn<bool>("fullScreen");
        QTest::addColumn<bool>("withHeader");
        QTest::addColumn<bool>("offersFullScreen");
        QTest::addColumn<bool>("cardOnPage");
        // For the page rows this is 0, and the test does not compare the card's height with it.
        QTest::addColumn<int>("cardHeight");
        QTest::addColumn<bool>("headerShown");
        QTest::addColumn<bool>("cardShown");
        QTest::newRow("card with header and full screen") << false << true << true << false << 300 << true << true;
        QTest::newRow("card without the full-screen offer") << false << true << false << false << 420 << true << true;
        QTest::newRow("card without header") << false << false << false << false << 260 << false << true;
        // The header is passed in but not shown: on a page the body stands alone unless the form
        // asks to keep the card.
        QTest::newRow("page: the body alone") << true << true << true << false << 0 << false << false;
        QTest::newRow("page keeping its card") << true << true << false << true << 0 << false << true;
        QTest::newRow("page without header") << true << false << false << false << 0 << false << false;
    }
    void hostForms()
    {
        QFETCH(bool, fullScreen);
        QFETCH(bool, withHeader);
        QFETCH(bool, offersFullScreen);
        QFETCH(bool, cardOnPage);
        QFETCH(int, cardHeight);
        QVariant opened;
        HostedWidgetParams params;
        params.fullScreen = fullScreen;
        params.availableHeight = cardHeight;
        // An empty callback means that the host makes no offer, so it is set only for the rows
        // that have one.
        if (offersFullScreen)
            params.onOpenFullScreen = [&opened](const QVariant &state) { opened = state; };
        widget_kit::HostedForm form;
        form.cardKey = probeKey("-card");
        form.cardOnPage = cardOnPage;
        FrameProbe probe(params, withHeader, form);
        probe.resize(600, 700);
        probe.show();
        // Sizes are dependable only once the window is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&probe));
        probe.frame()->fitCard(params.availableHeight);
        // Lets pending layout work finish before heights are read.
        testsupport::pump();

        // Reads the expected value from the row by column name, which is why headerShown and
        // cardShown are not fetched above.
        QTEST(testsupport::isShown(&probe, probeKey("-header")), "headerShown");
        QTEST(testsupport::isShown(&probe, probeKey("-card")), "cardShown");
        if (!fullScreen) {
            // The card is as high as the room offered, with the room under it left empty.
            QCOMPARE(probe.frame()->card()->height(), cardHeight);
        } else if (!cardOnPage) {
            // The body fills the page.
            QCOMPARE(probe.frame()->card()->height(), probe.height());
        }
        // The header's buttons exist for use only in this case, so the checks on them are limited
        // to it.
        if (withHeader && !fullScreen) {
            QCOMPARE(testsupport::isShown(&probe, probeKey("-open-full-screen")), offersFullScreen);
            QVERIFY(testsupport::isShown(&probe, probeKey("-refresh")));
            QVERIFY(!testsupport::isShown(&probe, probeKey("-header-ring")));
            if (offersFullScreen) {
                testsupport::click(testsupport::require<QToolButton>(&probe, probeKey("-open-full-screen")));
                // The callback receives what the viewState hook returned, so the click passed
                // through the frame and not just the button.
                QCOMPARE(opened, QVariant(QStringLiteral("the open tab")));
            }
            // A load gives the ring Refresh's place.
            probe.header->setLoading(true);
            QVERIFY(testsupport::isShown(&probe, probeKey("-header-ring")));
            QVERIFY(!testsupport::isShown(&probe, probeKey("-refresh")));
            // Refresh must be back before it can be clicked, so this also shows that the end of a
            // load restores it.
            probe.header->setLoading(false);
            testsupport::click(testsupport::require<QToolButton>(&probe, probeKey("-refresh")));
            QCOMPARE(probe.refreshClicks, 1);
        }
    }

    // A host that takes its offer back hides Open full screen; one that makes it shows it.
    void fullScreenOfferFollowsTheHost()
    {
        FrameProbe probe(HostedWidgetParams{}, true);
        probe.show();
        QVERIFY(!testsupport::isShown(&probe, probeKey("-open-full-screen")));
        HostedWidgetParams params;
        // An action that does nothing is enough, because the button depends on whether a callback
        // is set.
        params.onOpenFullScreen = [](const QVariant &) {};
        probe.setHostParams(params);
        QVERIFY(testsupport::isShown(&probe, probeKey("-open-full-screen")));
        // Default parameters carry no callback, which takes the offer back.
        probe.setHostParams(HostedWidgetParams{});
        QVERIFY(!testsupport::isShown(&probe, probeKey("-open-full-screen")));
    }

    // The state starts at the first show, once: not on construction, not while hidden, not again
    // when shown anew; the host's values reach it only once it is started.
    void firstShowStartsOnce()
    {
        QWidget parent;
        HostedWidgetParams params;
        params.refreshTick = 1;
        // Owned by its parent, which deletes it at the end of the test.
        auto *probe = new FrameProbe(params, true);
        probe->setParent(&parent);
        QVERIFY(probe->handOvers.empty());
        QVERIFY(!probe->frame()->started());
        params.refreshTick = 2;
        // Before the start, new values are stored in the frame but not handed on, so the first
        // hand-over can work from the latest ones.
        probe->setHostParams(params);
        QVERIFY(probe->handOvers.empty());
        QCOMPARE(probe->frame()->params().refreshTick, 2);

        // Showing the parent is the child's first real show, and that starts the state.
        parent.show();
        QCOMPARE(probe->handOvers.size(), size_t(1));
        QVERIFY(probe->handOvers[0].first);
        QVERIFY(probe->frame()->started());
        // Hides and shows the widget itself and then its parent, the two ways in which it can get
        // a second show event.
        probe->hide();
        probe->show();
        parent.hide();
        parent.show();
        QCOMPARE(probe->handOvers.size(), size_t(1));

        // Equal values are handed on too, with both flags false.
        probe->setHostParams(params);
        params.refreshTick = 3;
        params.showLegend = false;
        probe->setHostParams(params);
        // One start and two later hand-overs.
        QCOMPARE(probe->handOvers.size(), size_t(3));
        QVERIFY(!probe->handOvers[1].first && !probe->handOvers[1].newTick && !probe->handOvers[1].legendChanged);
        // The flags compare with the values handed over before: the tick went from 2 to 3 and the
        // legend flag was turned off.
        QVERIFY(!probe->handOvers[2].first && probe->handOvers[2].newTick && probe->handOvers[2].legendChanged);
    }

    // A widget that is never shown never starts.
    void hiddenWidgetNeverStarts()
    {
        QWidget parent;
        auto *probe = new FrameProbe(HostedWidgetParams{}, false);
        probe->setParent(&parent);
        probe->show();  // its parent is hidden: it is not shown yet
        // Gives queued work a chance to run, so that a delayed start would be noticed.
        testsupport::pump();
        QVERIFY(probe->handOvers.empty());
        QVERIFY(!probe->frame()->started());
    }

    // A new language or theme clears the widget's caches before it refreshes; the header's texts
    // and the stack's "no data" follow the language, the header's icons the theme.
    void languageAndTheme_data()
    {
        QTest::addColumn<bool>("language");
        QTest::newRow("language") << true;
        QTest::newRow("theme") << false;
    }
    void languageAndTheme()
    {
        QFETCH(bool, language);
        FrameProbe probe(HostedWidgetParams{}, true);
        probe.show();
        probe.stack->showPage(LoadPage::NoData);
        // Taken before the change, for comparison with the icon after it.
        const QColor lightIcon = iconColour(probe.header->refreshButton());
        QCOMPARE(probe.header->title()->text(), QStringLiteral("Trend Tracker"));
        QCOMPARE(probe.stack->noDataPage()->text(), QStringLiteral("No data available"));
        // Drops the events from construction and the first show, so the list below holds those of
        // the change alone.
        probe.events.clear();
        if (language)
            l10n::CurrentCatalogue::instance().setLocale(u"ms");
        else
            ui::theme().setMode(ui::ThemeMode::Dark);
        // Exactly one of each, in this order. The other way round, refresh would find rowsKey
        // filled and keep the old text.
        QCOMPARE(probe.events, (QStringList{QStringLiteral("clear"), QStringLiteral("refresh")}));
        // Looked up after the change, so the texts below are compared with the language now in
        // use; in the theme run that is still English.
        const l10n::AppLocalizations &l = l10n::catalogueOf(&probe);
        // Holds only if the cache was emptied before the refresh.
        QCOMPARE(probe.rowsKey, l.filterAndSort());
        QCOMPARE(probe.header->title()->text(), l.sectionTrendTracker());
        QCOMPARE(probe.header->subtitle()->text(), l.ttSubtitle());
        QCOMPARE(probe.header->refreshButton()->toolTip(), l.ttRefresh());
        QCOMPARE(probe.header->openFullScreenButton()->accessibleName(), l.ttOpenFullScreen());
        QCOMPARE(probe.stack->noDataPage()->text(), l.noDataAvailable());
        QCOMPARE(probe.stack->retryButton()->text(), l.ttRetry());
        if (language) {
            // A fixed text, because the comparisons above would also hold if the language had
            // never changed.
            QCOMPARE(probe.header->title()->text(), QStringLiteral("Penjejak Aliran"));
            QCOMPARE(iconColour(probe.header->refreshButton()), lightIcon);
        } else {
            // Converted to RGB to match what iconColour returns, since equal colours in different
            // models compare as unequal.
            QCOMPARE(iconColour(probe.header->refreshButton()), ui::theme().colors().onSurfaceVariant.toRgb());
            QVERIFY(iconColour(probe.header->refreshButton()) != lightIcon);
        }
    }

    // The page a body shows for what it holds.
    void loadPages_data()
    {
        QTest::addColumn<bool>("loading");
        QTest::addColumn<bool>("held");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<LoadPage>("page");
        // The rows fix an order of precedence: held content comes first, then a running load, then
        // a failure, and "no data" is what remains.
        QTest::newRow("first load") << true << false << false << LoadPage::Loading;
        // A retry shows the ring again and not the old error.
        QTest::newRow("load after a failure") << true << false << true << LoadPage::Loading;
        QTest::newRow("failed, nothing held") << false << false << true << LoadPage::Error;
        QTest::newRow("nothing held") << false << false << false << LoadPage::NoData;
        QTest::newRow("held while reloading") << true << true << false << LoadPage::Content;
        // A failed reload does not take away the rows that are already there.
        QTest::newRow("held after a failed reload") << false << true << true << LoadPage::Content;
    }
    void loadPages()
    {
        QFETCH(bool, loading);
        QFETCH(bool, held);
        QFETCH(bool, failed);
        QFETCH(LoadPage, page);
        // The choice is a plain function of three flags. The rest of the test checks that the
        // stack shows the chosen page.
        QCOMPARE(widget_kit::loadPageFor(loading, held, failed), page);

        int retries = 0;
        FrameProbe probe(HostedWidgetParams{}, false);
        probe.stack->setOnRetry([&retries] { ++retries; });
        probe.stack->setTexts(QStringLiteral("Retry"), failed ? QStringLiteral("The server is away") : QString());
        // Set before the first show and checked after it, so starting the widget must not put the
        // standard text back.
        probe.stack->setNoDataText(QStringLiteral("Nothing in this window"));
        probe.show();
        probe.stack->showPage(widget_kit::loadPageFor(loading, held, failed));
        // Maps each page to the widget that should then be the current one.
        const QHash<LoadPage, QWidget *> pages{{LoadPage::Loading, probe.stack->loadingPage()},
                                               {LoadPage::NoData, probe.stack->noDataPage()},
                                               {LoadPage::Error, probe.stack->errorPage()},
                                               {LoadPage::Content, probe.content}};
        QCOMPARE(probe.stack->currentWidget(), pages.value(page));
        QCOMPARE(probe.stack->noDataPage()->text(), QStringLiteral("Nothing in this window"));
        if (page == LoadPage::Loading)
            QVERIFY(probe.stack->loadingPage()->findChild<ui::BusyRing *>()->isTurning());
        if (page == LoadPage::Error) {
            // A widget counts as visible only when its parents are shown too, so this needs the
            // page to be the current one.
            QVERIFY(probe.stack->errorText()->isVisible());
            testsupport::click(testsupport::require<QPushButton>(&probe, QStringLiteral("frame-probe-retry")));
            QCOMPARE(retries, 1);
        }
    }
    // A widget on HostedFrameWidget: keyed, shown once from construction, started at its first show
    // and handed each later change of the host's values, with a refresh after every change
    // (also before the start); its state's changes refresh it.
    void frameWidgetFollowsTheHost_data()
    {
        QTest::addColumn<bool>("newTick");
        QTest::addColumn<bool>("legendChanged");
        QTest::newRow("same values") << false << false;
        QTest::newRow("new tick") << true << false;
        QTest::newRow("legend flag") << false << true;
        QTest::newRow("both") << true << true;
    }
    void frameWidgetFollowsTheHost()
    {
        QFETCH(bool, newTick);
        QFETCH(bool, legendChanged);
        HostedWidgetParams params;
        params.refreshTick = 1;
        WidgetProbe probe(params);
        QCOMPARE(probe.objectName(), QString::fromLatin1(kFrameProbeKey));
        QCOMPARE(probe.widget(), &probe);
        // The widget has refreshed itself once, before any show, so it has something to display at
        // its first one.
        QCOMPARE(probe.events, QStringList{QStringLiteral("refresh")});
        probe.setHostParams(params);
        // Values that arrive before the start cause a refresh but no hand-over.
        QCOMPARE(probe.events, (QStringList{QStringLiteral("refresh"), QStringLiteral("refresh")}));
        QVERIFY(probe.handOvers.empty());

        probe.show();
        QCOMPARE(probe.handOvers.size(), size_t(1));
        QVERIFY(probe.handOvers[0].first);
        probe.events.clear();
        // Starts from the values already handed over and changes just what the row names, so the
        // flags below can have no other cause.
        params.refreshTick += newTick ? 1 : 0;
        params.showLegend = legendChanged ? !params.showLegend : params.showLegend;
        probe.setHostParams(params);
        // The hand-over comes first, so the refresh works with the new values. Both happen even
        // when nothing changed.
        QCOMPARE(probe.events, (QStringList{QStringLiteral("hand"), QStringLiteral("refresh")}));
        QCOMPARE(probe.handOvers.size(), size_t(2));
        QVERIFY(!probe.handOvers[1].first);
        QCOMPARE(probe.handOvers[1].newTick, newTick);
        QCOMPARE(probe.handOvers[1].legendChanged, legendChanged);

        probe.events.clear();
        // A change of the state goes straight to a refresh; the host's values are not handed over
        // again.
        Q_EMIT probe.state.changed();
        QCOMPARE(probe.events, QStringList{QStringLiteral("refresh")});
    }

    // The widget's own texts and view state reach the header and the host; a language change
    // clears its caches, then refreshes it.
    void frameWidgetTextsAndLanguage()
    {
        // Declared before the probe, so the reference held by the callback stays valid for as long
        // as the probe lives.
        QVariant opened;
        HostedWidgetParams params;
        params.onOpenFullScreen = [&opened](const QVariant &state) { opened = state; };
        WidgetProbe probe(params);
        probe.show();
        QCOMPARE(probe.header->title()->text(), QStringLiteral("Trend Tracker"));
        testsupport::click(testsupport::require(&probe, probeKey("-open-full-screen")));
        QCOMPARE(opened, QVariant(QStringLiteral("the open tab")));
        probe.events.clear();
        l10n::CurrentCatalogue::instance().setLocale(u"ms");
        QCOMPARE(probe.events, (QStringList{QStringLiteral("clear"), QStringLiteral("refresh")}));
        // The title came from headerTexts again after the language change, so the header does not
        // keep its first texts.
        QCOMPARE(probe.header->title()->text(), QStringLiteral("Penjejak Aliran"));
    }

    // The header's legend toggle starts as asked and runs its action; Refresh runs its own and
    // gives its place to the ring while loading.
    void legendAndRefresh_data()
    {
        QTest::addColumn<bool>("legendsShown");
        QTest::newRow("legends shown") << true;
        QTest::newRow("legends hidden") << false;
    }
    void legendAndRefresh()
    {
        QFETCH(bool, legendsShown);
        // The header is used on its own here, without a frame. Its key prefix also names Refresh
        // and the ring, while the legend button gets the key passed below.
        widget_kit::HostedHeader header(widget_kit::HostedHeaderKeys::of(QStringLiteral("legend-probe")));
        int toggles = 0;
        int refreshes = 0;
        auto *toggle = widget_kit::addLegendAndRefresh(&header, QStringLiteral("legend-probe-legend"), [&toggles] { ++toggles; },
                                                       [&refreshes] { ++refreshes; }, legendsShown);
        header.show();
        QCOMPARE(toggle->legendsShown(), legendsShown);
        testsupport::click(testsupport::require(&header, QStringLiteral("legend-probe-legend")));
        // One click runs the legend action once; the next click runs the refresh action, so the
        // two cannot be swapped unnoticed.
        QCOMPARE(toggles, 1);
        testsupport::click(testsupport::require(&header, QStringLiteral("legend-probe-refresh")));
        QCOMPARE(refreshes, 1);
        // Visibility is checked right after the call, so the swap between button and ring must not
        // wait for the event loop.
        header.setLoading(true);
        QVERIFY(!testsupport::isShown(&header, QStringLiteral("legend-probe-refresh")));
        QVERIFY(testsupport::isShown(&header, QStringLiteral("legend-probe-header-ring")));
    }

    // The coin filters: keyed, in their order, the window's segments labelled and as wide as they
    // are; a picked window and a picked timeframe reach their actions.
    void coinFilters()
    {
        QWidget bar;
        auto *flow = new ui::FlowLayout(&bar);
        QList<int> windows;
        QStringList timeframes;
        widget_kit::CoinFilterSpec spec;
        spec.symbolKey = QStringLiteral("probe-symbol");
        spec.windowKey = QStringLiteral("probe-window");
        spec.timeframeMin = 72;
        spec.timeframeMax = 86;
        spec.windowHours = {6, 24, 168};
        // Turns hours into the text of a segment: 168 becomes "168 h", checked below on the third
        // segment.
        spec.windowLabel = [](int hours) { return QStringLiteral("%1 h").arg(hours); };
        spec.timeframePicked = [&timeframes](const QString &timeframe) { timeframes << timeframe; };
        spec.windowPicked = [&windows](int hours) { windows << hours; };
        const widget_kit::CoinFilters filters = widget_kit::addCoinFilters(flow, spec);
        bar.resize(800, 200);
        bar.show();
        // Finding the parts by key and comparing them with the returned pointers shows that the
        // keys went to the right ones.
        QCOMPARE(testsupport::require<ui::QuickPickDropdown>(&bar, QStringLiteral("probe-symbol")), filters.symbol);
        QCOMPARE(testsupport::require<ui::SegmentedChoice>(&bar, QStringLiteral("probe-window")), filters.window);
        QCOMPARE(flow->count(), 4);
        // The holder is the third of the four items, and it is there although no chart button has
        // been made yet.
        QCOMPARE(flow->itemAt(2)->widget(), filters.chartButtonHolder);
        QCOMPARE(filters.window->segments().size(), 3);
        QCOMPARE(filters.window->segments().at(2)->label(), QStringLiteral("168 h"));
        // The least width of the choice has to equal the sum of its segments' preferred widths,
        // with nothing added between them.
        int segmentsWidth = 0;
        for (const ui::SegmentButton *b : filters.window->segments())
            segmentsWidth += b->sizeHint().width();
        QCOMPARE(filters.window->minimumWidth(), segmentsWidth);

        // The second segment stands for 24, so the action receives the hours and not the position
        // or the label.
        testsupport::click(filters.window->segments().at(1));
        QCOMPARE(windows, QList<int>{24});

        // The last value of each item becomes the object name of its row in the menu, which the
        // click below relies on.
        filters.timeframe->setItems({{QStringLiteral("1h"), QStringLiteral("1h"), true, QStringLiteral("probe-tf-1h")},
                                     {QStringLiteral("4h"), QStringLiteral("4h"), true, QStringLiteral("probe-tf-4h")}});
        testsupport::click(filters.timeframe);
        QWidget *menu = nullptr;
        // The menu may open a little after the click, so the test waits for it. The extra
        // parentheses mark the assignment as intended.
        QTRY_VERIFY((menu = ui::currentAnchoredMenu()) != nullptr);
        // The row is looked up in the menu and not in the bar, since the menu is a separate
        // widget.
        testsupport::click(testsupport::require<ui::TappableRow>(menu, QStringLiteral("probe-tf-4h")));
        // Waits because the pick may be reported only after the menu has closed.
        QTRY_COMPARE(timeframes, QStringList{QStringLiteral("4h")});
    }
    // The quick picks run their actions with a valid choice only (a window must read as hours).
    void coinQuickPicks_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("choice");
        QTest::addColumn<QString>("picked");
        QTest::newRow("coin") << QStringLiteral("symbol") << QVariant(QStringLiteral("ETHUSDT")) << QStringLiteral("ETHUSDT");
        // An invalid QVariant means that nothing was chosen. The empty "picked" column then stands
        // for an action that was not run at all.
        QTest::newRow("no coin") << QStringLiteral("symbol") << QVariant() << QString();
        QTest::newRow("timeframe") << QStringLiteral("timeframe") << QVariant(QStringLiteral("4h")) << QStringLiteral("4h");
        QTest::newRow("no timeframe") << QStringLiteral("timeframe") << QVariant() << QString();
        QTest::newRow("window") << QStringLiteral("window") << QVariant(QStringLiteral("24")) << QStringLiteral("24");
        // The text does not convert to a number, so the action is skipped instead of being called
        // with 0.
        QTest::newRow("window not in hours") << QStringLiteral("window") << QVariant(QStringLiteral("a day")) << QString();
    }
    void coinQuickPicks()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, choice);
        QFETCH(QString, picked);
        QStringList seen;
        const auto text = [&seen](const QString &value) { seen << value; };
        // All three specs are built for each row, and the field name selects the one to test. They
        // share one list, so a choice that reached the wrong action would be seen too.
        const QHash<QString, ui::QuickPickSpec> specs{
            {QStringLiteral("symbol"), widget_kit::coinQuickPick(QStringLiteral("Coin"), QStringLiteral("BTCUSDT"),
                                                                 {QStringLiteral("BTCUSDT"), QStringLiteral("ETHUSDT")}, text)},
            {QStringLiteral("timeframe"), widget_kit::timeframeQuickPick(QStringLiteral("Timeframe"), QStringLiteral("1h"), {}, text)},
            {QStringLiteral("window"), widget_kit::windowQuickPick(QStringLiteral("Window"), 6, {6, 24},
                                                                   [&seen](int hours) { seen << QString::number(hours); })}};
        const ui::QuickPickSpec spec = specs.value(field);
        QCOMPARE(spec.field, field);
        QCOMPARE(spec.isCoinField, field == QLatin1String("symbol"));
        spec.onSelected(choice);
        // Compares with an empty list, not with a list holding an empty text, so an action run
        // with an empty value would fail.
        QCOMPARE(seen, picked.isEmpty() ? QStringList() : QStringList{picked});
    }

    // The timeframe drop-down keys the timeframe it shows (none when the list lacks it); the chart
    // button is made once per coin and timeframe and shows only while there is one and it may.
    void coinFiltersFollowTheChoices()
    {
        QWidget bar;
        auto *flow = new ui::FlowLayout(&bar);
        // An empty spec is accepted: the filters can be built without keys, windows or actions.
        widget_kit::CoinFilters filters = widget_kit::addCoinFilters(flow, {});
        const QList<ui::QuickPickOption> options{{QStringLiteral("1h"), QStringLiteral("1 hour"), true},
                                                 {QStringLiteral("4h"), QStringLiteral("4 hours"), true}};
        // The arguments are the choices with their labels, the timeframes in the list, the chosen
        // one and the prefix for the object name.
        filters.showTimeframes(options, {QStringLiteral("1h"), QStringLiteral("4h")}, QStringLiteral("4h"), QStringLiteral("tf:"));
        QCOMPARE(filters.timeframe->items().size(), 2);
        QCOMPARE(filters.timeframe->value(), QVariant(QStringLiteral("4h")));
        QCOMPARE(filters.timeframe->objectName(), QStringLiteral("tf:4h"));
        // With "4h" missing from the list, the drop-down holds no value and its name shrinks to
        // the bare prefix.
        filters.showTimeframes(options, {QStringLiteral("1h")}, QStringLiteral("4h"), QStringLiteral("tf:"));
        QVERIFY(!filters.timeframe->value().isValid());
        QCOMPARE(filters.timeframe->objectName(), QStringLiteral("tf:"));

        // Needed before the visibility checks, since nothing inside a hidden window counts as
        // visible.
        bar.show();
        QStringList made;
        const widget_kit::CoinFilters::MakeChartButton make = [&made](const QString &coin, const std::optional<QString> &tf, int) {
            // Logs each button made as "coin/timeframe", so the number and order of the calls can
            // be checked below.
            made << coin + QLatin1Char('/') + tf.value_or(QString());
            return new QLabel(coin);
        };
        // With no function to make a button, the holder stays hidden.
        filters.showChartButton(QStringLiteral("BTCUSDT"), QStringLiteral("1h"), 18, {});
        QVERIFY(!filters.chartButtonHolder->isVisible());
        filters.showChartButton(QStringLiteral("BTCUSDT"), QStringLiteral("1h"), 18, make);
        // The same coin and timeframe again: the button is kept, so the log does not grow.
        filters.showChartButton(QStringLiteral("BTCUSDT"), QStringLiteral("1h"), 18, make);
        QVERIFY(filters.chartButtonHolder->isVisible());
        // The new coin gets its button even though the last argument keeps it hidden.
        filters.showChartButton(QStringLiteral("ETHUSDT"), QStringLiteral("1h"), 18, make, false);
        QCOMPARE(made, (QStringList{QStringLiteral("BTCUSDT/1h"), QStringLiteral("ETHUSDT/1h")}));
        // The old button must be gone at once. No event loop runs in between, so one merely queued
        // for deletion would still be found as a child.
        QCOMPARE(filters.chartButtonHolder->findChildren<QLabel *>().size(), 1);
        QVERIFY(!filters.chartButtonHolder->isVisible());
    }
    // The view switch sits on its own row of the column, keyed, and hands on the views picked.
    void viewSwitch()
    {
        QWidget column;
        auto *layout = new QVBoxLayout(&column);
        QStringList picked;
        ui::SegmentedChoice *views = widget_kit::addViewSwitch(layout, QStringLiteral("probe-views"), 0, Qt::AlignLeft,
                                                               [&picked](const QString &view) { picked << view; });
        views->setOptions({{QStringLiteral("summary"), QString(), QStringLiteral("Summary")},
                           {QStringLiteral("coins"), QString(), QStringLiteral("Coins")}});
        column.show();
        QCOMPARE(testsupport::require<ui::SegmentedChoice>(&column, QStringLiteral("probe-views")), views);
        QCOMPARE(layout->count(), 1);
        // The switch's parent is a widget for the row, not the column itself, and that row is the
        // layout's single item.
        QVERIFY(views->parentWidget() != &column);
        testsupport::click(views->segments().at(1));
        // The action receives the option's value "coins", not its label "Coins".
        QCOMPARE(picked, QStringList{QStringLiteral("coins")});
    }
};

QV_TEST_CLASS(HostedFrameTest)
#include "hosted_frame_test.moc"
