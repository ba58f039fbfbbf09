/*
 * Checks the registry of widget kinds: which ids it knows, what it creates while a kind has no
 * widget of its own, and how a registered factory takes over. Each test asks the registry for a
 * hosted widget, puts it in the fixture's window and reads back its labels, buttons and callbacks.
 * The fixture is new for each test, but the registry is shared by the whole class, so a factory
 * registered in one test stays for those after it.
 */
#include "dashboard_fixture.h"

#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "l10n/catalogue.h"
#include "settings/app_theme.h"
#include "ui/theme.h"
#include "widget_kit/dashboard_sections.h"
#include "widget_kit/widget_kinds.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace testsupport;
using namespace dashboardtest;
using widget_kit::HostedWidget;
using widget_kit::HostedWidgetParams;
using widget_kit::WidgetKindGroup;
using widget_kit::WidgetKinds;
using widget_kit::WidgetPlaceholder;

// Lets the enum be a test data column. The macro specialises a Qt template and so has to stand in
// the global namespace, before the first use.
Q_DECLARE_METATYPE(widget_kit::WidgetKindGroup)

namespace {

// A real widget registered for a kind: it remembers the ticks it was given.
class TickRecorder : public QLabel, public HostedWidget {
public:
    // Records the first tick through the same method as later ones, so the list starts with the
    // tick the widget was created with. The members are ready by then, as they are initialised
    // before the constructor's body runs.
    explicit TickRecorder(const HostedWidgetParams &params, QWidget *parent) : QLabel(parent) { setHostParams(params); }
    QWidget *widget() override { return this; }
    void setHostParams(const HostedWidgetParams &params) override { ticks << params.refreshTick; }
    QList<int> ticks;
};

// Collects the texts of all labels below w at any depth, but not of w itself. Tests call it again
// after a language change, because the list is a copy.
QStringList labelTexts(QWidget *w)
{
    QStringList out;
    for (QLabel *label : w->findChildren<QLabel *>())
        out << label->text();
    return out;
}

} // namespace

class WidgetKindsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<DashboardFixture> f;
    // Lives as long as the test object. Qt Test runs the slots in the order they are declared, so
    // the tests that expect only placeholders have to stay above the one that registers a factory.
    WidgetKinds kinds;

