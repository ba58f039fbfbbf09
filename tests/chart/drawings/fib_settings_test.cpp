// The Fibonacci settings: the anchor date-time and price texts, snapping and swapping; the dialog as
// a widget (side dialog or bottom sheet, one at a time, the preview and its end however the dialog
// closes, the level limits and ratio checks, refused saves, colours, Reset, the defaults for new
// drawings, a save after the other chart of the symbol reloaded the document), with screenshots.
#include "drawing_test_fixtures.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "chart/drawings/drawing_change_channel.h"
#include "chart/drawings/drawing_controller.h"
#include "chart/drawings/fib_anchors_tab.h"
#include "chart/drawings/fib_settings_dialog.h"
#include "core/number_text.h"
#include "core/zoned_time.h"
#include "l10n/catalogue.h"
#include "platform/preferences.h"
#include "platform/test_doubles.h"
#include "settings/app_theme.h"
#include "ui/async.h"
#include "ui/dialogs.h"
#include "ui/theme.h"
#include "ui/widgets/painted_text.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <limits>
#include <stdexcept>

using namespace drawingtest;
using namespace drawings;
using testsupport::findOrNull;
using testsupport::require;

namespace fibtest {

// 2024-03-05 09:07:00 UTC.
constexpr double kOpen = 1709629620000.0;

// The text needs its trailing Z: without an offset Qt reads an ISO date as local time, and the
// expected values would then depend on the machine's zone. The result is a double because anchor
// times are held as doubles.
double utcMs(const char *iso) { return double(QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toMSecsSinceEpoch()); }

// By default anchor 1 sits at 09:07 UTC at 65000 and anchor 2 one hour later at 60000, a falling
// pair with different times and prices. `fib` has to be filled because the tests dereference that
// optional without checking it.
ChartDrawing fibDrawing(const QString &id, double t1 = kOpen, double p1 = 65000.0, double t2 = kOpen + drawingtest::kHourMs, double p2 = 60000.0)
{
    ChartDrawing d;
    d.id = id;
    d.tool = DrawingTool::Fibonacci;
    d.points = {{t1, p1}, {t2, p2}};
    d.color = kDefaultFibColor;
    d.fib = FibSettings{};
    d.timeframe = QStringLiteral("1h");
    return d;
}

// Loads the guest document and spins the event loop until the controller reports that it is idle,
// for at most 2 seconds. A timeout marks the test as failed but returns from this helper alone, so
// the caller still runs on.
void loadController(DrawingController &c)
{
    QCoro::Task<void> task = c.loadDrawings(kGuestKey, std::nullopt, QStringLiteral("1h"), std::nullopt);
    QTRY_VERIFY_WITH_TIMEOUT(!c.isLoading(), 2000);
}

QCoro::Task<std::optional<quint32>> noColour(QWidget *, quint32) { co_return std::nullopt; }

// A window with one controller holding Fibonacci drawings "1" and "2", and the settings of one.
struct FibBench {
    // Member order matters here. The controller is built from references to `store` and `changes`,
    // so both come before it, and `window` comes after it so that the window, with any dialog
    // still inside, is destroyed while the controller is alive.
    platform::MemoryPreferenceStore store;
    DrawingChangeChannel changes;
    DrawingController controller{store, changes};
    QWidget window;
    std::optional<quint32> answer;  // what the colour dialog double answers
    // Counts the calls of the picker. A cancelled pick changes nothing in the dialog, so this
    // count is what a test can wait for to know that the pick has happened.
    int picks = 0;
    // Set by the callback that runs when the task of openFibonacciSettings ends; open() clears it
    // first, so it speaks of the latest opening.
    bool openDone = false;
    // Found again by open() and owned by the widget tree of `window`, not by the bench.
    FibonacciSettingsDialog *dialog = nullptr;

