/*
 * Checks the rules behind the chart colours: how a role's colour is resolved, when two colours
 * clash, what is stored as JSON, and when changes are saved or announced. Each test works on a new
 * ColorPreferences over its own file, and RecordingStore notes the keys written, in order, or
 * throws on demand. Tests usually set up a state, clear the recorded writes, act, and then compare
 * colours, writes and change signals. Some also install the preferences process-wide. That pointer
 * is shared between tests, so it has to be empty again when a test ends.
 */
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "platform/preferences.h"
#include "settings/color_convention_scope.h"
#include "settings/color_preferences.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace settings;

namespace {

// The real file store, recording every key written, optionally failing every access.
class RecordingStore : public platform::JsonFilePreferenceStore {
public:
    explicit RecordingStore(const QString &path) : platform::JsonFilePreferenceStore(path) {}
    // Throws before the file is touched, so the caller sees a store that cannot even be read.
    std::optional<json::Value> value(const QString &key) const override
    {
        if (failing)
            throw std::runtime_error("store unavailable");
        return platform::JsonFilePreferenceStore::value(key);
    }
    void setValue(const QString &key, json::Value v) override
    {
        if (failing)
            throw std::runtime_error("store unavailable");
        // Comes after the failure check, so a write that threw leaves no entry here.
        writes << key;
        platform::JsonFilePreferenceStore::setValue(key, std::move(v));
    }
    // Keeps order and repeats, so comparing the whole list also catches a key that was saved
    // twice.
    QStringList writes;
    bool failing = false;
};

// Includes the alpha and is in upper case, whereas the stored JSON has lower case digits.
QString hex(const QColor &c) { return QStringLiteral("%1").arg(c.rgba(), 8, 16, QLatin1Char('0')).toUpper(); }

// The colours a row sets up, then the role and fallback asked for.
struct Setup {
    // The defaults describe untouched preferences: green rising and no custom colours.
    RisingColor rising = RisingColor::Green;
    // Empty means not set. The colour in own goes to whichever role the row asks for.
    std::optional<Argb> up, down, own;
};

// Draws nothing and only counts, so a rising number means that Qt was asked to repaint this
// widget.
class PaintCounter : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override { ++paints; }
};

} // namespace

// Has to stand outside any namespace and before the test data that uses these types as columns.
Q_DECLARE_METATYPE(Setup)
Q_DECLARE_METATYPE(settings::ChartColor)
Q_DECLARE_METATYPE(settings::RisingColor)
Q_DECLARE_METATYPE(settings::ColorPreset)

class MarketColorsTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // The preferences refer to this store, so it must outlive them. Being declared first, it is
    // also destroyed last.
    std::unique_ptr<RecordingStore> store;
    std::unique_ptr<ColorPreferences> prefs;

    // Can also be called in the middle of a test to start over with nothing stored.
    void freshPreferences()
    {
        // The old preferences go first, since the next line destroys the store they were built on.
        prefs.reset();
        // A new number each time gives a file that does not exist yet: prefs-1.json for the first
        // call, then prefs-2.json.
        store = std::make_unique<RecordingStore>(dir.filePath(QStringLiteral("prefs-%1.json").arg(++files)));
        prefs = std::make_unique<ColorPreferences>(*store);
    }
    int files = 0;

