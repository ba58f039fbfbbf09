// Trend Tracker's forward validation against the loopback backend: the first request, one request
// per pair for the dialog's life, a failed pair's own Refresh, the summary's and the stages'
// stand-ins, nothing when signed out, closing mid-request, and the screenshots.
#include "trend_tracker_rig.h"

#include "support/test_registry.h"

#include "analytics/trends/trend_forward_validation.h"
#include "l10n/catalogue.h"
#include "ui/dialogs.h"
#include "ui/theme.h"

#include <QLabel>
#include <QTest>

using namespace testsupport;
using namespace trendtest;
using analytics::ForwardValidationView;

namespace {

// Runs a ForwardValidationView, alone or in its dialog, against a fake backend and checks both the
// texts on screen and the requests the backend recorded. The handler set up in init answers from
// two hashes keyed by "window:horizon", so a test shapes a pair's reply by filling them before
// that pair is asked. Replies are held back for 150 ms, which leaves time to see the ring and
// means that loaded texts have to be polled for. Widgets are found by object name and count only
// while visible, so an empty text doubles as "not loaded yet".
const QString kPerformancePath = QString::fromLatin1(analytics::kTrendPerformancePath);

// A replaced area waits for its deletion, hidden: only shown widgets count.
QWidget *validationShownIn(QWidget *root, const QString &key)
{
    // isVisible() also needs each parent up to the window to be shown, so nothing is found in a
    // view before its show().
    for (QWidget *w : root->findChildren<QWidget *>(key))
        if (w->isVisible())
            return w;
    return nullptr;
}

// An empty result means no shown widget of that key, a widget that is no QLabel, or a label
// without text; qobject_cast passes the null of a failed search through.
QString validationShownText(QWidget *root, const QString &key)
{
    auto *label = qobject_cast<QLabel *>(validationShownIn(root, key));
    return label ? label->text() : QString();
}

} // namespace

// Qt Test runs init and cleanup around each test function, and around each row of a data-driven
// one, so every row gets its own rig and its own request log.
class ForwardValidationTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TrendRig> rig;
    // HTTP status per pair, such as "30:4" to 500; a pair without an entry is answered with 200.
    QHash<QString, int> statuses;
    // Reply body per pair; a pair without an entry gets the performance.json fixture, so different
    // pairs show the same figures unless a test says otherwise.
    QHash<QString, QByteArray> bodies;

    // Builds the key the two hashes use: window_days=30 and horizon_hours=4 give "30:4". A
    // parameter left out of the request leaves its side of the colon empty.
    static QString pair(const RecordedRequest &r)
    {
        return r.query.queryItemValue(QStringLiteral("window_days")) + QLatin1Char(':')
               + r.query.queryItemValue(QStringLiteral("horizon_hours"));
    }
    // Counts the requests for one pair, where requests() counts those for all pairs; comparing
    // both shows which pair was asked again.
    int asked(const QString &key) const
    {
        int n = 0;
        for (const RecordedRequest &r : rig->backend.requestsTo(kPerformancePath))
            n += pair(r) == key ? 1 : 0;
        return n;
    }
    int requests() const { return rig->backend.countOf(kPerformancePath); }
    // Puts the view straight into the rig's window, without the dialog. The layout makes the
    // window its parent, so the view is not deleted here. It is shown explicitly because callers
    // may look for the ring straight away, and a hidden widget would not count.
    ForwardValidationView *open()
    {
        auto *view = new ForwardValidationView(rig->client);
        rig->window->layout()->addWidget(view);
        view->show();
        return view;
    }
    static bool shows(QWidget *view, const char *key) { return validationShownIn(view, QString::fromLatin1(key)); }
    // Takes any root widget, so the screenshots can pass the whole dialog instead of the view.
    static QString metric(QWidget *view, const char *name)
    {
        return validationShownText(view, QString::fromLatin1(ForwardValidationView::kMetricKey) + QLatin1String(name) + QStringLiteral(":value"));
    }
    // Reads one part of a stage row; index 0 and "title" look up the stage key followed by
    // "0:title". The index is the row's place among the rows shown, not in the reply's array.
    static QString stage(QWidget *view, int index, const char *part)
    {
        return validationShownText(view, QString::fromLatin1(ForwardValidationView::kStageKey) + QString::number(index) + QLatin1Char(':')
                                   + QLatin1String(part));
    }