    // A width below 700 gives the bottom sheet, the default 1280 the side dialog. The document is
    // loaded before the two drawings are put in. Putting them in leaves one undo step, which is
    // why tests expect an undo depth of 1 when nothing was saved and 2 after a save.
    explicit FibBench(int width = 1280, int height = 800)
    {
        loadController(controller);
        controller.replaceDrawings({fibDrawing(QStringLiteral("1")), fibDrawing(QStringLiteral("2"), kOpen, 100.0, kOpen + drawingtest::kHourMs, 90.0)});
        window.resize(width, height);
        new QVBoxLayout(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    // The lambda reads `answer` when a colour is asked for, not when the dialog opens, so a test
    // can set a new answer before each click. It captures the bench by pointer and must not be
    // called after the bench is gone.
    FibColourPicker picker()
    {
        return [this](QWidget *, quint32) -> QCoro::Task<std::optional<quint32>> {
            ++picks;
            co_return answer;
        };
    }

    // The reference points into the controller's own list. A test that compares the state before
    // and after an action therefore takes a copy first, as the controller may replace the list.
    const ChartDrawing &stored(const QString &id = QStringLiteral("1")) const
    {
        for (const ChartDrawing &d : controller.drawings())
            if (d.id == id)
                return d;
        // An exception, because a QVERIFY returns without a value and this method has to hand back
        // a reference.
        throw std::logic_error("no drawing");
    }

    // Opens the settings of drawing `id` with candles for snapping; the dialog shows at once.
    void open(const QString &id = QStringLiteral("1"), std::vector<double> times = {}, std::vector<double> highs = {},
              std::vector<double> lows = {})
    {
        openDone = false;
        // The argument order differs from that of open(): highs, lows, then times. All three are
        // vectors of double, so the compiler would not notice if they were mixed up.
        QCoro::Task<void> task = openFibonacciSettings(&window, controller, stored(id), std::move(highs), std::move(lows),
                                                       std::move(times), QStringLiteral("Europe/Berlin"), picker());
        // The task runs up to its first suspension inside this call, and the dialog has to exist
        // by then, since the next line looks it up without waiting. The callback fires later, once
        // the dialog has closed and the task has ended.
        ui::startDetached(&window, std::move(task), "Test settings failed: ", [this] { openDone = true; });
        dialog = findOrNull<FibonacciSettingsDialog>(&window, QString::fromLatin1(FibonacciSettingsDialog::kDialog));
        QVERIFY(dialog);
        testsupport::pump(5);
    }

    // Looks the widget up by key at every call instead of keeping pointers, because removing a
    // level or a reset makes the level rows again. Two overloads exist because fixed keys are char
    // pointers while row keys are built as QString.
    template<typename T>
    T *get(const QString &key) { return require<T>(dialog, key); }
    template<typename T>
    T *get(const char *key) { return require<T>(dialog, QString::fromLatin1(key)); }
    void clickSave() { testsupport::click(get<QPushButton>(FibonacciSettingsDialog::kSave)); }
    // Replaces the text key by key, so the dialog sees every intermediate text and may take one of
    // them. Typing "10.5" into a ratio passes through "10", which is accepted, and 10 stays when
    // the last key makes the text invalid.
    void type(const QString &key, const QString &text)
    {
        QLineEdit *input = get<QLineEdit>(key);
        input->setFocus();
        input->selectAll();
        QTest::keyClicks(input, text);
    }
    // Both halves are needed: the task must have ended and no modal may be left over the window.
    // It turns true through the event loop, so tests wait for it with QTRY_VERIFY.
    bool closed() { return openDone && !ui::currentModal(&window); }
    // Returns a copy of the options being edited, not of the stored ones; compare with stored(),
    // which stays unchanged until Save.
    FibSettings options() const { return *dialog->edited().fib; }
};

} // namespace fibtest

using namespace fibtest;

// The first tests call the text, time and candle functions directly, without a window. The last
// three go through FibBench to check that the anchors tab applies the same rules to typed texts
// and to its snap and swap buttons.
class FibAnchorsTest : public QObject {
    Q_OBJECT
private slots:
    // The zone names are checked against the system's zones.
    void initTestCase() { platform::installTestDoubles(); }
    void cleanupTestCase() { platform::uninstallAll(); }

    void parseAnchorDateTime_data()
    {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("utc");  // empty: refused
        QTest::newRow("T and no seconds") << "UTC" << "2024-03-05T09:07" << "2024-03-05T09:07:00Z";
        QTest::newRow("blank and seconds, trimmed") << "UTC" << " 2024-03-05 09:07:05 " << "2024-03-05T09:07:05Z";
        // Month and day need two digits each; the text is not completed to 2024-03-05.
        QTest::newRow("one-digit month and day") << "UTC" << "2024-3-5 09:07" << "";
        QTest::newRow("lower-case t") << "UTC" << "2024-03-05t09:07" << "";
        // A valid epoch time all the same, so the refusal comes from the range of years that is
        // accepted and not from the calendar.
        QTest::newRow("1970 too early") << "UTC" << "1970-06-01 00:00:00" << "";
        // The last second that is accepted; the next row, one second later, is refused.
        QTest::newRow("2200 last year") << "UTC" << "2200-12-31 23:59:59" << "2200-12-31T23:59:59Z";
        QTest::newRow("2201 too late") << "UTC" << "2201-01-01 00:00:00" << "";
        QTest::newRow("2023-02-29") << "UTC" << "2023-02-29 10:00:00" << "";
        QTest::newRow("2024-02-29") << "UTC" << "2024-02-29 10:00:00" << "2024-02-29T10:00:00Z";
        QTest::newRow("31 April") << "UTC" << "2024-04-31 10:00" << "";
        QTest::newRow("month 13") << "UTC" << "2024-13-01 10:00" << "";
        QTest::newRow("hour 24") << "UTC" << "2024-01-01 24:00" << "";
        QTest::newRow("minute 60") << "UTC" << "2024-01-01 10:60" << "";
        // Berlin is one hour ahead of UTC in winter, so 10:07 local time is 09:07 UTC, the instant
        // of kOpen.
        QTest::newRow("Berlin winter") << "Europe/Berlin" << "2024-03-05 10:07:00" << "2024-03-05T09:07:00Z";
        // On this day the clocks go from 02:00 straight to 03:00, so 02:30 does not exist. It is
        // refused rather than moved to a neighbouring time.
        QTest::newRow("Berlin spring-forward gap") << "Europe/Berlin" << "2024-03-31 02:30:00" << "";
        // Summer time has begun, two hours ahead of UTC, so 03:30 local time is 01:30 UTC.
        QTest::newRow("Berlin after the gap") << "Europe/Berlin" << "2024-03-31 03:30:00" << "2024-03-31T01:30:00Z";
    }
    void parseAnchorDateTime()
    {
        QFETCH(QString, zone);
        QFETCH(QString, text);
        QFETCH(QString, utc);
        const QTimeZone location = anchorTimeZone(zone);
        QVERIFY(location.isValid());
        // The namespace has to be written out, because the test method of the same name hides the
        // function inside this class.
        const std::optional<double> parsed = drawings::parseAnchorDateTime(location, text);
        if (utc.isEmpty()) {
            // On failure the message shows which instant was wrongly accepted. value_or keeps the
            // message from dereferencing an empty result in the case where the test passes.
            QVERIFY2(!parsed, qPrintable(QString::number(parsed.value_or(0), 'f', 0)));
            return;
        }
        QVERIFY(parsed);
        QCOMPARE(*parsed, utcMs(utc.toLatin1().constData()));
        // What is written back reads as the same instant.
        QCOMPARE(drawings::parseAnchorDateTime(location, formatAnchorDateTime(location, *parsed)), parsed);
    }

