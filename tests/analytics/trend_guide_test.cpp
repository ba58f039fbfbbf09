// Trend Tracker's reading guide: every stage and status whatever the reply holds, the chips' own
// icons and colours (a user colour recolours it), the content scrolling under a fixed title and
// Close on a short window, and the screenshots in three languages and both themes.
#include "trend_tracker_rig.h"

#include "support/test_registry.h"

#include "analytics/trends/trend_guide_dialog.h"
#include "analytics/trends/trend_tracker_widget.h"
#include "analytics/trends/trend_vocabulary.h"
#include "l10n/catalogue.h"
#include "ui/theme.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <algorithm>

using namespace testsupport;
using namespace trendtest;
using analytics::TrendGuideView;

namespace {

// Opens the reading guide, once through the tracker widget's button and otherwise directly on the
// rig's window, and finds it again as a shown top-level dialog. Legend lines are recognised by
// their "legendColor" property and sorted by their place on screen, then compared with the
// vocabulary's code lists and colour functions. The scrolling test compares positions inside the
// dialog before and after moving the scroll bar. A test has to end with the dialog closed, since
// the next one looks it up by the same key; cleanup closes it if a test stopped early.
QWidget *guideDialog()
{
    return shownTopLevel(QString::fromLatin1(TrendGuideView::kDialog));
}

// The legend lines top to bottom.
QList<QWidget *> legendRows(QWidget *root)
{
    QList<QWidget *> rows;
    for (QWidget *w : root->findChildren<QWidget *>())
        if (w->property("legendColor").isValid())
            rows << w;
    // findChildren follows the object tree, not the screen. The heights are mapped to the common
    // root because lines may sit in different parents, where their own y values could not be
    // compared.
    std::sort(rows.begin(), rows.end(), [root](QWidget *a, QWidget *b) {
        return a->mapTo(root, QPoint()).y() < b->mapTo(root, QPoint()).y();
    });
    return rows;
}

} // namespace

class TrendGuideTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TrendRig> rig;

    // The layout makes the rig's window the widget's parent, so callers only borrow the pointer.
    analytics::TrendTrackerWidget *showWidget()
    {
        widget_kit::HostedWidgetParams params;
        params.availableHeight = 700;
        auto *w = new analytics::TrendTrackerWidget(rig->services(), params);
        rig->window->layout()->addWidget(w);
        w->show();
        return w;
    }
    // Passes at once when no guide is open. A timeout is recorded as a failure but returns only
    // from this helper, so the caller still runs on.
    void closeGuide()
    {
        if (QWidget *dialog = guideDialog())
            dialog->close();
        QTRY_VERIFY_WITH_TIMEOUT(!guideDialog(), 10000);
    }

