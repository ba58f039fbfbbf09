// The measured follow-through button and dialog: texts and values by key and in order, the
// edge cases of missing data, the zoned timestamps and the outcome colours; screenshots of the
// dialog with three windows and two summary cards.
#include "signals/scanner/follow_through_panel.h"
#include "core/number_format.h"
#include "core/zoned_time.h"
#include "l10n/catalogue.h"
#include "platform/preferences.h"
#include "platform/test_doubles.h"
#include "platform/time_zone_name.h"
#include "settings/color_preferences.h"
#include "ui/dialogs.h"
#include "ui/theme.h"
#include "ui/widgets/label_value_row.h"
#include "ui/widgets/painted_text.h"

#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>

using namespace sig;

namespace {

void useFollowThroughTheme(ui::ThemeMode mode)
{
    testsupport::useBasicTheme(mode, true);
}

// Used for the two samples only; the data rows decode their own JSON.
json::Value parsed(const char *text)
{
    return json::decode(QByteArray(text));
}

// 2025-03-01 08:05:00 UTC and later.
const char *kEpisode = R"({"direction":"LONG","status":"CONFIRMED","confirmed_at_ms":1740816300000,
  "as_of_ms":1740830700000,"original_level":65432.1,"reference_price":12345678,"atr":"12",
  "windows":[
    {"minutes":60,"status":"REVERSED","mature":true,"observed_until_ms":1740819900000,
     "first_touch_at_ms":1740818100000,"directional_return_pct":-1.234,"mfe_atr":0.5,"mae_atr":1.005,
     "level_reclaimed_at_ms":1740819000000},
    {"minutes":15,"status":"CONTINUED","mature":false,"observed_until_ms":1740817200000,"directional_return_pct":1.234},
    {"minutes":240,"status":"SOMETHING"},
    "not a window"]})";
// Two LONG windows and one SHORT, so a LONG episode should show two of the three. The last one
// sends its rate as text and no counts, which makes its rows all dashes.
const char *kSummary = R"({"windows":[
    {"direction":"LONG","minutes":60,"insufficient_evidence":true,"continuation_rate":0.5,"continued":3,
     "reversed":2,"unresolved":1,"eligible":6,"excluded":0},
    {"direction":"SHORT","minutes":60,"continuation_rate":0.25,"continued":1},
    {"direction":"LONG","minutes":240,"continuation_rate":"n/a"}]})";

// Every text of the content, in the order it was built (labels and painted texts).
QStringList textsOf(QWidget *content)
{
    QStringList out;
    // A single walk over the widgets with a cast for each kind keeps labels and painted texts in
    // one common order. Two separate searches would lose how they follow each other.
    for (QWidget *w : content->findChildren<QWidget *>()) {
        if (auto *l = qobject_cast<QLabel *>(w))
            out << l->text();
        else if (auto *t = qobject_cast<ui::PaintedText *>(w))
            out << t->text();
    }
    return out;
}

// Reads the accessible name of each row, which has the form "label: value". A row's two parts can
// so be checked as one text, however they are drawn.
QStringList rowsOf(QWidget *content)
{
    QStringList out;
    for (QWidget *w : content->findChildren<QWidget *>(QLatin1String(ui::kLabelValueRowKey)))
        out << w->accessibleName();
    return out;
}

} // namespace

// The tests go from the inside out: time and number formatting, the reader that turns JSON into
// FollowThroughData, the button's text, the dialog's content built without a window, and at last
// the real dialog opened by a click. The colour preferences, the catalogue, the theme and the
// platform doubles are shared by the process, so init() sets them before each row.
class FollowThroughPanelTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // The preferences are built on this store, so it has to outlive them; cleanup() ends them in
    // reverse order.
    std::unique_ptr<platform::JsonFilePreferenceStore> store;
    std::unique_ptr<settings::ColorPreferences> prefs;