    void formatsInTheZoneToTheNearestMillisecond()
    {
        const QTimeZone berlin = anchorTimeZone(QStringLiteral("Europe/Berlin"));
        // kOpen is 09:07 UTC, and Berlin adds one hour in March.
        QCOMPARE(formatAnchorDateTime(berlin, kOpen), QStringLiteral("2024-03-05 10:07:00"));
        // 999.6 ms rounds up to the next second.
        QCOMPARE(formatAnchorDateTime(berlin, kOpen + 59999.6), QStringLiteral("2024-03-05 10:08:00"));
        // In July Berlin adds two hours, so the offset has to come from the date itself and not
        // from the zone alone.
        QCOMPARE(formatAnchorDateTime(berlin, utcMs("2024-07-01T00:00:00Z")), QStringLiteral("2024-07-01 02:00:00"));
        // A time that is not a number gives an empty text instead of some made-up date.
        QCOMPARE(formatAnchorDateTime(berlin, std::numeric_limits<double>::quiet_NaN()), QString());
        // An unknown zone name falls back to UTC, so a caller gets a usable zone for whatever name
        // it passes.
        QCOMPARE(anchorTimeZone(QStringLiteral("Not/AZone")), QTimeZone::utc());
    }

    void zonedDateTimeFromMs()
    {
        const QDateTime utc = zoned::zonedDateTimeFromMs(QTimeZone::utc(), qint64(kOpen));
        QCOMPARE(utc.offsetFromUtc(), 0);
        QCOMPARE(utc.timeZoneAbbreviation(), QStringLiteral("UTC"));
        // Noon UTC is 14:00 in Berlin in summer, an offset of 7200 seconds.
        const QDateTime summer = zoned::zonedDateTimeFromMs(QTimeZone("Europe/Berlin"), qint64(utcMs("2024-07-01T12:00:00Z")));
        QCOMPARE(summer.time(), QTime(14, 0));
        QCOMPARE(summer.offsetFromUtc(), 7200);
        // One millisecond past the limit throws instead of returning an invalid date that would
        // have to be checked by the caller.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, zoned::zonedDateTimeFromMs(QTimeZone::utc(), zoned::kMaxEpochMs + 1));
    }

    // The texts carry the fewest digits that still read back as the same double, and whole numbers
    // keep a ".0". Plain decimals run from 1e-6 up to at least 1e20; 5e-7 and 1e21 are written
    // with an exponent and then without a ".0".
    void shortestTexts_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("decimals") << 65000.5 << "65000.5";
        QTest::newRow("whole") << 65000.0 << "65000.0";
        QTest::newRow("ratio") << 0.236 << "0.236";
        QTest::newRow("one") << 1.0 << "1.0";
        QTest::newRow("negative") << -0.5 << "-0.5";
        // The sum is not exactly 0.3, so a text rounded to "0.3" would read back as a different
        // number; all 17 digits are needed.
        QTest::newRow("round trip digits") << 0.1 + 0.2 << "0.30000000000000004";
        QTest::newRow("1e-6 stays decimal") << 1e-6 << "0.000001";
        QTest::newRow("below 1e-6") << 5e-7 << "5e-7";
        QTest::newRow("below 1e-6 with digits") << 1.5e-7 << "1.5e-7";
        QTest::newRow("1e20 decimal") << 1e20 << "100000000000000000000.0";
        QTest::newRow("1e21 exponent") << 1e21 << "1e+21";
        QTest::newRow("zero") << 0.0 << "0.0";
    }
    void shortestTexts()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(anchorPriceText(value), text);
        // The reverse direction on the same rows: whatever is written into a price or ratio field
        // must be read again without loss, exponents included.
        QCOMPARE(parseDecimalText(text), std::optional<double>(value));
    }

    void nearestCandlePrefersTheEarlierOnATie()
    {
        const std::vector<double> times = {1000, 2000, 3000};
        // 1500 is 500 away from both 1000 and 2000, and index 0 wins.
        QCOMPARE(nearestCandleIndex(times, 1500), std::optional<std::size_t>(0));
        QCOMPARE(nearestCandleIndex(times, 2500), std::optional<std::size_t>(1));
        // 2501 is 501 away from 2000 but 499 from 3000, so one unit past the middle is enough to
        // move on to index 2.
        QCOMPARE(nearestCandleIndex(times, 2501), std::optional<std::size_t>(2));
        QCOMPARE(nearestCandleIndex({}, 1), std::nullopt);
    }