private Q_SLOTS:
    void init()
    {
        rig = std::make_unique<TrendRig>();
        rig->signIn();
        // A reply without rows: the guide's lines must come from the vocabulary, not from what the
        // backend sent.
        rig->serve(replyWithRows("[]"));
    }
    void cleanup()
    {
        // Reached with an open guide when a check failed halfway, as a failed check leaves the
        // test function at once.
        if (guideDialog())
            closeGuide();
        rig.reset();
        ui::theme().setMode(ui::ThemeMode::Light);
        l10n::CurrentCatalogue::instance().setLocale(u"en");
    }

    // With no rows the header's button lists the seven stages and eight statuses in the guide's
    // order, each in its chip's icon colour; a user colour for `info` recolours three stages.
    void everyStageAndStatus()
    {
        const QColor mine(0x12, 0x34, 0x56);
        // Set before the widget is created, so the guide is built with the user's colour.
        rig->colors.setCustomRoleColor(settings::ChartColor::Info, mine);
        analytics::TrendTrackerWidget *widget = showWidget();
        QTRY_VERIFY_WITH_TIMEOUT(widget->state().reply() && !widget->state().loading(), 10000);
        auto *button = require<QToolButton>(widget, QString::fromLatin1(analytics::TrendTrackerWidget::kGuide));
        QCOMPARE(button->toolTip(), QStringLiteral("How to read"));
        click(button);
        QTRY_VERIFY_WITH_TIMEOUT(guideDialog(), 10000);
        QWidget *dialog = guideDialog();
        QCOMPARE(require<QLabel>(dialog, QString::fromLatin1(TrendGuideView::kTitle))->text(), QStringLiteral("How to read Trend Tracker"));
        const QList<QWidget *> rows = legendRows(dialog);
        QCOMPARE(rows.size(), 15);
        const QStringList &stages = analytics::trendLifecycleCodes();
        const QStringList &statuses = analytics::trendStatusCodes();
        // The sizes are checked before the loops, which index with a fixed 7 and 8; a failed check
        // returns and so keeps them within the lists.
        QCOMPARE(stages.size(), 7);
        QCOMPARE(statuses.size(), 8);
        for (int i = 0; i < 7; ++i) {
            QCOMPARE(rows[i]->objectName(), QString::fromLatin1(analytics::kTrendGuideLifecycleKey) + stages[i]);
            QCOMPARE(rows[i]->property("legendColor").value<QColor>(), analytics::trendLifecycleColor(stages[i]));
        }
        for (int i = 0; i < 8; ++i) {
            QVERIFY(rows[7 + i]->objectName().isEmpty());
            QCOMPARE(rows[7 + i]->property("legendColor").value<QColor>(), analytics::trendStatusColor(statuses[i]));
            // The line's last label holds the full text as its accessible name: the status label,
            // a colon and a space, then the explanation.
            const QString label = rows[7 + i]->findChildren<QLabel *>().last()->accessibleName();
            QVERIFY2(label.startsWith(analytics::trendStatusLabel(l10n::catalogueOf(nullptr), statuses[i]) + QStringLiteral(": ")),
                     qPrintable(label));
        }
        // These two stages and the status "building" below share the info role, so one user colour
        // shows up in all three.
        for (const char *code : {"accelerating", "emerging"})
            QCOMPARE(require(dialog, QString::fromLatin1(analytics::kTrendGuideLifecycleKey) + QLatin1String(code))
                         ->property("legendColor")
                         .value<QColor>(),
                     mine);
        QCOMPARE(rows[7 + statuses.indexOf(QStringLiteral("building"))]->property("legendColor").value<QColor>(), mine);
        // Uses the guide's own button, unlike closeGuide(), which closes the dialog directly.
        click(require(dialog, QString::fromLatin1(TrendGuideView::kClose)));
        QTRY_VERIFY_WITH_TIMEOUT(!guideDialog(), 10000);
    }

    // On a short window the content scrolls while the title and Close stay where they are.
    void scrollsOnAShortWindow_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("language");
        // Two themes by three languages give six rows.
        for (const char *theme : {"light", "dark"})
            for (const char *language : {"en", "ms", "zh_Hant"})
                QTest::addRow("trend_guide_%s_%s", theme, language) << QString::fromLatin1(theme) << QString::fromLatin1(language);
    }
    void scrollsOnAShortWindow()
    {
        QFETCH(QString, theme);
        QFETCH(QString, language);
        ui::theme().setMode(theme == u"dark" ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        l10n::CurrentCatalogue::instance().setLocale(language);
        rig->window->resize(900, 520);
        analytics::showTrendTrackerGuide(rig->window.get());
        QTRY_VERIFY_WITH_TIMEOUT(guideDialog(), 10000);
        QWidget *dialog = guideDialog();
        // The dialog must fit the 520 px window it was opened on, which is what forces its content
        // to scroll.
        QVERIFY(dialog->height() <= 520);
        auto *view = dialog->findChild<TrendGuideView *>();
        QVERIFY(view);
        QScrollBar *bar = view->scroll()->verticalScrollBar();
        // A maximum above 0 means the content is taller than its viewport. It is polled because
        // the layout may settle only after the dialog is shown.
        QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() > 0, 10000);
        QWidget *title = require(dialog, QString::fromLatin1(TrendGuideView::kTitle));
        QWidget *close = require(dialog, QString::fromLatin1(TrendGuideView::kClose));
        // Taken relative to the dialog, so the dialog moving on the screen would not matter.
        const QPoint titleAt = title->mapTo(dialog, QPoint());
        const QPoint closeAt = close->mapTo(dialog, QPoint());
        // Half way down, so the screenshot shows the content cut off at both ends between title
        // and Close.
        bar->setValue(bar->maximum() / 2);
        QCoreApplication::processEvents();
        QCOMPARE(title->mapTo(dialog, QPoint()), titleAt);
        QCOMPARE(close->mapTo(dialog, QPoint()), closeAt);
        QVERIFY(title->isVisible() && close->isVisible());
        saveScreenshot(dialog, QString::fromLatin1(QTest::currentDataTag()));
        closeGuide();
    }
};

QV_TEST_CLASS(TrendGuideTest)
#include "trend_guide_test.moc"
