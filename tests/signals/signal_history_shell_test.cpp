// The shell of VIRE Dozazo Rizevazo: the ring and "No data available" before a reply, the keyed
// controls, the timeframe drop-down without timeframes, the title row only on the full-screen
// page, the header never busy with last_updated as sent, the insights only in MACD Profiles
// outside landscape full screen, the fixed and fill layouts, the overlay flags shared between
// copies, the direction details dialog, and the screenshots.
#include "signal_history_rig.h"

#include "support/test_registry.h"

#include "l10n/catalogue.h"
#include "settings/app_theme.h"
#include "settings/widgets/widget_status_header.h"
#include "signals/history/macd_insights_view.h"
#include "signals/history/macd_profile_chart.h"
#include "signals/history/signal_history_legends.h"
#include "signals/history/signal_history_widget.h"
#include "ui/dialogs.h"
#include "ui/theme.h"
#include "ui/widgets/compact_controls.h"
#include "ui/widgets/info_chip.h"
#include "ui/widgets/last_refreshed_label.h"
#include "ui/widgets/loading_state.h"
#include "ui/widgets/segmented_choice.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QLabel>
#include <QPainter>
#include <QToolTip>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QTest>
#include <QToolButton>

using namespace testsupport;
using namespace historytest;

// Builds the real history widget in the rig's window and checks what it shows, as a card with a
// host around it or as a full-screen page. A test first serves a reply and sizes the window, then
// calls show with the parameters of card or fullScreen, and waits in loaded before it looks at any
// part. Parts are found by their object names, taken mostly from the widget's own key constants.
// The host's side is played by reports, legend and legendToggles, which the card's callbacks and
// parameters use. Theme and language are shared by the whole process, so cleanup puts them back
// after each test.
class SignalHistoryShellTest : public QObject {
    Q_OBJECT
    std::unique_ptr<SignalHistoryRig> rig;
    // The loading changes the card told its host, in order of arrival.
    QList<bool> reports;
    // Copied into the parameters when card() runs, so a test must change it before that call.
    // Later changes don't reach a widget already built.
    bool legend = true;
    int legendToggles = 0;

    static QString key(const char *k) { return QString::fromLatin1(k); }

    // The callbacks capture this test object and write to its members, standing in for the host
    // that owns the card's header and legend switch.
    widget_kit::HostedWidgetParams card()
    {
        widget_kit::HostedWidgetParams p;
        p.sharedSymbol = &rig->shared;
        p.onLoadingChanged = [this](bool loading) { reports << loading; };
        p.showLegend = legend;
        p.onToggleLegend = [this] { ++legendToggles; };
        return p;
    }
    // Sets no loading or legend callbacks: on its own page the widget keeps its legend itself.
    widget_kit::HostedWidgetParams fullScreen()
    {
        widget_kit::HostedWidgetParams p;
        p.sharedSymbol = &rig->shared;
        p.fullScreen = true;
        return p;
    }
    // The window owns the widget as its Qt parent, so the pointer needs no delete and dies with
    // the rig. A height of 0 leaves the height to the window's layout, while a positive one fixes
    // it, which the tests of the fixed and fill forms depend on.
    sig::SignalHistoryWidget *show(const widget_kit::HostedWidgetParams &params, int height = 0)
    {
        auto *w = new sig::SignalHistoryWidget(rig->services(), params, rig->window.get());
        if (height > 0)
            w->setFixedHeight(height);
        rig->window->layout()->addWidget(w);
        return w;
    }
    // Needs data as well as an idle state, so it can't be used after a failed first load; that
    // test waits on loadInProgress alone. After a second request the old data is still there, so
    // the new request must have been seen before this is called.
    void loaded(sig::SignalHistoryWidget *w)
    {
        QTRY_VERIFY_WITH_TIMEOUT(w->state().data() && !w->state().loadInProgress(), 10000);
        pump(20);
    }
    // Qt shows tooltips in a private top-level class, which can be recognised only by its class
    // name. Gives null while none is visible, so callers can poll it.
    static QWidget *visibleToolTip()
    {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->inherits("QTipLabel") && top->isVisible())
                return top;
        return nullptr;
    }
    // The page in front of the first stacked widget found inside. The name of that page tells
    // whether the ring, the empty text or something else is showing.
    QWidget *current(sig::SignalHistoryWidget *w) { return w->findChild<QStackedWidget *>()->currentWidget(); }