private Q_SLOTS:
    void init()
    {
        rig = std::make_unique<TrendRig>();
        rig->signIn();
        // The hashes belong to the test object, which outlives a single test, so entries of the
        // previous test would otherwise still apply.
        statuses.clear();
        bodies.clear();
        // The hashes are read when a request arrives, not when the handler is set, so a change
        // made in the middle of a test holds from the next request on.
        rig->backend.onHandler("GET", kPerformancePath, [this](const RecordedRequest &request) {
            const QString key = pair(request);
            FakeResponse response = FakeResponse::json(
                statuses.value(key, 200), bodies.value(key, FakeBackend::fixture(QStringLiteral("analytics/trend_tracker/performance.json"))));
            // Long enough for the ring to be seen before the reply; the waits below that look for
            // late requests are measured against it.
            response.delayMs = 150;
            return response;
        });
    }
    void cleanup()
    {
        // The rig goes first, so its widgets no longer exist when the theme and the language
        // change back. Both are shared by the whole process and would otherwise leak into the next
        // test's English texts.
        rig.reset();
        ui::theme().setMode(ui::ThemeMode::Light);
        l10n::CurrentCatalogue::instance().setLocale(u"en");
    }

    // 30 days and 4 hours first, without a time zone; 30d, 7d, 30d asks twice; the summary and
    // the stages as read from the reply.
    void firstRequestAndPairs()
    {
        ForwardValidationView *view = open();
        // Checked without waiting: the ring has to be there from the start, before any reply.
        QVERIFY(shows(view, ForwardValidationView::kRing));
        QTRY_VERIFY_WITH_TIMEOUT(!metric(view, "samples").isEmpty(), 10000);
        const RecordedRequest first = rig->backend.requestsTo(kPerformancePath).first();
        QStringList names;
        for (const auto &item : first.query.queryItems())
            names << item.first;
        // Compares names and order exactly, so an extra parameter such as a time zone fails here.
        QCOMPARE(names, QStringList({"window_days", "horizon_hours"}));
        QCOMPARE(pair(first), QStringLiteral("30:4"));
        QCOMPARE(first.header("Authorization"), QByteArray("Bearer tok-trend"));

        QCOMPARE(metric(view, "samples"), QStringLiteral("48"));
        QCOMPARE(metric(view, "favorable"), QStringLiteral("58.3%"));
        // The arrow carries the sign: a gain reads ▲ and a loss ▼, with the number itself written
        // without a minus.
        QCOMPARE(metric(view, "average"), QStringLiteral("▲0.42%"));
        QCOMPARE(metric(view, "median"), QStringLiteral("▼0.25%"));
        QCOMPARE(metric(view, "verdict"), QStringLiteral("Favorable"));
        QVERIFY(!shows(view, ForwardValidationView::kCollecting));
        // The element that is no object is skipped; a stage without a code (or a null one) is Dormant;
        // a stage without a rate reads 0.0%, without an average "-", without a verdict Collecting.
        QCOMPARE(stage(view, 0, "title"), QStringLiteral("Accelerating"));
        QCOMPARE(stage(view, 0, "subtitle"), QStringLiteral("Samples 21 · Favorable 61.9% · Average ▲0.61%"));
        QCOMPARE(stage(view, 0, "trailing"), QStringLiteral("Favorable"));
        QCOMPARE(stage(view, 1, "title"), QStringLiteral("Dormant"));
        QCOMPARE(stage(view, 1, "trailing"), QStringLiteral("Unfavorable"));
        QCOMPARE(stage(view, 2, "subtitle"), QStringLiteral("Samples 18 · Favorable 0.0% · Average -"));
        QCOMPARE(stage(view, 2, "trailing"), QStringLiteral("Mixed"));
        QCOMPARE(stage(view, 3, "title"), QStringLiteral("Dormant"));
        QCOMPARE(stage(view, 3, "trailing"), QStringLiteral("Collecting"));
        // Rows are numbered without a gap for the skipped element, so the four stages end at 3.
        QVERIFY(!findOrNull(view, QString::fromLatin1(ForwardValidationView::kStageKey) + QStringLiteral("4")));

        view->selectWindow(7);
        QTRY_VERIFY_WITH_TIMEOUT(shows(view, ForwardValidationView::kRing), 10000);
        // Goes back while the 7-day reply may still be on its way; 30 days must come from the
        // cache, and the late reply must not replace it or bring the ring back.
        view->selectWindow(30);
        QTRY_COMPARE_WITH_TIMEOUT(metric(view, "samples"), QStringLiteral("48"), 10000);
        QVERIFY(!shows(view, ForwardValidationView::kRing));
        view->selectWindow(7);
        QTRY_VERIFY_WITH_TIMEOUT(!metric(view, "samples").isEmpty(), 10000);
        view->selectHorizon(24);
        // The count is awaited before the text, because 7:24 returns the same fixture as 7:4 and
        // the samples figure alone could not tell which pair is shown.
        QTRY_COMPARE_WITH_TIMEOUT(requests(), 3, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!metric(view, "samples").isEmpty(), 10000);
        view->selectHorizon(4);
        view->selectWindow(30);
        // Twice the reply's delay, so that a needless fourth request would have been recorded by
        // now.
        pump(300);
        QCOMPARE(asked(QStringLiteral("30:4")), 1);
        QCOMPARE(asked(QStringLiteral("7:4")), 1);
        // One for 30:4 and one for 7:4 leave exactly one for 7:24.
        QCOMPARE(requests(), 3);
    }

    // A failed pair shows its Refresh and stays failed when seen again; Refresh asks that pair once more.
    void refreshAfterFailure()
    {
        // Only this pair fails; 7 days still gets its 200, which shows that a failure stays with
        // its own pair.
        statuses.insert(QStringLiteral("30:4"), 500);
        ForwardValidationView *view = open();
        QTRY_VERIFY_WITH_TIMEOUT(shows(view, ForwardValidationView::kError), 10000);
        QCOMPARE(validationShownText(view, QString::fromLatin1(ForwardValidationView::kError)),
                 QStringLiteral("Could not load forward validation. Please try again."));
        view->selectWindow(7);
        QTRY_VERIFY_WITH_TIMEOUT(!metric(view, "samples").isEmpty(), 10000);
        view->selectWindow(30);
        QTRY_VERIFY_WITH_TIMEOUT(shows(view, ForwardValidationView::kError), 10000);
        // Coming back to the failed pair shows the stored failure without asking again.
        QCOMPARE(asked(QStringLiteral("30:4")), 1);
        // Must come before the click, since the handler looks up the status when the new request
        // arrives.
        statuses.clear();
        click(require(view, QString::fromLatin1(ForwardValidationView::kRefresh)));
        QTRY_VERIFY_WITH_TIMEOUT(!metric(view, "samples").isEmpty(), 10000);
        QCOMPARE(asked(QStringLiteral("30:4")), 2);
        QCOMPARE(asked(QStringLiteral("7:4")), 1);
    }

    // An empty verdict marks the rows that expect the empty message instead of metrics; their
    // other expected texts are not looked at.
    void summaryFallbacks_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("favorable");
        QTest::addColumn<QString>("average");
        QTest::addColumn<QString>("verdict");
        QTest::addColumn<bool>("collectingNote");
        QTest::newRow("no rate, no returns") << QByteArray(R"({"summary": {"sample_count": 5, "verdict": "mixed"}})")
                                             << "-" << "-" << "Mixed" << false;
        // A rate sent as a string is still read as a number, "40" to 40.0%, and an average of
        // exactly 0 gets no arrow. The missing verdict is labelled Collecting, yet without the
        // note.
        QTest::newRow("no verdict") << QByteArray(R"({"summary": {"sample_count": 5, "hit_rate_pct": "40", "average_return_pct": 0}})")
                                    << "40.0%" << "0.00%" << "Collecting" << false;
        QTest::newRow("collecting") << QByteArray(R"({"summary": {"sample_count": 5, "hit_rate_pct": null, "verdict": "collecting"}})")
                                    << "-" << "-" << "Collecting" << true;
        // The label falls back to Collecting for an unknown code, while the note needs the exact
        // lower-case code.
        QTest::newRow("Collecting spelt otherwise") << QByteArray(R"({"summary": {"sample_count": 5, "verdict": "Collecting"}})")
                                                    << "-" << "-" << "Collecting" << false;
        // Holds a stage on purpose: with zero samples the stages are left out as well as the
        // metrics.
        QTest::newRow("no samples") << QByteArray(R"({"summary": {"sample_count": 0}, "by_lifecycle": [{"lifecycle": "failed"}]})")
                                    << QString() << QString() << QString() << false;
        QTest::newRow("no summary") << QByteArray(R"({"by_lifecycle": []})") << QString() << QString() << QString() << false;
    }
    void summaryFallbacks()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, favorable);
        QFETCH(QString, average);
        QFETCH(QString, verdict);
        QFETCH(bool, collectingNote);
        // Has to be in place before open(), as the view asks for 30:4 by itself.
        bodies.insert(QStringLiteral("30:4"), body);
        ForwardValidationView *view = open();
        if (verdict.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(shows(view, ForwardValidationView::kEmpty), 10000);
            QCOMPARE(validationShownText(view, QString::fromLatin1(ForwardValidationView::kEmpty)),
                     QStringLiteral("No mature forward outcomes in this window yet."));
            QVERIFY(!findOrNull(view, QString::fromLatin1(ForwardValidationView::kStageKey) + QStringLiteral("0")));
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(!metric(view, "samples").isEmpty(), 10000);
        QCOMPARE(metric(view, "favorable"), favorable);
        QCOMPARE(metric(view, "average"), average);
        QCOMPARE(metric(view, "verdict"), verdict);
        QCOMPARE(shows(view, ForwardValidationView::kCollecting), collectingNote);
    }

    // "Favorable" as a verdict and as a metric are two entries: alike in English, not in Chinese.
    void twoFavorables()
    {
        auto &catalogue = l10n::CurrentCatalogue::instance();
        const l10n::AppLocalizations &l = l10n::catalogueOf(nullptr);
        QCOMPARE(l.ttVerdictFavorable(), l.ttValidationFavorable());
        for (const char16_t *language : {u"zh", u"zh_Hant"}) {
            catalogue.setLocale(language);
            // The catalogue is fetched again after each switch, so the texts compared are those of
            // the language just set.
            const l10n::AppLocalizations &zh = l10n::catalogueOf(nullptr);
            QVERIFY(zh.ttVerdictFavorable() != zh.ttValidationFavorable());
        }
    }

    // Signed out the button opens nothing and asks nothing.
    void signedOut()
    {
        // An empty token is the signed-out state; it replaces the one signIn() set in init.
        rig->session.setToken(QString());
        analytics::TrendTrackerState state(rig->services());
        run(analytics::showForwardValidation(state, rig->window.get()));
        QVERIFY(!ui::currentModal(rig->window.get()));
        // Gives a request sent by mistake time to reach the backend before the count is taken.
        pump(50);
        QCOMPARE(requests(), 0);
    }

    // Closing mid-request: the request ends into a cache nobody shows; nothing crashes.
    void closeMidRequest()
    {
        analytics::TrendTrackerState state(rig->services());
        // Started detached so that the test carries on while the dialog is open and can close it
        // itself.
        ui::startDetached(rig->window.get(), analytics::showForwardValidation(state, rig->window.get()), "test: ");
        QTRY_VERIFY_WITH_TIMEOUT(shownTopLevel(QString::fromLatin1(ForwardValidationView::kDialog)), 10000);
        auto *view = shownTopLevel(QString::fromLatin1(ForwardValidationView::kDialog))->findChild<ForwardValidationView *>();
        QVERIFY(view);
        // Any widget inside the dialog will do to name the dialog to close; here it is the view.
        ui::popDialog(view);
        QTRY_VERIFY_WITH_TIMEOUT(!shownTopLevel(QString::fromLatin1(ForwardValidationView::kDialog)), 10000);
        // Polled, because the dialog may be gone before its request has reached the backend.
        QTRY_COMPARE_WITH_TIMEOUT(requests(), 1, 10000);
        // Outlasts the 150 ms delay, so the reply arrives while `state` still exists and after the
        // view was closed.
        pump(300);
    }

    void screenshots_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("language");
        // Two states in two themes make four English rows; the two rows below add other languages.
        // Each row's tag is also the name of its screenshot.
        for (const char *state : {"loaded", "failed"})
            for (const char *theme : {"light", "dark"})
                QTest::addRow("forward_validation_%s_%s", state, theme) << QString::fromLatin1(state) << QString::fromLatin1(theme) << "en";
        QTest::newRow("forward_validation_loaded_light_ms") << "loaded" << "light" << "ms";
        QTest::newRow("forward_validation_loaded_dark_zh_Hant") << "loaded" << "dark" << "zh_Hant";
    }
    void screenshots()
    {
        QFETCH(QString, state);
        QFETCH(QString, theme);
        QFETCH(QString, language);
        // Theme and language are set before the dialog is built, so it is created with them.
        ui::theme().setMode(theme == u"dark" ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        l10n::CurrentCatalogue::instance().setLocale(language);
        if (state == u"failed")
            statuses.insert(QStringLiteral("30:4"), 500);
        rig->window->resize(900, 640);
        analytics::TrendTrackerState tracker(rig->services());
        ui::startDetached(rig->window.get(), analytics::showForwardValidation(tracker, rig->window.get()), "test: ");
        QTRY_VERIFY_WITH_TIMEOUT(shownTopLevel(QString::fromLatin1(ForwardValidationView::kDialog)), 10000);
        QWidget *dialog = shownTopLevel(QString::fromLatin1(ForwardValidationView::kDialog));
        // Waits for the final state, or the picture would show the ring.
        if (state == u"failed")
            QTRY_VERIFY_WITH_TIMEOUT(shows(dialog, ForwardValidationView::kError), 10000);
        else
            QTRY_VERIFY_WITH_TIMEOUT(!metric(dialog, "samples").isEmpty(), 10000);
        // Lets pending layout and paint events run before the picture is taken.
        QCoreApplication::processEvents();
        saveScreenshot(dialog, QString::fromLatin1(QTest::currentDataTag()));
        // The dialog is closed and gone before `tracker`, which it was opened with, leaves scope.
        ui::popDialog(dialog->findChild<ForwardValidationView *>());
        QTRY_VERIFY_WITH_TIMEOUT(!shownTopLevel(QString::fromLatin1(ForwardValidationView::kDialog)), 10000);
    }
};

QV_TEST_CLASS(ForwardValidationTest)
#include "trend_forward_validation_test.moc"