private Q_SLOTS:
    // The temporary folder lasts for the whole class, and so does prefs.json in it. Applying the
    // GreenUp preset each time keeps a RedUp row of outcomeColours from reaching the next one.
    void init()
    {
        platform::installTestDoubles(dir.filePath(QStringLiteral("doubles.json")));
        useFollowThroughTheme(ui::ThemeMode::Dark);
        l10n::CurrentCatalogue::instance().setLocale(u"en");
        store = std::make_unique<platform::JsonFilePreferenceStore>(dir.filePath(QStringLiteral("prefs.json")));
        prefs = std::make_unique<settings::ColorPreferences>(*store);
        prefs->applyColorPreset(settings::ColorPreset::GreenUp);
        settings::setCurrentColorPreferences(prefs.get());
    }
    // The current preferences are a plain pointer to prefs, so it must be cleared before prefs is
    // destroyed, or later colour lookups would read freed memory.
    void cleanup()
    {
        settings::setCurrentColorPreferences(nullptr);
        prefs.reset();
        store.reset();
        l10n::CurrentCatalogue::instance().setLocale(u"en");
        platform::uninstallAll();
    }

    void timestamps_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("text");
        // The instant is 08:05 UTC, and a shift of five and a half hours gives 13:35. The two St
        // John's rows use the same UTC clock time in March and July, so only the change from
        // -03:30 to -02:30 moves the result, from 04:35 to 05:35.
        QTest::newRow("India") << "1740816300000" << "Asia/Kolkata" << "2025-03-01 13:35:00 +05:30 (Asia/Kolkata)";
        QTest::newRow("St John's in winter") << "1740816300000" << "America/St_Johns"
                                             << "2025-03-01 04:35:00 -03:30 (America/St_Johns)";
        QTest::newRow("St John's in summer") << "1751357100000" << "America/St_Johns"
                                             << "2025-07-01 05:35:00 -02:30 (America/St_Johns)";
        // The value lies a hair below the next second. Rounding would show 08:05:01; the text must
        // stay at 08:05:00.
        QTest::newRow("UTC, fraction cut") << "1740816300999.9" << "UTC" << "2025-03-01 08:05:00 +00:00 (UTC)";
        // Cut toward zero, -0.5 becomes 0. Rounding down instead would give -1 and the last second
        // of 1969.
        QTest::newRow("before the epoch, cut toward zero") << "-0.5" << "UTC" << "1970-01-01 00:00:00 +00:00 (UTC)";
        QTest::newRow("an empty name reads UTC") << "1740816300000" << "" << "2025-03-01 08:05:00 +00:00 (UTC)";
        QTest::newRow("an unknown zone reads UTC") << "1740816300000" << "Mars/Olympus"
                                                   << "2025-03-01 08:05:00 +00:00 (UTC)";
        // One millisecond beyond 100,000,000 days from the epoch. The row below tests the same
        // distance before it, and both must give a dash instead of a wrong date.
        QTest::newRow("beyond the representable dates") << "8640000000000001" << "UTC" << "\u2014";
        QTest::newRow("far before them") << "-8640000000000001" << "UTC" << "\u2014";
        // Unlike the breakout feed's reader, this formatter takes only real JSON numbers.
        QTest::newRow("a numeric text is not a number") << "\"1740816300000\"" << "UTC" << "\u2014";
        QTest::newRow("null") << "null" << "UTC" << "\u2014";
    }
    void timestamps()
    {
        QFETCH(QString, value);
        QFETCH(QString, zone);
        QFETCH(QString, text);
        const json::Value v = json::decode(value.toUtf8());
        // The zone passes through the normaliser first, so the rows with an empty and an unknown
        // name test the two functions together.
        const QString normalised = platform::normalizeTimeZoneName(zone);
        QCOMPARE(zoned::formatZonedTimestamp(&v, normalised), text);
        // JSON has no way to write infinity, so the value is made here instead of in a data row.
        // It must give a dash in whatever zone the row uses.
        const json::Value inf = std::numeric_limits<double>::infinity();
        QCOMPARE(zoned::formatZonedTimestamp(&inf, normalised), QStringLiteral("\u2014"));
    }

    void sevenDigits_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("text");
        // Seven significant digits are kept, trailing zeros included, so five digits before the
        // point leave two after it. 12345678 has eight and turns to the exponent form, rounded to
        // 1.234568. Zeros in front do not count: 0.000123456789 keeps 1234568 after them.
        QTest::newRow("65432.1") << "65432.1" << "65432.10";
        QTest::newRow("12345678") << "12345678" << "1.234568e+7";
        QTest::newRow("0.000123456789") << "0.000123456789" << "0.0001234568";
        QTest::newRow("a text") << "\"12\"" << "\u2014";
        QTest::newRow("absent") << "null" << "\u2014";
    }
    void sevenDigits()
    {
        QFETCH(QString, value);
        const json::Value v = json::decode(value.toUtf8());
        QFETCH(QString, text);
        QCOMPARE(numtext::formatSevenDigits(&v), text);
    }

    // The reader's null and type rules: figures only from JSON numbers, flags only from true,
    // texts only from texts, counts as sent (none for null), a present null still present.
    void followThroughReader_data()
    {
        QTest::addColumn<QByteArray>("window");
        QTest::addColumn<QString>("read");  // minutes|status|mature|observed|has observed|reclaimed|has reclaimed
        QTest::addColumn<QByteArray>("summary");
        QTest::addColumn<QString>("counts");  // continued|reversed|eligible|small sample|rate
        // The reversed count is sent as the text "2" and read as 2. Counts are kept as text, so
        // both forms give the same result.
        QTest::newRow("as sent") << QByteArray(R"({"minutes":60,"status":"CONTINUED","mature":true,"observed_until_ms":5,"level_reclaimed_at_ms":6})")
                                 << "60|CONTINUED|1|5|1|6|1"
                                 << QByteArray(R"({"continued":4,"reversed":"2","eligible":3,"insufficient_evidence":true,"continuation_rate":0.5})")
                                 << "4|2|3|1|0.5";
        // The two "has" flags stay 1 although the values are gone: the reader records that the key
        // was sent, apart from whether it held a figure. The dialog needs this to tell "not
        // reclaimed" from "not known".
        QTest::newRow("nulls") << QByteArray(R"({"minutes":null,"status":null,"mature":null,"observed_until_ms":null,"level_reclaimed_at_ms":null})")
                               << "-||0|-|1|-|1"
                               << QByteArray(R"({"continued":null,"reversed":null,"eligible":null,"insufficient_evidence":null,"continuation_rate":null})")
                               << "-|-|-|0|-";
        // The texts "60" and "5" are not taken as figures, nor "true" or 1 as a flag.
        // observed_until_ms is still marked as sent, while level_reclaimed_at_ms is missing and
        // gives 0. The counts, by contrast, show whatever was sent, even a list or a flag.
        QTest::newRow("other types") << QByteArray(R"({"minutes":"60","status":5,"mature":"true","observed_until_ms":"5"})")
                                     << "-||0|-|1|-|0"
                                     << QByteArray(R"({"continued":[1],"reversed":true,"insufficient_evidence":1,"continuation_rate":"0.5"})")
                                     << "[1]|true|-|0|-";
    }
    void followThroughReader()
    {
        QFETCH(QByteArray, window);
        QFETCH(QByteArray, summary);
        // A bare 7 is added to the episode's windows in each row; the size of 1 below shows that
        // an entry that is not an object is skipped.
        const FollowThroughData data = readFollowThroughData(json::decode("{\"windows\":[" + window + ",7]}"),
                                                             json::decode("{\"windows\":[" + summary + "]}"));
        QCOMPARE(int(data.windows.size()), 1);
        QCOMPARE(int(data.summary.size()), 1);
        const auto number = [](std::optional<double> v) { return v ? QString::number(*v) : QStringLiteral("-"); };
        const FollowThroughWindow &w = data.windows[0];
        const QStringList read{number(w.minutes), w.status, QString::number(int(w.mature)), number(w.observedUntilMs),
                               QString::number(int(w.hasObservedUntil)), number(w.levelReclaimedAtMs),
                               QString::number(int(w.hasLevelReclaimed))};
        // QTEST compares with the named column of the current row, so no QFETCH is needed for it.
        QTEST(read.join(QLatin1Char('|')), "read");
        const FollowThroughSummaryWindow &s = data.summary[0];
        const auto count = [](const std::optional<QString> &v) { return v.value_or(QStringLiteral("-")); };
        const QStringList counts{count(s.continued), count(s.reversed), count(s.eligible), QString::number(int(s.insufficientEvidence)),
                                 number(s.continuationRate)};
        QTEST(counts.join(QLatin1Char('|')), "counts");
        // An object in place of the list gives no windows, and a null episode beside it is
        // accepted.
        QVERIFY(readFollowThroughData(json::Value(nullptr), json::decode(R"({"windows":{"minutes":60}})")).summary.empty());
    }

    // The button adds an outcome only when there is a window of 60 minutes.
    void buttonLabel_data()
    {
        QTest::addColumn<QString>("episode");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing") << "null" << "Measured follow-through";
        QTest::newRow("no 60-minute window") << R"({"windows":[{"minutes":30,"status":"CONTINUED"}]})"
                                             << "Measured follow-through";
        QTest::newRow("the first 60-minute window") << R"({"windows":[{"minutes":30,"status":"CONTINUED"},
            {"minutes":60,"status":"REVERSED"},{"minutes":60,"status":"CONTINUED"}]})"
                                                    << "Measured follow-through · 1h: \u22121 ATR first";
        QTest::newRow("windows that are not a list") << R"({"windows":{"minutes":60}})" << "Measured follow-through";
    }
    void buttonLabel()
    {
        QFETCH(QString, episode);
        // The summary is null, which the panel has to accept, since the button's text depends on
        // the episode alone.
        FollowThroughPanel panel(sig::readFollowThroughData(json::decode(episode.toUtf8()), json::Value(nullptr)), QStringLiteral("UTC"));
        auto *button = panel.findChild<QPushButton *>(QLatin1String(kFollowThroughOpenKey));
        QVERIFY(button);
        QFETCH(QString, text);
        QCOMPARE(button->text(), text);
    }

    void emptyDialogs_data()
    {
        QTest::addColumn<QString>("episode");
        QTest::addColumn<QString>("message");
        QTest::newRow("both absent") << "null" << "Select a confirmed breakout to inspect its measured outcome.";
        // The list of windows is empty here too, but this status has a message of its own, which
        // goes before the general one.
        QTest::newRow("left censored")
            << R"({"status":"LEFT_CENSORED","windows":[]})"
            << "This episode started before the replay window, or its origin is unknown. It is excluded from "
               "measurements; try a wider window.";
    }
    void emptyDialogs()
    {
        QFETCH(QString, episode);
        // The content is built without a parent, so the unique_ptr has to own it; its child
        // widgets go with it.
        std::unique_ptr<QWidget> content(buildFollowThroughDialog(sig::readFollowThroughData(json::decode(episode.toUtf8()), json::Value(nullptr)), {}));
        const QStringList texts = textsOf(content.get());
        // An exact count also catches a stray extra text, and it makes the four index reads below
        // valid.
        QCOMPARE(texts.size(), 4);  // note, message, heading, explanation
        QVERIFY(texts[0].startsWith(QStringLiteral("Observed after confirmation")));
        QFETCH(QString, message);
        QCOMPARE(texts[1], message);
        QCOMPARE(texts[2], QStringLiteral("Distinct confirmed episodes in this replay window"));
        QVERIFY(texts[3].startsWith(QStringLiteral("Price and ATR are frozen")));
        // With neither windows nor summaries there must be no empty cards left behind.
        QVERIFY(content->findChildren<QWidget *>(QStringLiteral("follow-through-card")).isEmpty());
    }

    void episodeDialog()
    {
        std::unique_ptr<QWidget> content(
            buildFollowThroughDialog(sig::readFollowThroughData(parsed(kEpisode), parsed(kSummary)), QStringLiteral("Asia/Kolkata")));
        // The rows come out in the order of the data: 60, 15 and then 240 minutes, as sent and not
        // sorted. The text entry at the end of the sample's windows is dropped by the reader.
        const QStringList rows = rowsOf(content.get());
        // The last row of each window has three forms: a time when the level was reclaimed, "No
        // observed reclaim" when the window was observed but no reclaim was sent, and a dash when
        // nothing was observed. A positive move has no plus sign here, unlike on the breakout
        // cards.
        const QStringList expected{
            "Direction: Long",
            "First confirmation: 2025-03-01 13:35:00 +05:30 (Asia/Kolkata)",
            "Measured as of: 2025-03-01 17:35:00 +05:30 (Asia/Kolkata)",
            "Original breakout level: 65432.10",
            "First confirmation price: 1.234568e+7",
            "Frozen ATR (price units): \u2014",  // a text is not a number
            // 1h, reversed, mature, reclaimed
            "Last measured candle close: 2025-03-01 14:35:00 +05:30 (Asia/Kolkata)",
            "First barrier-touch candle close: 2025-03-01 14:05:00 +05:30 (Asia/Kolkata)",
            "Move in signal direction (%): -1.23%",
            "Favorable excursion (ATR): 0.50",
            "Adverse excursion (ATR): 1.00",  // 1.005 is 1.00499... exactly
            "5m close reclaimed the level: 2025-03-01 14:20:00 +05:30 (Asia/Kolkata)",
            // 15 minutes: observed, never reclaimed
            "Last measured candle close: 2025-03-01 13:50:00 +05:30 (Asia/Kolkata)",
            "First barrier-touch candle close: \u2014",
            "Move in signal direction (%): 1.23%",
            "Favorable excursion (ATR): \u2014",
            "Adverse excursion (ATR): \u2014",
            "5m close reclaimed the level: No observed reclaim",
            // 4h: nothing observed
            "Last measured candle close: \u2014",
            "First barrier-touch candle close: \u2014",
            "Move in signal direction (%): \u2014",
            "Favorable excursion (ATR): \u2014",
            "Adverse excursion (ATR): \u2014",
            "5m close reclaimed the level: \u2014",
            // The LONG summaries only
            "Observed +1 ATR-first rate: 50.00%",
            "+1 ATR first: 3",
            "\u22121 ATR first: 2",
            "Neither barrier reached: 1",
            "Eligible mature episodes: 6",
            "Excluded episodes: 0",
            "Observed +1 ATR-first rate: \u2014",
            "+1 ATR first: \u2014",
            "\u22121 ATR first: \u2014",
            "Neither barrier reached: \u2014",
            "Eligible mature episodes: \u2014",
            "Excluded episodes: \u2014",
        };
        QCOMPARE(rows, expected);
        const QStringList texts = textsOf(content.get());
        QStringList titles;
        // The separator picks out the card titles: three windows, then the two LONG summaries.
        for (const QString &t : texts)
            if (t.contains(QStringLiteral(" · ")))
                titles << t;
        // The 15-minute window has no short name, so its title starts with a dash while its
        // outcome is still shown. The unknown status of the 240-minute window falls back to the
        // text for unavailable data.
        QCOMPARE(titles, (QStringList{"1h · \u22121 ATR first", "\u2014 · +1 ATR first",
                                      "4h · Reference price / ATR unavailable", "Long · 1h", "Long · 4h"}));
        // Twice, because the notice depends on mature being true: the 15-minute window sends
        // false, and the 240-minute one sends nothing, which counts the same.
        QCOMPARE(texts.count(QStringLiteral("Only closed candles so far; the window is not complete.")), 2);
        // Only the first LONG summary carries the flag.
        QCOMPARE(texts.count(QStringLiteral("Small sample \u2014 descriptive only")), 1);
    }

    void withoutDirectionEverySummaryShows()
    {
        std::unique_ptr<QWidget> content(buildFollowThroughDialog(
            sig::readFollowThroughData(parsed(R"({"windows":[{"minutes":60,"status":"PENDING","mature":true}]})"), parsed(kSummary)), {}));
        QCOMPARE(rowsOf(content.get()).first(), QStringLiteral("Direction: Neutral"));
        // One window card plus three summaries. Without a direction there is nothing to filter by,
        // so the SHORT one, hidden in episodeDialog, is shown as well.
        QCOMPARE(content->findChildren<QWidget *>(QStringLiteral("follow-through-card")).size(), 4);
    }

    void outcomeColours_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("redUp");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("continued, dark") << true << false << "CONTINUED" << QColor(0x66, 0xBB, 0x6A);
        QTest::newRow("continued, light") << false << false << "CONTINUED" << QColor(0x2E, 0x7D, 0x32);
        // With red for rising, the two outcomes swap colours: a reversal gets the green that a
        // continuation has in the light row above.
        QTest::newRow("reversed, light, red up") << false << true << "REVERSED" << QColor(0x2E, 0x7D, 0x32);
        QTest::newRow("reversed, dark") << true << false << "REVERSED" << QColor(0xE5, 0x73, 0x73);
        QTest::newRow("ambiguous, dark") << true << false << "AMBIGUOUS" << QColor(0xFF, 0xD5, 0x4F);
        QTest::newRow("data gap, light") << false << false << "DATA_GAP" << QColor(0xFF, 0x6F, 0x00);
        // The status is compared with its case. "continued" is not the known word, so it gets the
        // neutral text colour and not the green.
        QTest::newRow("other: secondary text") << true << false << "continued"
                                               << ui::basicScheme(ui::Brightness::Dark).onSurfaceVariant;
    }
    void outcomeColours()
    {
        QFETCH(bool, redUp);
        QFETCH(bool, dark);
        QFETCH(QString, status);
        QFETCH(QColor, colour);
        // The function is not given the preferences; it finds them through the current pointer set
        // in init(), so changing prefs here is enough.
        if (redUp)
            prefs->applyColorPreset(settings::ColorPreset::RedUp);
        // Brightness comes from the argument and not from the theme: init() sets the dark theme
        // for the light rows too.
        QCOMPARE(followThroughOutcomeColor(dark, status), colour);
    }

    void buttonOpensTheDialogAndCloseCloses()
    {
        // The window is the panel's parent, so the panel is destroyed with it and needs no delete.
        QWidget window;
        window.resize(900, 700);
        auto *panel = new FollowThroughPanel(sig::readFollowThroughData(parsed(kEpisode), parsed(kSummary)), QStringLiteral("Asia/Singapore"),
                                             &window);
        window.show();
        // The click should reach a window that is really on the screen, so the test waits for that
        // first.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        testsupport::click(panel->findChild<QPushButton *>(QLatin1String(kFollowThroughOpenKey)));
        // The dialog may appear only after the event loop has run, hence the wait here and again
        // after closing.
        QTRY_VERIFY(ui::currentModal(&window));
        QWidget *dialog = ui::currentModal(&window);
        QCOMPARE(dialog->objectName(), QLatin1String(kFollowThroughDialogKey));
        // 08:05 UTC is 16:05 in Singapore. This shows that the zone given to the panel is passed
        // on to the dialog.
        QVERIFY(rowsOf(dialog).contains(QStringLiteral("First confirmation: 2025-03-01 16:05:00 +08:00 (Asia/Singapore)")));
        auto *close = dialog->findChild<QPushButton *>(QStringLiteral("scanner-follow-through-close"));
        QVERIFY(close);
        QCOMPARE(close->text(), QStringLiteral("Close"));
        testsupport::click(close);
        QTRY_VERIFY(!ui::currentModal(&window));
    }

    // The theme mode is stored as an int and cast back in the test, which spares the enum a
    // registration as a Qt meta type.
    void screenshots_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("locale");
        QTest::newRow("dark") << int(ui::ThemeMode::Dark) << "en";
        QTest::newRow("light") << int(ui::ThemeMode::Light) << "en";
        QTest::newRow("zh") << int(ui::ThemeMode::Dark) << "zh";
    }
    void screenshots()
    {
        QFETCH(int, mode);
        QFETCH(QString, locale);
        // Theme and language are set before the panel is built, so its texts and colours are right
        // from the start.
        useFollowThroughTheme(ui::ThemeMode(mode));
        l10n::CurrentCatalogue::instance().setLocale(locale);
        QWidget window;
        window.resize(900, 1000);
        auto *panel = new FollowThroughPanel(sig::readFollowThroughData(parsed(kEpisode), parsed(kSummary)), QStringLiteral("Asia/Singapore"),
                                             &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        testsupport::click(panel->findChild<QPushButton *>(QLatin1String(kFollowThroughOpenKey)));
        QTRY_VERIFY(ui::currentModal(&window));
        // Lets the event loop run for a moment so that the open dialog is laid out and painted
        // before the picture is taken.
        testsupport::pump(20);
        // The row's name ends the file name, as in follow_through_dialog_zh, so a new row gets a
        // picture of its own and must not reuse a name.
        testsupport::saveScreenshot(ui::currentModal(&window), QStringLiteral("follow_through_dialog_") + QTest::currentDataTag());
        // The dialog is closed and waited for here, so that it is gone before the window on the
        // stack is destroyed.
        ui::popDialog(ui::currentModal(&window));
        QTRY_VERIFY(!ui::currentModal(&window));
    }
};

// The class is declared in a .cpp file with Q_OBJECT, so the .moc include below has to stay and
// come after the class; without it the program would not link.
QV_TEST_CLASS(FollowThroughPanelTest)
#include "follow_through_panel_test.moc"