private Q_SLOTS:
    void init()
    {
        settings::applyAppThemes();
        ui::theme().setMode(ui::ThemeMode::Dark);
        rig = std::make_unique<SignalHistoryRig>();
        rig->signIn();
        reports.clear();
        legend = true;
        legendToggles = 0;
    }
    void cleanup()
    {
        // Destroys the window and its widgets before theme and language change, so none of them
        // has to follow the switch back.
        rig.reset();
        ui::theme().setMode(ui::ThemeMode::Dark);
        l10n::CurrentCatalogue::instance().setLocale(u"en");
    }

    void ringWhileLoadingThenNoData()
    {
        // The 300 ms delay leaves time to see the ring before the 500 reply ends the load without
        // data.
        rig->serve(QByteArray(R"({"detail":"down"})"), 300, 500);
        sig::SignalHistoryWidget *w = show(card());
        QTRY_VERIFY(w->state().loading());
        QCOMPARE(current(w)->objectName(), key(sig::SignalHistoryWidget::kSpinner));
        QTRY_VERIFY_WITH_TIMEOUT(!w->state().loadInProgress(), 10000);
        QCOMPARE(current(w)->objectName(), key(sig::SignalHistoryWidget::kNoData));
        QCOMPARE(qobject_cast<QLabel *>(current(w))->text(), QStringLiteral("No data available"));
        // One report on, one off: a failed load must also release the host's busy state.
        QTRY_COMPARE(reports, (QList<bool>{true, false}));
    }

    void keyedControlsAndTheChartStandIn()
    {
        rig->serve(macdFixture());
        sig::SignalHistoryWidget *w = show(card(), 500);
        loaded(w);
        auto *modes = require<ui::SegmentedChoice>(w, key(sig::SignalHistoryWidget::kModeSelector));
        QCOMPARE(modes->segments().size(), 3);
        QVERIFY(isShown(w, key(sig::SignalHistoryWidget::kSymbolSelector)));
        // The object name carries the chosen timeframe after the colon, so finding it also proves
        // that 15m is selected. With no timeframes the name ends at the colon.
        auto *timeframe = require<ui::CompactDropdown>(w, QStringLiteral("Select timeframe:15m"));
        QVERIFY(timeframe->isEnabled());
        QVERIFY(isShown(w, key(sig::SignalHistoryWidget::kChart)));
        QVERIFY(isShown(w, key(sig::MacdProfileChart::kReadoutKey)));
        // The card's own header carries the title row.
        QVERIFY(!isShown(w, key(sig::SignalHistoryWidget::kTitleRow)));
        // The header: never busy, last_updated in the user's time zone (Kuala Lumpur).
        auto *header = require<settings::WidgetStatusHeader>(w, key(sig::SignalHistoryWidget::kHeader));
        QVERIFY(!header->busyRing()->isVisible());
        // The full time may stand in the label or in its tooltip, and either place will do.
        QVERIFY2(header->timeLabel()->toolTip().contains(QStringLiteral("2025-12-17 17:15:00"))
                     || header->timeLabel()->text().contains(QStringLiteral("2025-12-17 17:15:00")),
                 qPrintable(header->timeLabel()->text()));
        // The overlay toggles only in MACD Profiles.
        QVERIFY(isShown(w, key(sig::SignalHistoryWidget::kPriceToggle)));
        // Emits the selector's own signal, so the widget handles it as a choice made by the user.
        Q_EMIT modes->changed(QStringLiteral("breadth"));
        // Waits for the new request before loaded is called, as the MACD data already held would
        // let loaded pass too early. The backend answers with the same MACD fixture, so the
        // toggles and insights below disappear because of the chosen mode, not because of the
        // reply's content.
        QTRY_COMPARE(rig->requests().last().query.queryItemValue(QStringLiteral("mode"), QUrl::FullyDecoded), QStringLiteral("breadth"));
        loaded(w);
        QVERIFY(!isShown(w, key(sig::SignalHistoryWidget::kPriceToggle)));
        QVERIFY(!w->insights()->isVisible());
    }

    void withoutTimeframesTheDropDownIsDisabled()
    {
        rig->serve(macdReplyWith(R"({"available_timeframes":[]})"));
        sig::SignalHistoryWidget *w = show(fullScreen());
        loaded(w);
        auto *timeframe = require<ui::CompactDropdown>(w, QStringLiteral("Select timeframe:"));
        QVERIFY(!timeframe->isEnabled());
    }

    // An empty profile list is still a reply with data, so loaded passes. The mode switch and
    // filter bar must stay, since they are the user's way to another selection.
    void noProfilesNoChartButTheShell()
    {
        rig->serve(macdReplyWith(R"({"profiles":[]})"));
        sig::SignalHistoryWidget *w = show(card());
        loaded(w);
        QVERIFY(isShown(w, key(sig::SignalHistoryWidget::kModeSelector)));
        QVERIFY(isShown(w, key(sig::SignalHistoryWidget::kFilterBar)));
        QVERIFY(!isShown(w, key(sig::MacdProfileChart::kReadoutKey)));
        QVERIFY(!w->insights()->isVisible());
    }

    // For a card both height and window width count: 500 high is fixed and 700 fills, yet 800 high
    // in a window 560 wide is fixed again. On the full-screen page the same narrow window doesn't
    // matter: 800 high fills and 600 is fixed.
    void layoutForms_data()
    {
        QTest::addColumn<bool>("full");
        QTest::addColumn<QSize>("window");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("fixed");
        QTest::newRow("card 500 high") << false << QSize(1280, 800) << 500 << true;
        QTest::newRow("card 700 high") << false << QSize(1280, 800) << 700 << false;
        QTest::newRow("card in a narrow window") << false << QSize(560, 900) << 800 << true;
        QTest::newRow("full screen 800 high") << true << QSize(560, 900) << 800 << false;
        QTest::newRow("full screen 600 high") << true << QSize(1280, 800) << 600 << true;
    }
    void layoutForms()
    {
        QFETCH(bool, full);
        QFETCH(QSize, window);
        QFETCH(int, height);
        QFETCH(bool, fixed);
        // Resized before the widget is built, so that its first layout already sees the final
        // window.
        rig->window->resize(window);
        rig->serve(macdFixture());
        sig::SignalHistoryWidget *w = show(full ? fullScreen() : card(), height);
        loaded(w);
        QCOMPARE(w->fixedLayout(), fixed);
        QWidget *chart = require<QWidget>(w, key(sig::SignalHistoryWidget::kChart));
        // In the fixed form the chart has one exact height. In the fill form it takes what the
        // other parts leave, which varies with fonts and wrapping, so only a lower bound is
        // checked.
        if (fixed)
            QCOMPARE(chart->height(), sig::kHistoryFixedChartHeight);
        else
            QVERIFY(chart->height() > 100);
    }

    void fullScreenHasTheTitleRowAndItsOwnLegend()
    {
        rig->serve(macdFixture());
        sig::SignalHistoryWidget *w = show(fullScreen(), 800);
        loaded(w);
        QVERIFY(isShown(w, key(sig::SignalHistoryWidget::kTitleRow)));
        QVERIFY(w->state().effectiveLegend());
        // The page switches its own legend and stores the choice under a key scoped to the user.
        w->state().toggleLegend();
        QVERIFY(!w->state().effectiveLegend());
        QCOMPARE(platform::preferences().getBool(rig->scoped(sig::history_pref::kShowLegend)), std::optional<bool>(false));
    }

    void cardLegendIsTheHosts()
    {
        rig->serve(macdFixture());
        legend = false;
        sig::SignalHistoryWidget *w = show(card());
        loaded(w);
        QVERIFY(!w->state().effectiveLegend());
        // On a card the toggle only calls the host, which must then pass a new showLegend.
        w->state().toggleLegend();
        QCOMPARE(legendToggles, 1);
        // Tests that no value is stored at all: a stored false would be a filled optional and fail
        // here.
        QVERIFY(!platform::preferences().getBool(rig->scoped(sig::history_pref::kShowLegend)));
    }

    void landscapeFullScreenHidesTheInsights()
    {
        rig->window->resize(1280, 720);
        rig->serve(macdFixture());
        sig::SignalHistoryWidget *w = show(fullScreen());
        loaded(w);
        QVERIFY(w->landscape());
        QVERIFY(!w->insights()->isVisible());
        saveScreenshot(rig->window.get(), QStringLiteral("signal_history_landscape"));
        // The legend's scroll bar stands below its labels, never over them.
        auto *legend = require<QScrollArea>(w, QString::fromLatin1(sig::kMacdLegendKey));
        // Waits until the bar is shown, which means the labels are wider than the viewport;
        // without it the checks below would prove nothing.
        QTRY_VERIFY(legend->horizontalScrollBar()->isVisible());
        QVERIFY2(legend->viewport()->height() >= legend->widget()->sizeHint().height(),
                 qPrintable(QStringLiteral("%1 < %2").arg(legend->viewport()->height()).arg(legend->widget()->sizeHint().height())));
        // Bar and entries are both mapped into the legend's coordinates to be comparable. An
        // entry's bottom is taken as y plus height, one past its last pixel row, so touching the
        // bar is allowed and overlapping isn't.
        const int barTop = legend->horizontalScrollBar()->mapTo(legend, QPoint(0, 0)).y();
        for (QWidget *entry : legend->widget()->findChildren<QWidget *>())
            if (entry->isVisibleTo(legend))
                QVERIFY2(entry->mapTo(legend, QPoint(0, entry->height())).y() <= barTop,
                         qPrintable(QStringLiteral("%1: %2 > %3").arg(QString::fromLatin1(entry->metaObject()->className()))
                                        .arg(entry->mapTo(legend, QPoint(0, entry->height())).y()).arg(barTop)));
        // Taller than wide, the same page brings the insights back with no new load or rebuild.
        rig->window->resize(700, 1000);
        QTRY_VERIFY(w->insights()->isVisible());
    }

    // Every copy follows the overlay flags one of them publishes; nothing is loaded for it.
    void overlayFlagsAreShared()
    {
        rig->serve(macdFixture());
        sig::SignalHistoryWidget *a = show(card(), 500);
        sig::SignalHistoryWidget *b = show(fullScreen(), 500);
        loaded(a);
        loaded(b);
        // Counted after both copies have loaded, so any later increase would come from the toggle.
        const int requests = int(rig->requests().size());
        click(require<QToolButton>(a, key(sig::SignalHistoryWidget::kEventsToggle)));
        // The clicked copy must change at once, while the other hears of it through the visibility
        // object they share and is given time.
        QVERIFY(a->state().overlays().showEvents);
        QTRY_VERIFY(b->state().overlays().showEvents);
        QVERIFY(require<QToolButton>(b, key(sig::SignalHistoryWidget::kEventsToggle))->isChecked());
        QCOMPARE(int(rig->requests().size()), requests);
        QCOMPARE(platform::preferences().getBool(rig->scoped(sig::history_pref::kShowEvents)), std::optional<bool>(true));
    }

    void insightChipsAndTheDialog()
    {
        rig->serve(macdFixture());
        sig::SignalHistoryWidget *w = show(fullScreen(), 800);
        // A portrait window is needed here, because the full-screen page hides the insights in
        // landscape.
        rig->window->resize(900, 1000);
        loaded(w);
        sig::MacdInsightsView *insights = w->insights();
        QVERIFY(insights->isVisible());
        QCOMPARE(insights->chip(sig::MacdInsightsView::kStrength)->label(), QStringLiteral("Signal strength: Bullish 90/100"));
        QCOMPARE(insights->chip(sig::MacdInsightsView::kAgreement)->label(), QStringLiteral("Bullish 4/4"));
        QVERIFY(shownToolTip(insights->chip(sig::MacdInsightsView::kAgreement)->toolTip()).endsWith(QStringLiteral("Propagation: Sequential")));
        click(insights->chip(sig::MacdInsightsView::kAgreement));
        QTRY_VERIFY(ui::currentModal(rig->window.get()));
        ui::popDialog(rig->window->findChild<QPushButton *>(key(sig::MacdInsightsView::kDialogClose)));
        QTRY_VERIFY(!ui::currentModal(rig->window.get()));
    }

    // In a narrow window every shown part stays inside the widget: the mode switch, the toggles,
    // the legend, the insight chips and the readout wrap or shrink instead of running off its edge.
    void narrowWindowKeepsEverythingInside_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("full");
        QTest::addColumn<int>("width");
        // Each language gives a card row and a full-screen row, as label lengths differ between
        // them. The extra 420 row goes below the width that the Malay mode labels need.
        for (const char *language : {"en", "ms", "zh"}) {
            QTest::addRow("card_%s", language) << QString::fromLatin1(language) << false << 560;
            QTest::addRow("full_%s", language) << QString::fromLatin1(language) << true << 560;
        }
        QTest::newRow("card_ms_420: the mode switch narrower than its labels") << "ms" << false << 420;
    }
    void narrowWindowKeepsEverythingInside()
    {
        QFETCH(QString, language);
        QFETCH(bool, full);
        QFETCH(int, width);
        // Set before the widget is built, so its first layout already uses the translated labels.
        l10n::CurrentCatalogue::instance().setLocale(language);
        rig->window->resize(width, 1000);
        rig->serve(macdFixture());
        sig::SignalHistoryWidget *w = show(full ? fullScreen() : card(), 900);
        loaded(w);
        // A window can't shrink below the minimum width of its layout, so reaching the asked width
        // already shows that no part forces it wider.
        QTRY_COMPARE(rig->window->width(), width);
        pump(50);
        QVERIFY(w->width() <= width);
        QStringList outside;
        for (QWidget *child : w->findChildren<QWidget *>()) {
            if (!child->isVisibleTo(w) || child->width() <= 0 || qobject_cast<QScrollBar *>(child))
                continue;
            // Inside an area that scrolls sideways only the area itself counts.
            bool scrolled = false;
            // Climbs from the child to the widget. One ancestor that may scroll sideways is enough
            // to excuse the child, since its overrun can be scrolled to. Areas with that bar
            // switched off don't excuse anything.
            for (QWidget *p = child->parentWidget(); p && p != w; p = p->parentWidget())
                if (auto *area = qobject_cast<QAbstractScrollArea *>(p); area && area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
                    scrolled = true;
            if (scrolled)
                continue;
            const QRect box(child->mapTo(w, QPoint(0, 0)), child->size());
            // QRect::right() is left plus width minus one, so in a widget 560 wide the last inside
            // column is 559. Column 560, a one-pixel overrun, is let through and 561 is reported.
            // Direct children of a scroll area, such as its viewport, are skipped.
            if (box.right() >= w->width() + 1 && !qobject_cast<QAbstractScrollArea *>(child->parentWidget()))
                outside << QStringLiteral("%1 %2 (%3..%4; min %5, hint %6; in %7 %8 of %9)")
                               .arg(QString::fromLatin1(child->metaObject()->className()), child->objectName())
                               .arg(box.left()).arg(box.right()).arg(child->minimumSizeHint().width()).arg(child->sizeHint().width())
                               .arg(QString::fromLatin1(child->parentWidget()->metaObject()->className()), child->parentWidget()->objectName())
                               .arg(child->parentWidget()->width());
        }
        // Saved before the verdict, because a failing QVERIFY2 leaves the function and the picture
        // is most useful then.
        saveScreenshot(rig->window.get(), QStringLiteral("signal_history_%1_%2_%3").arg(width).arg(full ? "full" : "card", language));
        QVERIFY2(outside.isEmpty(), qPrintable(outside.join(QStringLiteral("; "))));
        // The toggles wrapped onto a line of their own are not cut off below.
        for (const char *toggle : {sig::SignalHistoryWidget::kPriceToggle, sig::SignalHistoryWidget::kEventsToggle,
                                   sig::SignalHistoryWidget::kTradesToggle}) {
            auto *button = require<QToolButton>(w, key(toggle));
            QVERIFY(button->isVisibleTo(w));
            // bottom() is the button's last pixel row, so it must be smaller than the parent's
            // height: in a parent 30 high it may be 29 at most.
            QVERIFY(button->geometry().bottom() < button->parentWidget()->height());
        }
    }

    void screenshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << true;
        QTest::newRow("light") << false;
    }
    void screenshots()
    {
        QFETCH(bool, dark);
        ui::theme().setMode(dark ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        rig->serve(macdFixture());
        rig->window->resize(1100, 500);
        sig::SignalHistoryWidget *w = show(card(), 500);
        loaded(w);
        saveScreenshot(w, QStringLiteral("signal_history_card_") + theme);
        // Removes the card from the window's layout, so the full-screen page that follows doesn't
        // share the space with it.
        delete w;
        rig->window->resize(900, 1000);
        w = show(fullScreen(), 800);
        loaded(w);
        saveScreenshot(w, QStringLiteral("signal_history_fullscreen_") + theme);
        // The tiles, the agreement tile's tooltip and the dialog it opens, side by side.
        ui::InfoChip *agreement = w->insights()->chip(sig::MacdInsightsView::kAgreement);
        // Shown by call, as no mouse hovers over the chip in a test run.
        QToolTip::showText(agreement->mapToGlobal(QPoint(0, agreement->height())), agreement->toolTip(), agreement);
        QWidget *tip = nullptr;
        // The assignment inside the condition is repeated on each poll, so tip holds the label as
        // soon as it appears.
        QTRY_VERIFY((tip = visibleToolTip()) != nullptr);
        pump(20);
        const QPixmap tiles = w->insights()->grab();
        // Grabbed while the tooltip is still up, since the next step hides it to make way for the
        // dialog.
        const QPixmap tooltip = tip->grab();
        QToolTip::hideText();
        w->insights()->openDirectionDetails();
        QTRY_VERIFY(ui::currentModal(rig->window.get()));
        pump(50);
        const QPixmap dialog = ui::currentModal(rig->window.get())->grab();
        // Tiles on top, tooltip and dialog in a row below, with gaps of 16. With tiles of 800 by
        // 60, a tooltip of 200 by 100 and a dialog of 400 by 300 the sheet is max(800, 616) = 800
        // wide and 60 + 16 + 300 = 376 high.
        QImage sheet(std::max(tiles.width(), tooltip.width() + dialog.width() + 16), tiles.height() + 16 + std::max(tooltip.height(), dialog.height()),
                     QImage::Format_ARGB32);
        sheet.fill(ui::theme().colors().surface);
        {
            QPainter painter(&sheet);
            painter.drawPixmap(0, 0, tiles);
            painter.drawPixmap(0, tiles.height() + 16, tooltip);
            painter.drawPixmap(tooltip.width() + 16, tiles.height() + 16, dialog);
        }
        // The plain picture of the insights is saved first, and the sheet is then written to the
        // path that call returns, taking its place.
        sheet.save(saveScreenshot(w->insights(), QStringLiteral("signal_history_insights_") + theme));
        ui::popDialog(rig->window->findChild<QPushButton *>(key(sig::MacdInsightsView::kDialogClose)));
        QTRY_VERIFY(!ui::currentModal(rig->window.get()));
        // The Chinese picture is taken once, in the dark pass. The language changes under the
        // widget already shown, so it also exercises retranslation in place.
        if (!dark)
            return;
        l10n::CurrentCatalogue::instance().setLocale(u"zh_Hant");
        pump(50);
        saveScreenshot(w, QStringLiteral("signal_history_zh_Hant"));
    }
};

QV_TEST_CLASS(SignalHistoryShellTest)
#include "signal_history_shell_test.moc"