    void untouchedDateKeepsMillisecondsAndEqualPricesChangeNothing()
    {
        FibBench b;
        ChartDrawing d = b.stored();
        // The date field shows whole seconds, so these 123 ms are not visible in it. They would be
        // lost if an edit of the price read the time back from the text.
        d.points[0].time = kOpen + 123.0;
        b.controller.updateDrawing(d);
        b.open();
        b.type(QStringLiteral("fib-price-0"), QStringLiteral("64000.25"));
        QCOMPARE(b.dialog->edited().points[0], (DrawingPoint{kOpen + 123.0, 64000.25}));
        QCOMPARE(b.controller.previewDrawing()->points[0].price, 64000.25);
        // Typing the date makes it whole seconds.
        b.type(QStringLiteral("fib-date-0"), QStringLiteral("2024-03-05 10:08"));
        // 10:08 in Berlin is 09:08 UTC, one minute after kOpen, and the 123 ms are gone.
        QCOMPARE(b.dialog->edited().points[0].time, kOpen + 60000.0);
        // The second anchor at the first's price is not taken (it keeps the last text typed
        // before it), nor is a local time the clocks skip.
        b.type(QStringLiteral("fib-price-1"), QStringLiteral("64000.25"));
        // The keys pass through "64000.2", which differs from the first anchor's 64000.25 and is
        // taken. The last key makes the prices equal, so that step is refused and 64000.2 stays.
        QCOMPARE(b.dialog->edited().points[1].price, 64000.2);
        const ChartDrawing before = b.dialog->edited();
        // The comparison after it also shows that no shorter text on the way, such as "2024-03-31
        // 02:3", was taken as a date.
        b.type(QStringLiteral("fib-date-0"), QStringLiteral("2024-03-31 02:30"));
        QCOMPARE(b.dialog->edited(), before);
        // Save goes by the texts in the fields, not just by the last values that were taken. It is
        // refused here although edited() still holds a usable drawing, and the stored anchor keeps
        // its 123 ms.
        b.clickSave();
        QVERIFY(b.dialog->invalid());
        QCOMPARE(b.stored().points[0].time, kOpen + 123.0);
    }

    void snapTieTakesTheEarlierCandleAndSwapTwiceRestores()
    {
        FibBench b;
        // Anchor 1 at kOpen + 1 h, exactly between the candles at kOpen and kOpen + 2 h.
        ChartDrawing d = b.stored();
        d.points[0].time = kOpen + drawingtest::kHourMs;
        // Anchor 2 lies exactly on the second candle, whose low is set to 0 below, so snapping it
        // to the low meets a value that must not be used.
        d.points[1].time = kOpen + 2 * drawingtest::kHourMs;
        b.controller.updateDrawing(d);
        b.open(QStringLiteral("1"), {kOpen, kOpen + 2 * drawingtest::kHourMs}, {66000.0, 67000.0}, {59000.0, 0.0});
        testsupport::click(b.get<QPushButton>("fib-snap-high-0"));
        // Snapping moves both parts of the anchor: the time goes from kOpen + 1 h to the earlier
        // candle at kOpen, and the price becomes that candle's high, 66000.
        QCOMPARE(b.dialog->edited().points[0], (DrawingPoint{kOpen, 66000.0}));
        QCOMPARE(b.get<QLineEdit>("fib-price-0")->text(), QStringLiteral("66000.0"));
        QCOMPARE(b.get<QLineEdit>("fib-date-0")->text(), QStringLiteral("2024-03-05 10:07:00"));
        // A candle without a positive value is not snapped to.
        const ChartDrawing before = b.dialog->edited();
        testsupport::click(b.get<QPushButton>("fib-snap-low-1"));
        QCOMPARE(b.dialog->edited(), before);

        auto *swap = b.get<QPushButton>(FibAnchorsTab::kSwap);
        testsupport::click(swap);
        // The swap exchanges whole anchors, time and price together, and rewrites the fields: the
        // first price now reads 60000.0, which was the second one.
        QCOMPARE(b.dialog->edited().points[0], before.points[1]);
        QCOMPARE(b.get<QLineEdit>("fib-price-0")->text(), QStringLiteral("60000.0"));
        swap->setFocus();
        // The second swap is made with the keyboard, so the focused button has to react to Space
        // as it does to a click.
        QTest::keyClick(swap, Qt::Key_Space);
        QCOMPARE(b.dialog->edited(), before);
    }

    void snapButtonsNeedMatchingSeries()
    {
        FibBench b;
        // Two candle times but one high and no lows: an index found in the times could lie beyond
        // the end of the prices, so the buttons are disabled when the lengths differ.
        b.open(QStringLiteral("1"), {kOpen, kOpen + drawingtest::kHourMs}, {66000.0}, {});
        QVERIFY(!b.get<QPushButton>("fib-snap-high-0")->isEnabled());
        QVERIFY(!b.get<QPushButton>("fib-snap-low-1")->isEnabled());
    }
};