private Q_SLOTS:
    void init() { freshPreferences(); }
    void cleanup()
    {
        prefs.reset();
        store.reset();
    }

    // An empty fallback column means that no fallback is passed. The expected colours include the
    // alpha.
    void resolver_data()
    {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<ChartColor>("role");
        QTest::addColumn<QString>("fallback");
        QTest::addColumn<QString>("expected");
        const Setup plain;
        const Setup redUp{RisingColor::Red, std::nullopt, std::nullopt, std::nullopt};
        // This cyan is also the price line's own default, which forces the clash in the first row
        // that uses it.
        const Setup cyanUp{RisingColor::Green, 0xFF00BCD4, std::nullopt, std::nullopt};
        const Setup blueOrange{RisingColor::Green, kPresetBlue, kPresetOrange, std::nullopt};
        QTest::newRow("up with nothing stored") << plain << ChartColor::Up << "" << "FF4CAF50";
        QTest::newRow("down with nothing stored") << plain << ChartColor::Down << "" << "FFEF5350";
        QTest::newRow("red rising swaps up") << redUp << ChartColor::Up << "" << "FFEF5350";
        QTest::newRow("red rising swaps down") << redUp << ChartColor::Down << "" << "FF4CAF50";
        // The user's up colour stays and the role with the default gives way, here to a green.
        QTest::newRow("price line moves off a custom up of its own colour")
            << cyanUp << ChartColor::PriceLine << "" << "FF7CB342";
        QTest::newRow("indicator roles are never moved") << cyanUp << ChartColor::MovingAverage1 << "" << "FFFFA726";
        // The two cyans have hues of about 184 and 187 degrees and would clash, yet the profile
        // role keeps its colour.
        QTest::newRow("profile roles are never moved") << cyanUp << ChartColor::Profile1 << "" << "FF16D4E0";
        QTest::newRow("confirm long follows a custom up") << cyanUp << ChartColor::ConfirmLong << "" << "FF00BCD4";
        QTest::newRow("confirm short follows the falling colour") << cyanUp << ChartColor::ConfirmShort << "" << "FFEF5350";
        QTest::newRow("trade loss follows red-up falling") << redUp << ChartColor::TradeLoss << "" << "FF4CAF50";
        // Grey has no saturation, and a colour that pale clashes with nothing.
        QTest::newRow("grey never clashes") << blueOrange << ChartColor::Neutral << "" << "FF9E9E9E";
        QTest::newRow("warning moves off orange to pink") << blueOrange << ChartColor::Warning << "" << "FFEC407A";
        // The default FFC107 has a hue of 45 degrees, only 9 away from the orange at 36, so it has
        // to move.
        QTest::newRow("caution tries green first") << blueOrange << ChartColor::Caution << "" << "FF7CB342";
        QTest::newRow("info tries teal first") << blueOrange << ChartColor::Info << "" << "FF00BFA5";
        // A fallback takes the place of the role's default and then passes the same clash check.
        // This one equals the custom down colour.
        QTest::newRow("a clashing fallback is moved too") << blueOrange << ChartColor::Neutral << "FFFF9800" << "FFEC407A";
        // The purple, at about 291 degrees, is far from both the blue at 207 and the orange at 36.
        QTest::newRow("a fallback that does not clash stays") << blueOrange << ChartColor::Warning << "FF9C27B0" << "FF9C27B0";
        // The fallback equals the default up colour exactly. Only custom up and down colours push
        // other roles away.
        QTest::newRow("without custom trend colours nothing moves") << plain << ChartColor::PriceLine << "FF4CAF50" << "FF4CAF50";
        // The fallback is the custom up colour itself and still stays, because a role that has no
        // default is left alone.
        QTest::newRow("a role without default keeps the fallback")
            << blueOrange << ChartColor::OiNewLongs << "FF2196F3" << "FF2196F3";
        // The role's own colour goes ahead of the fallback, which here would even clash with the
        // blue.
        const Setup own{RisingColor::Green, kPresetBlue, std::nullopt, 0xFF123456};
        QTest::newRow("a custom role colour wins") << own << ChartColor::PriceLine << "FF2196F3" << "FF123456";
    }
    void resolver()
    {
        QFETCH(Setup, setup);
        QFETCH(ChartColor, role);
        QFETCH(QString, fallback);
        QFETCH(QString, expected);
        // Comes before the custom colours, because applying a convention preset clears custom up
        // and down. Green needs no call, as new preferences start there.
        if (setup.rising == RisingColor::Red)
            prefs->applyColorPreset(ColorPreset::RedUp);
        if (setup.up)
            prefs->setCustomRoleColor(ChartColor::Up, QColor::fromRgba(*setup.up));
        if (setup.down)
            prefs->setCustomRoleColor(ChartColor::Down, QColor::fromRgba(*setup.down));
        if (setup.own)
            prefs->setCustomRoleColor(role, QColor::fromRgba(*setup.own));
        const std::optional<QColor> fb = fallback.isEmpty() ? std::nullopt
                                                            : std::optional<QColor>(QColor::fromRgba(fallback.toUInt(nullptr, 16)));
        QCOMPARE(hex(prefs->chartRoleColor(role, fb)), expected);
        // Installed only for the comparison and taken out again, because other tests expect to
        // start without any.
        setCurrentColorPreferences(prefs.get());
        QCOMPARE(hex(chartRoleColor(role, fb)), expected);  // the process-wide resolver reads the same
        setCurrentColorPreferences(nullptr);
    }

    void resolversWithoutPreferencesActAsGreenUp()
    {
        QCOMPARE(currentColorPreferences(), nullptr);
        QCOMPARE(hex(chartRoleColor(ChartColor::Up)), QStringLiteral("FF4CAF50"));
        // This role follows the falling colour, so it takes the default red just as Down does.
        QCOMPARE(hex(chartRoleColor(ChartColor::OiLongLiquidation)), QStringLiteral("FFEF5350"));
        QCOMPARE(hex(resolvedDownColor()), QStringLiteral("FFEF5350"));
        QCOMPARE(currentMarketColorScheme().risingColor(), RisingColor::Green);

        prefs->applyColorPreset(ColorPreset::RedUp);
        // Changing the preferences is not enough for the free functions: they answer from these
        // only once they are installed.
        setCurrentColorPreferences(prefs.get());
        QCOMPARE(hex(chartRoleColor(ChartColor::Up)), QStringLiteral("FFEF5350"));
        QCOMPARE(currentMarketColorScheme().risingColor(), RisingColor::Red);
        // A screen's own shades: the convention picks which, a custom colour beats both.
        const QColor green(0, 200, 0), red(200, 0, 0);
        // The first shade is for a green-up market and the second for a red-up one, so red rising
        // picks the second for up.
        QCOMPARE(currentMarketColorScheme().upColor(green, red), red);
        prefs->setCustomRoleColor(ChartColor::Down, QColor::fromRgba(kPresetOrange));
        QCOMPARE(currentMarketColorScheme().downColor(green, red), QColor::fromRgba(kPresetOrange));

        // The pointer is cleared when the object is destroyed, so later calls fall back to green
        // up and do not read freed memory.
        prefs.reset();  // gone preferences uninstall themselves
        QCOMPARE(currentColorPreferences(), nullptr);
        QCOMPARE(hex(chartRoleColor(ChartColor::Up)), QStringLiteral("FF4CAF50"));
    }

    void conventionScopeProvidesAndLoads()
    {
        // Stored behind the back of the existing preferences, so the red seen after installing
        // proves that the install loads from the store.
        store->setString(QStringLiteral("rising_color"), QStringLiteral("red"));
        QWidget root;
        // The lookups start at a child on purpose: the scope sits on the root and has to be found
        // by going up from there.
        auto *child = new QWidget(&root);
        QCOMPARE(colorPreferencesOf(child), nullptr);
        QCOMPARE(marketColorSchemeOf(child).risingColor(), RisingColor::Green);
        ColorConventionScope::install(&root, prefs.get());
        QCOMPARE(colorPreferencesOf(child), prefs.get());
        QCOMPARE(marketColorSchemeOf(child).risingColor(), RisingColor::Red);
        // Installing the scope also sets the process-wide preferences, so they are taken out again
        // at the end.
        QCOMPARE(currentColorPreferences(), prefs.get());
        setCurrentColorPreferences(nullptr);
    }

    // The rows sit close to both sides of each limit: hue distance, saturation and lightness all
    // have to qualify.
    void clash_data()
    {
        QTest::addColumn<QColor>("a");
        QTest::addColumn<QColor>("b");
        QTest::addColumn<bool>("clash");
        QTest::newRow("same vivid colour") << QColor(0xFF, 0x98, 0x00) << QColor(0xFF, 0x98, 0x00) << true;
        // QColor(255, 115, 0) has a hue of 60 * 115 / 255, about 27 degrees. With 123 it is about
        // 29, just past the limit.
        QTest::newRow("27 degrees apart") << QColor::fromHsv(0, 255, 255) << QColor(255, 115, 0) << true;
        QTest::newRow("29 degrees apart") << QColor::fromHsv(0, 255, 255) << QColor(255, 123, 0) << false;
        // Hue is a circle, so 350 and 10 are 20 degrees apart. Plain subtraction would give 340
        // and miss the clash.
        QTest::newRow("across 0 degrees: 20 apart") << QColor::fromHslF(350 / 360.0f, 1, 0.5f) << QColor::fromHslF(10 / 360.0f, 1, 0.5f) << true;
        QTest::newRow("across 0 degrees: 30 apart") << QColor::fromHslF(340 / 360.0f, 1, 0.5f) << QColor::fromHslF(10 / 360.0f, 1, 0.5f) << false;
        QTest::newRow("opposite hues") << QColor::fromHsv(30, 255, 255) << QColor::fromHsv(210, 255, 255) << false;
        // Hue and lightness are the same on both sides, so this row and the next depend on the
        // saturation alone.
        QTest::newRow("saturation 0.36") << QColor::fromHslF(0.1f, 0.36f, 0.5f) << QColor::fromHslF(0.1f, 1, 0.5f) << true;
        QTest::newRow("saturation 0.33") << QColor::fromHslF(0.1f, 0.33f, 0.5f) << QColor::fromHslF(0.1f, 1, 0.5f) << false;
        // Again only one value differs: the lightness limit lies between 0.28 and 0.31.
        QTest::newRow("lightness 0.31") << QColor::fromHslF(0.1f, 1, 0.31f) << QColor::fromHslF(0.1f, 1, 0.5f) << true;
        QTest::newRow("lightness 0.28") << QColor::fromHslF(0.1f, 1, 0.28f) << QColor::fromHslF(0.1f, 1, 0.5f) << false;
        QTest::newRow("white") << QColor(255, 255, 255) << QColor(255, 250, 250) << false;
        QTest::newRow("grey against orange") << QColor(0x9E, 0x9E, 0x9E) << QColor(0xFF, 0x98, 0x00) << false;
    }
    void clash()
    {
        QFETCH(QColor, a);
        QFETCH(QColor, b);
        QFETCH(bool, clash);
        QCOMPARE(colorsClash(a, b), clash);
        // The order of the two colours must not matter, so each row is checked both ways.
        QCOMPARE(colorsClash(b, a), clash);
    }

    void jsonIsWrittenInTheOrderColoursWereSet()
    {
        prefs->applyColorPreset(ColorPreset::BlueOrange);
        QCOMPARE(prefs->colorPreferencesToJson(), QStringLiteral("{\"r\":\"green\",\"c\":{\"u\":\"ff2196f3\",\"d\":\"ffff9800\"}}"));
        // Removing a colour gives up its place, so when Up is set again below it goes to the end,
        // behind the entry colour.
        prefs->setCustomRoleColor(ChartColor::Up, std::nullopt);
        prefs->setCustomRoleColor(ChartColor::SmcEntry, QColor::fromRgba(0x0A0B0C0D));
        prefs->setCustomRoleColor(ChartColor::Up, QColor::fromRgba(0xFF000001));
        prefs->setCustomRoleColor(ChartColor::SmcEntry, QColor::fromRgba(0xFFABCDEF));  // keeps its place
        QCOMPARE(prefs->colorPreferencesToJson(),
                 QStringLiteral("{\"r\":\"green\",\"c\":{\"d\":\"ffff9800\",\"cm\":\"ffabcdef\",\"u\":\"ff000001\"}}"));

        // Read back by another instance: the same colours (now in role order).
        ColorPreferences other(*store);
        // The text goes in directly, so this checks the reader and not what happens to be in the
        // store.
        QVERIFY(other.applyColorPreferencesJson(prefs->colorPreferencesToJson()));
        QCOMPARE(hex(*other.customRoleColor(ChartColor::SmcEntry)), QStringLiteral("FFABCDEF"));
        QCOMPARE(hex(*other.customRoleColor(ChartColor::Up)), QStringLiteral("FF000001"));
        // The text had the order d, cm, u. The reader goes through the roles in their own order
        // instead.
        QCOMPARE(other.customRoles(), (std::vector<ChartColor>{ChartColor::Up, ChartColor::Down, ChartColor::SmcEntry}));
    }

    // Each row starts from red rising with a blue up colour, so a text that is refused must leave
    // exactly those.
    void readingStoredJson_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("applied");
        QTest::addColumn<RisingColor>("rising");
        QTest::addColumn<QString>("colours");  // key=hex of the custom colours after reading
        QTest::newRow("empty") << "" << false << RisingColor::Red << "u=FF2196F3";
        QTest::newRow("not JSON") << "{r:" << false << RisingColor::Red << "u=FF2196F3";
        QTest::newRow("not an object") << "[\"r\"]" << false << RisingColor::Red << "u=FF2196F3";
        // A missing "c" counts as no custom colours, whereas a missing or unknown "r" leaves the
        // convention as it is.
        QTest::newRow("no c clears colours, keeps r") << "{\"r\":\"green\"}" << true << RisingColor::Green << "";
        QTest::newRow("unknown r is left alone") << "{\"r\":\"blue\",\"c\":{}}" << true << RisingColor::Red << "";
        QTest::newRow("c not an object") << "{\"c\":[\"ff000000\"]}" << true << RisingColor::Red << "";
        QTest::newRow("upper case accepted") << "{\"c\":{\"d\":\"FFAABBCC\"}}" << true << RisingColor::Red << "d=FFAABBCC";
        // Each value must be a string of exactly eight hex digits: six, ten, a minus sign, other
        // letters, a number and an empty text are all dropped. "cl" has a good value but is not
        // kept, while "c1" is, even with alpha 00.
        QTest::newRow("bad entries skipped one by one")
            << "{\"r\":\"red\",\"c\":{\"u\":\"aabbcc\",\"d\":\"ff00112233\",\"n\":\"-fffffff\",\"w\":\"zzzzzzzz\","
               "\"s\":12345678,\"cl\":\"ff010203\",\"c1\":\"00010203\",\"lp\":\"\"}}"
            << true << RisingColor::Red << "c1=00010203";
    }
    void readingStoredJson()
    {
        QFETCH(QString, text);
        QFETCH(bool, applied);
        QFETCH(RisingColor, rising);
        QFETCH(QString, colours);
        prefs->applyColorPreset(ColorPreset::RedUp);
        prefs->setCustomRoleColor(ChartColor::Up, QColor::fromRgba(kPresetBlue));
        // The setup above has saved already, so the list is emptied to show the writes of the
        // reading alone.
        store->writes.clear();
        QCOMPARE(prefs->applyColorPreferencesJson(text), applied);
        QCOMPARE(prefs->risingColor(), rising);
        QStringList seen;
        for (ChartColor role : prefs->customRoles())
            seen << QString::fromLatin1(chartColorInfo(role).key) + QLatin1Char('=') + hex(*prefs->customRoleColor(role));
        QCOMPARE(seen.join(QLatin1Char(',')), colours);
        QCOMPARE(store->writes, QStringList());  // reading never saves
    }

    // A signal means that a value differs from before, not that a text was read.
    void readingNotifiesOnlyOnChange()
    {
        QSignalSpy changed(prefs.get(), &ColorPreferences::changed);
        QVERIFY(prefs->applyColorPreferencesJson(QStringLiteral("{\"r\":\"green\",\"c\":{}}")));
        QCOMPARE(changed.count(), 0);
        QVERIFY(prefs->applyColorPreferencesJson(QStringLiteral("{\"r\":\"green\",\"c\":{\"u\":\"ff010203\"}}")));
        QCOMPARE(changed.count(), 1);
        // The same colour in upper case with no "r" changes nothing, since values are compared and
        // not their spelling.
        QVERIFY(prefs->applyColorPreferencesJson(QStringLiteral("{\"c\":{\"u\":\"FF010203\"}}")));
        QCOMPARE(changed.count(), 1);
    }

    void savesKeysInOrder()
    {
        // The scope is trimmed and put in lower case before it becomes part of the key, as the
        // expected key below shows.
        prefs->loadUserChartColors(QStringLiteral("  Ann@Example.com.workspace.7 "));
        // Loading a scope that holds nothing saves the current colours into it, so those writes
        // are dropped first.
        store->writes.clear();
        prefs->setCustomRoleColor(ChartColor::Info, QColor::fromRgba(0xFF010203));
        const QString userKey = QStringLiteral("dashboard_chart_colors_ann@example.com.workspace.7");
        // The convention goes first, then the shared colours, then the copy for the user, which
        // holds the same JSON.
        QCOMPARE(store->writes, (QStringList{"rising_color", "chart_colors", userKey}));
        QCOMPARE(*store->getString(QStringLiteral("rising_color")), QStringLiteral("green"));
        QCOMPARE(*store->getString(userKey), prefs->colorPreferencesToJson());
        QCOMPARE(*store->getString(QStringLiteral("chart_colors")), prefs->colorPreferencesToJson());

        // A blank scope ends the saving per user but keeps the colours in use, so the next change
        // writes two keys instead of three.
        prefs->loadUserChartColors(QStringLiteral("  "));  // no scope: only the scope goes
        QCOMPARE(prefs->userScope(), std::nullopt);
        QVERIFY(prefs->hasCustomColor(ChartColor::Info));
        store->writes.clear();
        prefs->setCustomRoleColor(ChartColor::Info, std::nullopt);
        QCOMPARE(store->writes, (QStringList{"rising_color", "chart_colors"}));
    }

    void userColoursPerScope()
    {
        const QString alice = ColorPreferences::userChartColorsKey(QStringLiteral("alice@x.io"));
        store->setString(alice, QStringLiteral("{\"r\":\"red\",\"c\":{\"d\":\"ff0000ff\"}}"));
        store->writes.clear();
        // The capitals must lead to the same entry that was stored under the lower case key.
        prefs->loadUserChartColors(QStringLiteral("Alice@X.io"));
        QCOMPARE(prefs->risingColor(), RisingColor::Red);
        QCOMPARE(hex(*prefs->customRoleColor(ChartColor::Down)), QStringLiteral("FF0000FF"));
        QCOMPARE(store->writes, QStringList());  // usable colours are applied, not saved

        // A new workspace holds nothing usable: the colours in use carry over into it.
        const QString workspace = ColorPreferences::userChartColorsKey(QStringLiteral("alice@x.io.workspace.9"));
        // Text that cannot be read is treated like a missing entry and gets overwritten.
        store->setString(workspace, QStringLiteral("garbage"));
        store->writes.clear();
        prefs->loadUserChartColors(QStringLiteral("alice@x.io.workspace.9"));
        // The carried-over colours are saved in full, so the shared keys are written along with
        // the workspace's own.
        QCOMPARE(store->writes, (QStringList{"rising_color", "chart_colors", workspace}));
        QCOMPARE(*store->getString(workspace), QStringLiteral("{\"r\":\"red\",\"c\":{\"d\":\"ff0000ff\"}}"));
    }

    void startUpLoad()
    {
        // The two keys disagree on purpose, to show which one decides at start-up.
        store->setString(QStringLiteral("chart_colors"), QStringLiteral("{\"r\":\"red\",\"c\":{\"lp\":\"ff111111\"}}"));
        store->setString(QStringLiteral("rising_color"), QStringLiteral("green"));
        store->writes.clear();
        prefs->loadColorPreferences();
        QCOMPARE(prefs->risingColor(), RisingColor::Red);  // the JSON wins over the plain key
        QVERIFY(prefs->hasCustomColor(ChartColor::PriceLine));

        // Starts over with an empty file, so that nothing loaded above can affect the second case.
        freshPreferences();
        store->setString(QStringLiteral("chart_colors"), QStringLiteral("not json"));
        store->setString(QStringLiteral("rising_color"), QStringLiteral("red"));
        store->writes.clear();
        // Created after freshPreferences(), because a spy watches one object and the earlier
        // preferences are gone.
        QSignalSpy changed(prefs.get(), &ColorPreferences::changed);
        prefs->loadColorPreferences();
        QCOMPARE(prefs->risingColor(), RisingColor::Red);
        // With unreadable JSON the plain key decides. Going from green to red is announced once,
        // and loading still writes nothing.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(store->writes, QStringList());

        freshPreferences();
        // A word that is neither convention is ignored, so the starting value stays.
        store->setString(QStringLiteral("rising_color"), QStringLiteral("purple"));
        prefs->loadColorPreferences();
        QCOMPARE(prefs->risingColor(), RisingColor::Green);
    }

    // An exception that got out of one of these calls would fail the test, so reaching the end is
    // part of the check.
    void storeFailuresAreSwallowed()
    {
        store->failing = true;
        prefs->loadColorPreferences();
        prefs->loadUserChartColors(QStringLiteral("bob@x.io"));
        // Goes through the save path as well: the value is set in memory although the write
        // throws.
        prefs->setCustomRoleColor(ChartColor::Up, QColor::fromRgba(kPresetBlue));
        QCOMPARE(hex(prefs->chartRoleColor(ChartColor::Up)), QStringLiteral("FF2196F3"));  // in memory, in force
        store->failing = false;
        // Nothing was recorded while the store failed, and nothing is written later to make up for
        // it.
        QCOMPARE(store->writes, QStringList());
    }

    // Green up starts from red and red up from green, so each of those presets has something to
    // change.
    void presets_data()
    {
        QTest::addColumn<RisingColor>("startRising");
        QTest::addColumn<ColorPreset>("applied");
        QTest::addColumn<ColorPreset>("current");
        QTest::addColumn<QString>("storedRising");
        QTest::addColumn<QString>("up");
        QTest::newRow("green up") << RisingColor::Red << ColorPreset::GreenUp << ColorPreset::GreenUp << "green" << "FF4CAF50";
        QTest::newRow("red up") << RisingColor::Green << ColorPreset::RedUp << ColorPreset::RedUp << "red" << "FFEF5350";
        // This preset only sets the two colours, so "red" stays stored as the convention.
        QTest::newRow("blue/orange under red up keeps red rising")
            << RisingColor::Red << ColorPreset::BlueOrange << ColorPreset::BlueOrange << "red" << "FF2196F3";
    }
    void presets()
    {
        QFETCH(RisingColor, startRising);
        QFETCH(ColorPreset, applied);
        QFETCH(ColorPreset, current);
        QFETCH(QString, storedRising);
        QFETCH(QString, up);
        // The start is reached through a preset as well. On new preferences green up is already in
        // force and changes nothing.
        prefs->applyColorPreset(startRising == RisingColor::Red ? ColorPreset::RedUp : ColorPreset::GreenUp);
        prefs->applyColorPreset(applied);
        QCOMPARE(prefs->currentColorPreset(), current);
        QCOMPARE(*store->getString(QStringLiteral("rising_color")), storedRising);
        QCOMPARE(hex(prefs->chartRoleColor(ChartColor::Up)), up);
    }

    // The preset in force is worked out from the colours themselves, so it changes with them
    // whichever way they were set.
    void presetFollowsTheColoursSetByHand()
    {
        prefs->applyColorPreset(ColorPreset::RedUp);
        prefs->setCustomRoleColor(ChartColor::Down, QColor::fromRgba(kPresetOrange));
        QCOMPARE(prefs->currentColorPreset(), ColorPreset::Custom);
        // The blue and orange pair is recognised under red rising too.
        prefs->setCustomRoleColor(ChartColor::Up, QColor::fromRgba(kPresetBlue));
        QCOMPARE(prefs->currentColorPreset(), ColorPreset::BlueOrange);
        // Red rising was kept underneath all along, so removing both colours brings that preset
        // back.
        prefs->setCustomRoleColor(ChartColor::Up, std::nullopt);
        prefs->setCustomRoleColor(ChartColor::Down, std::nullopt);
        QCOMPARE(prefs->currentColorPreset(), ColorPreset::RedUp);
        QCOMPARE(hex(prefs->chartRoleColor(ChartColor::Up)), QStringLiteral("FFEF5350"));
    }

    void changesThatChangeNothingSaveNothing()
    {
        QSignalSpy changed(prefs.get(), &ColorPreferences::changed);
        prefs->resetAllColors();
        // Custom is only a description of the current state, so there is nothing to apply.
        prefs->applyColorPreset(ColorPreset::Custom);
        prefs->resetColorGroup(ChartColorGroup::Lines);
        prefs->setCustomRoleColor(ChartColor::Rsi, std::nullopt);
        QCOMPARE(store->writes, QStringList());
        QCOMPARE(changed.count(), 0);

        prefs->setCustomRoleColor(ChartColor::Rsi, QColor::fromRgba(0xFF010101));
        // Setting the same colour again is no change, hence the count of one for two calls.
        prefs->setCustomRoleColor(ChartColor::Rsi, QColor::fromRgba(0xFF010101));
        QCOMPARE(changed.count(), 1);

        // Resetting the direction group drops up and down only; red rising stays.
        prefs->applyColorPreset(ColorPreset::RedUp);
        prefs->applyColorPreset(ColorPreset::BlueOrange);
        changed.clear();
        prefs->resetColorGroup(ChartColorGroup::Direction);
        // Two colours go, but listeners hear of it once.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(prefs->risingColor(), RisingColor::Red);
        QVERIFY(prefs->hasCustomColor(ChartColor::Rsi));

        store->writes.clear();
        prefs->resetAllColors();
        // The spy was not cleared since the group reset, so this is one more signal for everything
        // together.
        QCOMPARE(changed.count(), 2);
        QCOMPARE(store->writes, (QStringList{"rising_color", "chart_colors"}));
        // A reset brings the convention back to green too, and writes an empty colour object
        // instead of leaving it out.
        QCOMPARE(prefs->colorPreferencesToJson(), QStringLiteral("{\"r\":\"green\",\"c\":{}}"));
    }

    // The widget has no link to the preferences, so the change itself has to make open windows
    // repaint.
    void openWidgetsRepaintAfterAChange()
    {
        PaintCounter widget;
        widget.resize(60, 40);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        // Lets the first paints after showing finish, as a late one would otherwise be taken for
        // the effect of the change.
        testsupport::pump(20);
        const int before = widget.paints;
        prefs->setCustomRoleColor(ChartColor::PriceLine, QColor::fromRgba(0xFF112233));
        // Any increase will do, since the platform may paint more than once.
        QTRY_VERIFY(widget.paints > before);
    }
};

QV_TEST_CLASS(MarketColorsTest)

#include "color_preferences_test.moc"