private Q_SLOTS:
    void init() { f = std::make_unique<DashboardFixture>(); }
    void cleanup()
    {
        // The window and its widgets go first, so none of them is left to react to the language
        // change.
        f.reset();
        l10n::CurrentCatalogue::instance().setLocale(QStringLiteral("en"));
    }

    void registry()
    {
        // Every widget a section shows, its views included, is a kind; so are the pages and cards.
        QStringList sectionWidgets = widget_kit::defaultSectionOrder();
        // These are views shown inside sections, which the default order does not list, so they
        // are added by hand.
        sectionWidgets << "multi_source_confirmation" << "scanner_signal_analysis" << "scanner_signals" << "signal_history"
                       << "strategy_signals";
        // Asks only that each id is in the group, which may hold more; the pages and cards below
        // must match exactly, order included.
        for (const QString &id : sectionWidgets)
            QVERIFY2(kinds.ids(WidgetKindGroup::Section).contains(id), qPrintable(id));
        QCOMPARE(kinds.ids(WidgetKindGroup::Page),
                 (QStringList{"market_confirmation_page", "signal_tables", "users_admin", "company_coins", "request_coin",
                              "telegram_subscription", "my_coins", "record_details", "recent_alerts"}));
        QCOMPARE(kinds.ids(WidgetKindGroup::Card), (QStringList{"rsi_divergence_alert_card", "market_brief_view",
                                                                 "market_brief_summary", "open_trades", "daily_report"}));
        for (const widget_kit::WidgetKind &kind : kinds.kinds())
            QVERIFY2(kinds.isPlaceholder(kind.id), qPrintable(kind.id));
        // An id outside the registry gives null and no placeholder, and a factory for it is
        // refused, so a misspelt id shows up at once.
        QVERIFY(!kinds.create(QStringLiteral("no_such_widget"), {}, f->window.get()));
        QVERIFY(!kinds.registerFactory(QStringLiteral("no_such_widget"),
                                       [](const widget_kit::WidgetKind &, const HostedWidgetParams &, QWidget *) -> HostedWidget * {
                                           return nullptr;
                                       }));
    }

    // One row for each registered kind, so a new kind is covered without a change here.
    void placeholders_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<WidgetKindGroup>("group");
        for (const widget_kit::WidgetKind &kind : kinds.kinds())
            QTest::newRow(qPrintable(kind.id)) << kind.id << kind.group;
    }
    // Checks what a placeholder owes its host: one report that loading has ended, the kind's title
    // with a message, a way back on pages, and a height within the limit elsewhere.
    void placeholders()
    {
        QFETCH(QString, kind);
        QFETCH(WidgetKindGroup, group);
        QList<bool> loading;
        int backs = 0;
        HostedWidgetParams params;
        params.availableHeight = 140;
        params.onLoadingChanged = [&loading](bool value) { loading << value; };
        params.onBack = [&backs] { ++backs; };
        HostedWidget *hosted = kinds.create(kind, params, f->window.get());
        QVERIFY(hosted);
        f->window->layout()->addWidget(hosted->widget());
        auto *placeholder = require<WidgetPlaceholder>(f->window.get(), WidgetPlaceholder::keyOf(kind));
        // The report may come after creation, hence the retry. The whole list is compared, so a
        // true before the false, or a second false, would fail.
        QTRY_COMPARE(loading, QList<bool>{false});
        const QStringList texts = labelTexts(placeholder);
        QVERIFY(texts.contains(kinds.title(kind, l10n::CurrentCatalogue::instance().catalogue())));
        QVERIFY(texts.contains(QStringLiteral("This view is not available yet.")));
        // Only pages get a back button, which must reach onBack. The other kinds sit among further
        // widgets, so they have none and must keep to the available 140.
        if (group == WidgetKindGroup::Page) {
            click(require<QPushButton>(placeholder, QString::fromLatin1(WidgetPlaceholder::kBack)));
            QCOMPARE(backs, 1);
        } else {
            QVERIFY(!findOrNull<QPushButton>(placeholder, QString::fromLatin1(WidgetPlaceholder::kBack)));
            QVERIFY(placeholder->height() <= 140);
        }
        // A new tick reloads nothing: loading is not reported again, and no request was made.
        params.refreshTick = 1;
        hosted->setHostParams(params);
        // Pumps first, so that a second report caused by the tick would already be in the list
        // when it is compared.
        pump(20);
        QCOMPARE(loading, QList<bool>{false});
        QVERIFY(f->backend.requests().empty());
    }

    // The same widget is read after each switch, so the title and message must be translated in
    // place and not only on creation.
    void titlesFollowTheLanguage()
    {
        HostedWidget *hosted = kinds.create(QStringLiteral("price_candlestick"), {}, f->window.get());
        f->window->layout()->addWidget(hosted->widget());
        QVERIFY(labelTexts(hosted->widget()).contains(QStringLiteral("Va Zerud")));
        l10n::CurrentCatalogue::instance().setLocale(QStringLiteral("zh"));
        QVERIFY(labelTexts(hosted->widget()).contains(QStringLiteral("我的图表")));
        QVERIFY(labelTexts(hosted->widget()).contains(QStringLiteral("此视图暂不可用。")));
        l10n::CurrentCatalogue::instance().setLocale(QStringLiteral("ms"));
        QVERIFY(labelTexts(hosted->widget()).contains(QStringLiteral("Carta Saya")));
    }

    // From here on price_candlestick is no longer a placeholder for any later test, which is why
    // the screenshots use market_pulse.
    void aRegisteredWidgetReplacesThePlaceholder()
    {
        QVERIFY(kinds.registerFactory(QStringLiteral("price_candlestick"),
                                      [](const widget_kit::WidgetKind &, const HostedWidgetParams &params, QWidget *parent) {
                                          return new TickRecorder(params, parent);
                                      }));
        QVERIFY(!kinds.isPlaceholder(QStringLiteral("price_candlestick")));
        HostedWidgetParams params;
        params.refreshTick = 3;
        HostedWidget *hosted = kinds.create(QStringLiteral("price_candlestick"), params, f->window.get());
        // create() returns the host interface; the cast proves that the object came from the
        // factory and gives access to its list.
        auto *recorder = dynamic_cast<TickRecorder *>(hosted);
        QVERIFY(recorder);
        params.refreshTick = 4;
        hosted->setHostParams(params);
        // 3 comes from creation and 4 from the update, so both ways of passing parameters reach
        // the widget, each once.
        QCOMPARE(recorder->ticks, (QList<int>{3, 4}));
        // Other kinds keep their placeholders.
        QVERIFY(kinds.isPlaceholder(QStringLiteral("market_pulse")));
    }

    void screenshots_data()
    {
        QTest::addColumn<ui::ThemeMode>("mode");
        QTest::addColumn<QString>("language");
        QTest::newRow("light_en") << ui::ThemeMode::Light << "en";
        QTest::newRow("dark_en") << ui::ThemeMode::Dark << "en";
        QTest::newRow("light_zh") << ui::ThemeMode::Light << "zh";
        QTest::newRow("dark_zh") << ui::ThemeMode::Dark << "zh";
    }
    void screenshots()
    {
        QFETCH(ui::ThemeMode, mode);
        QFETCH(QString, language);
        // Themes and language are set here because init() sets up only the fixture, and they come
        // before create() so that the placeholder is built with the row's look and texts.
        settings::applyAppThemes();
        ui::theme().setMode(mode);
        l10n::CurrentCatalogue::instance().setLocale(language);
        f->window->resize(420, 200);
        HostedWidgetParams params;
        params.availableHeight = 160;
        HostedWidget *hosted = kinds.create(QStringLiteral("market_pulse"), params, f->window.get());
        f->window->layout()->addWidget(hosted->widget());
        pump(30);
        saveScreenshot(f->window.get(), QStringLiteral("widget_placeholder_not_available_") + QString::fromLatin1(QTest::currentDataTag()));
    }
};

QV_TEST_CLASS(WidgetKindsTest)
#include "widget_kinds_test.moc"