// Each test builds its own FibBench and drives the dialog through its widgets, then compares three
// states: the dialog's draft from edited(), the controller's preview, and the stored drawing,
// which may change on Save but not before.
class FibSettingsDialogTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        platform::installTestDoubles();
        settings::applyAppThemes();
    }
    void cleanupTestCase() { platform::uninstallAll(); }
    // Runs after every test function and data row, also when a check failed halfway. Theme mode
    // and locale are shared by the whole process, so a value left behind would change the tests
    // that follow.
    void cleanup()
    {
        ui::theme().setMode(ui::ThemeMode::Dark);
        l10n::CurrentCatalogue::instance().setLocale(QStringLiteral("en"));
    }

    void sideDialogFromSevenHundredPixels_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("side");
        QTest::newRow("699: bottom sheet") << 699 << false;
        QTest::newRow("700: side dialog") << 700 << true;
    }
    void sideDialogFromSevenHundredPixels()
    {
        QFETCH(int, width);
        QFETCH(bool, side);
        FibBench b(width, 800);
        b.open();
        // The dialog is placed inside a panel, and it is the panel that has the geometry under
        // test.
        const QRect panel = b.dialog->parentWidget()->geometry();
        QCOMPARE(panel, side ? fibSideDialogRect(QSize(width, 800)) : fibBottomSheetRect(QSize(width, 800)));
        if (side) {
            QCOMPARE(panel.width(), 560);
            QCOMPARE(panel.height(), 704);
            QVERIFY(panel.right() < width && panel.left() > width / 2 - 560);
        } else {
            QCOMPARE(panel.height(), 760);
            // QRect::bottom() is top + height - 1, so 799 means that the sheet touches the lower
            // edge of the 800 pixel window.
            QCOMPARE(panel.bottom(), 799);
        }
    }

    void secondOpenIsIgnoredAndThePreviewShowsTheStoredDrawing()
    {
        FibBench b;
        b.open();
        QCOMPARE(*b.controller.previewDrawing(), b.stored());
        bool secondDone = false;
        QCoro::Task<void> second = openFibonacciSettings(&b.window, b.controller, b.stored(QStringLiteral("2")), {}, {}, {},
                                                         QStringLiteral("UTC"));
        // With a dialog already open the second task has nothing to wait for and ends by itself.
        // The preview must still be of drawing "1", so the refused call may not have touched it.
        ui::startDetached(&b.window, std::move(second), "Test settings failed: ", [&] { secondDone = true; });
        QTRY_VERIFY(secondDone);
        QCOMPARE(b.window.findChildren<FibonacciSettingsDialog *>().size(), 1);
        QCOMPARE(b.controller.previewDrawing()->id, QStringLiteral("1"));
    }

    void previewFollowsEditsAndEndsHoweverTheDialogCloses_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("cancel") << "cancel";
        QTest::newRow("close button") << "close";
        QTest::newRow("outside click") << "outside";
        QTest::newRow("escape") << "escape";
    }
    void previewFollowsEditsAndEndsHoweverTheDialogCloses()
    {
        QFETCH(QString, way);
        FibBench b;
        b.open();
        const ChartDrawing stored = b.stored();
        auto *slider = b.get<QSlider>(FibonacciSettingsDialog::kWidth);
        slider->setFocus();
        QTest::keyClick(slider, Qt::Key_Right);
        QTest::keyClick(slider, Qt::Key_Right);
        // Two key steps bring the width to 1.5 in the preview while the stored drawing stays as it
        // was.
        QCOMPARE(b.controller.previewDrawing()->fib->width, 1.5);
        QCOMPARE(b.stored(), stored);
        // The outside click goes to the modal layer itself, at a point the panel does not cover.
        // Escape is sent to the slider, which has the focus, so the key has to reach the dialog
        // from a child that does not use it.
        if (way == QLatin1String("cancel"))
            testsupport::click(b.get<QPushButton>(FibonacciSettingsDialog::kCancel));
        else if (way == QLatin1String("close"))
            testsupport::click(b.get<QToolButton>(FibonacciSettingsDialog::kClose));
        else if (way == QLatin1String("outside"))
            QTest::mouseClick(ui::currentModal(&b.window), Qt::LeftButton, {}, QPoint(20, 20));
        else
            QTest::keyClick(slider, Qt::Key_Escape);
        QTRY_VERIFY(b.closed());
        QVERIFY(!b.controller.previewDrawing());
        QCOMPARE(b.stored(), stored);
        // The one step comes from filling the bench; neither the edits nor the closing may add to
        // the history.
        QCOMPARE(b.controller.undoDepth(), 1);
    }

    void levelsStopAtOneAndTwentyFour()
    {
        FibBench b;
        b.open();
        auto *add = b.get<QPushButton>(FibonacciSettingsDialog::kAddLevel);
        while (add->isEnabled())
            testsupport::click(add);
        QCOMPARE(b.options().levels.size(), std::size_t(24));
        QCOMPARE(b.options().levels.back(), (FibLevel{1.5, true, 0xFF42A5F5}));
        // Row 23 is still found under generation 0: adding levels appends rows and does not make
        // the existing ones again.
        QCOMPARE(b.get<QLineEdit>(FibonacciSettingsDialog::levelKey(23, 0))->text(), QStringLiteral("1.5"));
        int removals = 0;
        // The button is looked up again in each round because every removal makes the rows anew,
        // and a pointer from the round before would be stale.
        while (auto *remove = b.get<QToolButton>(QStringLiteral("fib-level-remove-0"))) {
            if (!remove->isEnabled())
                break;
            testsupport::click(remove);
            ++removals;
        }
        // From 24 levels down to the last one, which cannot be removed. The generation checked
        // below rises by one with each removal.
        QCOMPARE(removals, 23);
        QCOMPARE(b.options().levels.size(), std::size_t(1));
        QCOMPARE(b.dialog->levelRowsGeneration(), 23);
        // The rows were made again with the new generation in their keys.
        QVERIFY(findOrNull<QLineEdit>(b.dialog, FibonacciSettingsDialog::levelKey(0, 23)));
        // The old key finds nothing, so code that built a key before a removal cannot reach a row
        // that now shows another level.
        QVERIFY(!findOrNull<QLineEdit>(b.dialog, FibonacciSettingsDialog::levelKey(0, 0)));
    }

    void ratiosUpToTenAreTakenAndOthersRefuseSave()
    {
        FibBench b;
        b.open();
        const QString first = FibonacciSettingsDialog::levelKey(0, 0);
        b.type(first, QStringLiteral("10"));
        QCOMPARE(b.options().levels[0].ratio, 10.0);
        b.type(first, QStringLiteral("-10"));
        // The limit holds on both sides: -10 and 10 are the outermost ratios seen to be taken
        // here.
        QCOMPARE(b.options().levels[0].ratio, -10.0);
        b.type(first, QStringLiteral("10.5"));
        QCOMPARE(b.options().levels[0].ratio, 10.0);  // typed "10" on the way
        QCOMPARE(b.dialog->invalidLevelRows(), std::set<int>{0});
        // No error is shown before Save.
        auto *validation = b.get<ui::PaintedText>(FibonacciSettingsDialog::kValidation);
        QVERIFY(!validation->isVisible());
        b.clickSave();
        QVERIFY(b.dialog->invalid());
        QVERIFY(validation->isVisible());
        QVERIFY(!b.openDone);
        QCOMPARE(b.stored().fib->levels[0].ratio, 0.0);
        b.type(first, QStringLiteral("0.5"));
        QVERIFY(b.dialog->invalidLevelRows().empty());
        // Correcting the text clears the mark of the row, but the message stays until Save checks
        // again.
        QVERIFY(validation->isVisible());
        b.clickSave();
        QTRY_VERIFY(b.closed());
        QCOMPARE(b.stored().fib->levels[0].ratio, 0.5);
    }

    void saveRefusesWithoutLevelsOrGroups_data()
    {
        QTest::addColumn<bool>("levelsOff");
        QTest::newRow("all levels off") << true;
        QTest::newRow("shared without a group") << false;
    }
    void saveRefusesWithoutLevelsOrGroups()
    {
        QFETCH(bool, levelsOff);
        FibBench b;
        b.open();
        if (levelsOff) {
            // Switching a level off keeps it in the list, so the count in the loop condition does
            // not change while the loop runs.
            for (int i = 0; i < int(b.options().levels.size()); ++i)
                b.get<QCheckBox>(QStringLiteral("fib-level-enabled-%1").arg(i))->setChecked(false);
        } else {
            b.get<QCheckBox>(FibonacciSettingsDialog::kShared)->setChecked(true);
            auto *all = b.get<QCheckBox>(FibonacciSettingsDialog::kSelectAll);
            // Sharing starts with every group selected; clearing the box empties the set, which is
            // the state Save has to refuse.
            QVERIFY(all->isChecked());
            all->setChecked(false);
            QVERIFY(b.options().groups.empty());
        }
        const ChartDrawing stored = b.stored();
        b.clickSave();
        QVERIFY(b.dialog->invalid());
        // Closing goes through the event loop, so without this pause a dialog that was wrongly
        // about to close would still look open.
        testsupport::pump(10);
        QVERIFY(!b.openDone);
        QCOMPARE(b.stored(), stored);
        if (!levelsOff) {
            // One group is enough to save, and the stored set holds exactly that one.
            b.get<QCheckBox>(QStringLiteral("fib-group-h"))->setChecked(true);
            b.clickSave();
            QTRY_VERIFY(b.closed());
            QCOMPARE(b.stored().fib->groups, std::set<QString>{QStringLiteral("h")});
            QVERIFY(b.stored().fib->shared);
        }
    }

    void levelAndDrawingColoursSwitchOneColour()
    {
        FibBench b;
        b.open();
        b.answer = 0xFF112233;
        b.get<QCheckBox>(FibonacciSettingsDialog::kOneColor)->setChecked(true);
        testsupport::click(b.get<QWidget>(QStringLiteral("fib-level-color-1")));
        QTRY_COMPARE(b.options().levels[1].color, quint32(0xFF112233));
        // Choosing a colour for one level switches the single colour off, as the level's own
        // colour would otherwise not be used. Level 0 keeps its built-in colour.
        QVERIFY(!b.options().oneColor);
        QCOMPARE(b.options().levels[0].color, FibSettings{}.levels[0].color);
        b.answer = 0xFF445566;
        testsupport::click(b.get<QPushButton>(FibonacciSettingsDialog::kLineColor));
        QTRY_COMPARE(b.dialog->edited().color, quint32(0xFF445566));
        // Choosing the drawing's colour works the other way round and switches the single colour
        // on again. The button shows the colour without its alpha: 0xFF445566 reads #445566.
        QVERIFY(b.options().oneColor);
        QCOMPARE(b.get<QPushButton>(FibonacciSettingsDialog::kLineColor)->text(), QStringLiteral("#445566"));
        // A cancelled dialog changes nothing; the background colour only changes the background.
        b.answer.reset();
        testsupport::click(b.get<QPushButton>(FibonacciSettingsDialog::kLineColor));
        // The third pick, after one for the level and one for the line. Once it is counted, the
        // colour must still be that of the second pick.
        QTRY_COMPARE(b.picks, 3);
        QCOMPARE(b.dialog->edited().color, quint32(0xFF445566));
        b.get<QCheckBox>(FibonacciSettingsDialog::kShade)->setChecked(true);
        b.answer = 0xFF778899;
        testsupport::click(b.get<QPushButton>(FibonacciSettingsDialog::kBackgroundColor));
        QTRY_COMPARE(b.options().backgroundColor, quint32(0xFF778899));
        QVERIFY(b.options().oneColor);
        QCOMPARE(b.dialog->edited().color, quint32(0xFF445566));
    }

    void resetGivesTheBuiltInOptionsAndTheOpeningAnchors()
    {
        FibBench b;
        // Saved defaults that differ from the built-in options, so the test can tell which of the
        // two Reset goes back to: it is the built-in ones.
        FibSettings saved;
        saved.width = 3.0;
        saved.extendLeft = false;
        testsupport::run(b.controller.saveFibDefaults(saved, 0xFF00FF00));
        ChartDrawing d = b.stored();
        // The drawing itself also differs from the built-in options and is locked, so going back
        // to its opening state would not pass either.
        d.fib->percent = false;
        d.locked = true;
        b.controller.updateDrawing(d);
        b.open();
        b.get<QCheckBox>(FibonacciSettingsDialog::kExtendRight)->setChecked(false);
        testsupport::click(b.get<QPushButton>(FibonacciSettingsDialog::kAddLevel));
        testsupport::click(b.get<QPushButton>(FibAnchorsTab::kSwap));
        // Leaves an invalid row behind; Reset has to clear its mark as well as its text.
        b.type(FibonacciSettingsDialog::levelKey(0, 0), QStringLiteral("nope"));
        testsupport::click(b.get<QPushButton>(FibonacciSettingsDialog::kReset));
        QCOMPARE(b.options(), FibSettings{});
        QVERIFY(!b.dialog->edited().locked);
        QVERIFY(!b.get<QCheckBox>(FibonacciSettingsDialog::kLock)->isChecked());
        // Anchors and colour are not options: the swap is undone back to the opening anchors, and
        // the colour stays that of the drawing, not the green of the saved defaults.
        QCOMPARE(b.dialog->edited().points, d.points);
        QCOMPARE(b.dialog->edited().color, d.color);
        QCOMPARE(b.get<QLineEdit>("fib-price-0")->text(), QStringLiteral("65000.0"));
        QVERIFY(b.dialog->invalidLevelRows().empty());
        // The key carries generation 1 because Reset made the rows again, once; adding a level
        // before it had not raised the number.
        QCOMPARE(b.get<QLineEdit>(FibonacciSettingsDialog::levelKey(0, 1))->text(), QStringLiteral("0.0"));
        QCOMPARE(*b.controller.previewDrawing(), b.dialog->edited());
    }

    void saveAsDefaultGivesNewDrawingsTheOptionsAndColour()
    {
        FibBench b;
        b.open();
        b.answer = 0xFFAB47BC;
        testsupport::click(b.get<QPushButton>(FibonacciSettingsDialog::kLineColor));
        QTRY_COMPARE(b.dialog->edited().color, quint32(0xFFAB47BC));
        b.get<QCheckBox>(FibonacciSettingsDialog::kDecimalLabels)->setChecked(true);
        b.get<QCheckBox>(FibonacciSettingsDialog::kSaveAsDefault)->setChecked(true);
        b.clickSave();
        QTRY_VERIFY(b.closed());
        // One step for filling the bench and one for the save; storing the defaults adds none.
        QCOMPARE(b.controller.undoDepth(), 2);
        QVERIFY(b.stored().fib->decimal);
        QVERIFY(b.controller.fibDefaults().decimal);
        // The colour is written as a decimal number: 0xFFAB47BC is 4289415100.
        QVERIFY(b.store.getString(kGuestKey + QStringLiteral("_fib_defaults")).value_or(QString()).contains(QStringLiteral("\"baseColor\":4289415100")));
        QVERIFY(!b.controller.storageError());

        // `fib` is left empty on purpose: addDrawing has to fill it from the saved defaults.
        ChartDrawing fresh;
        fresh.id = QStringLiteral("3");
        fresh.tool = DrawingTool::Fibonacci;
        fresh.points = {{kOpen, 1.0}, {kOpen + drawingtest::kHourMs, 2.0}};
        QVERIFY(b.controller.addDrawing(fresh));
        QCOMPARE(*b.stored(QStringLiteral("3")).fib, b.controller.fibDefaults());
        QCoro::Task<DrawingController::CommitResult> line =
            b.controller.commitNewDrawing(DrawingTool::TrendLine, {{kOpen, 1.0}, {kOpen + drawingtest::kHourMs, 2.0}});
        QCOMPARE(testsupport::run(std::move(line)), DrawingController::CommitResult::Added);
        // The saved colour also reaches tools other than Fibonacci: the new trend line at the end
        // of the list has it.
        QCOMPARE(b.controller.drawings().back().color, quint32(0xFFAB47BC));
    }

    void failedDefaultsWriteStillStoresAndCloses()
    {
        FibBench b;
        b.open();
        b.get<QCheckBox>(FibonacciSettingsDialog::kTrendLine)->setChecked(false);
        b.get<QCheckBox>(FibonacciSettingsDialog::kSaveAsDefault)->setChecked(true);
        // Set after the opening and just before Save, so loading and opening work and the writes
        // made by Save fail. The change is still in the controller's list afterwards, and
        // storageError() tells of the failure.
        b.store.failWrites = true;
        b.clickSave();
        QTRY_VERIFY(b.closed());
        QVERIFY(!b.stored().fib->trend);
        QVERIFY(b.controller.storageError());
    }

    void saveStoresAfterTheOtherChartReloadedTheDocument()
    {
        FibBench b;
        // A second controller on the same store and change channel, as for a second chart of the
        // same symbol. A save in one makes the other reload.
        DrawingController other(b.store, b.changes);
        loadController(other);
        b.open();
        b.get<QCheckBox>(FibonacciSettingsDialog::kPercentLabels)->setChecked(false);
        // Read before the other chart saves; a larger number later proves that a reload took
        // place, which isLoading() alone could not show.
        const int generation = b.controller.loadGeneration();
        // The other chart of the symbol saves: this controller reloads the same document.
        ChartDrawing moved = other.drawings()[1];
        moved.points[0].price = 101.0;
        other.updateDrawing(moved);
        QTRY_VERIFY(b.controller.loadGeneration() > generation && !b.controller.isLoading());
        // The reload drops the preview although the dialog is still open.
        QVERIFY(!b.controller.previewDrawing());
        // The dialog goes on previewing and stores on Save.
        b.get<QCheckBox>(FibonacciSettingsDialog::kRightLabels)->setChecked(true);
        QVERIFY(b.controller.previewDrawing());
        b.clickSave();
        QTRY_VERIFY(b.closed());
        QVERIFY(!b.controller.previewDrawing());
        // Percent was switched off before the reload and the right labels on after it. Both
        // arrive, so the dialog's draft outlives the reload.
        QVERIFY(!b.stored().fib->percent);
        QVERIFY(b.stored().fib->right);
        // Saving drawing "1" must not write back an old copy of drawing "2", which the other chart
        // has moved to 101.
        QCOMPARE(b.stored(QStringLiteral("2")).points[0].price, 101.0);
        // The change travels back to the other chart. The list is checked for being empty first,
        // because it is read repeatedly while that controller may be reloading.
        QTRY_VERIFY(!other.drawings().empty() && !other.drawings()[0].fib->percent);
    }

    void anotherDocumentClosesWithoutStoring()
    {
        FibBench b;
        b.open();
        b.get<QCheckBox>(FibonacciSettingsDialog::kPercentLabels)->setChecked(false);
        // Unlike the reload above, this loads a different key, so the drawing being edited is no
        // longer in the controller.
        QCoro::Task<void> other = b.controller.loadDrawings(QStringLiteral("price_drawings_v2_ETHUSDT"), std::nullopt,
                                                            QStringLiteral("1h"), std::nullopt);
        QTRY_VERIFY(!b.controller.isLoading());
        b.get<QCheckBox>(FibonacciSettingsDialog::kRightLabels)->setChecked(true);
        // An edit made now must not bring up a preview of a drawing that belongs to the other
        // document. Save then just closes the dialog and adds nothing to the empty list.
        QVERIFY(!b.controller.previewDrawing());
        b.clickSave();
        QTRY_VERIFY(b.closed());
        QVERIFY(b.controller.drawings().empty());
    }

    void screenshots()
    {
        const char *tabKeys[3] = {"fib-tab-style", "fib-tab-anchors", "fib-tab-visibility"};
        const char *tabNames[3] = {"style", "anchors", "visibility"};
        // Two layouts, two themes and three tabs give 12 pictures; 420 pixels is below the limit
        // of 700 and gives the bottom sheet.
        for (const bool side : {true, false}) {
            for (const ui::ThemeMode mode : {ui::ThemeMode::Light, ui::ThemeMode::Dark}) {
                ui::theme().setMode(mode);
                FibBench b(side ? 1280 : 420, 860);
                b.open();
                b.get<QCheckBox>(FibonacciSettingsDialog::kShared)->setChecked(true);
                b.get<QCheckBox>(FibonacciSettingsDialog::kShade)->setChecked(true);
                for (int i = 0; i < 3; ++i) {
                    testsupport::click(b.get<QPushButton>(tabKeys[i]));
                    testsupport::pump(20);
                    testsupport::saveScreenshot(&b.window, QStringLiteral("fib_settings_%1_%2_%3")
                                                               .arg(QLatin1String(tabNames[i]),
                                                                    mode == ui::ThemeMode::Light ? QStringLiteral("light") : QStringLiteral("dark"),
                                                                    side ? QStringLiteral("side") : QStringLiteral("sheet")));
                }
            }
        }
        ui::theme().setMode(ui::ThemeMode::Dark);
        // Set before the bench is built, so that the dialog is created with these texts. The inner
        // block destroys that bench before the locale goes back to English.
        l10n::CurrentCatalogue::instance().setLocale(QStringLiteral("zh_Hant"));
        {
            FibBench b(1280, 860);
            b.open();
            testsupport::pump(20);
            testsupport::saveScreenshot(&b.window, QStringLiteral("fib_settings_style_dark_side_zh_Hant"));
        }
        l10n::CurrentCatalogue::instance().setLocale(QStringLiteral("en"));
        FibBench b(1280, 860);
        b.open();
        // The "1" is taken on the way, but "12" is above 10, so Save is refused and the dialog
        // stays open with its message for the picture.
        b.type(FibonacciSettingsDialog::levelKey(1, 0), QStringLiteral("12"));
        b.clickSave();
        QVERIFY(b.dialog->invalid());
        testsupport::pump(20);
        testsupport::saveScreenshot(&b.window, QStringLiteral("fib_settings_validation_dark_side"));
    }
};

QV_TEST_CLASS(FibAnchorsTest)
QV_TEST_CLASS(FibSettingsDialogTest)
#include "fib_settings_test.moc"
