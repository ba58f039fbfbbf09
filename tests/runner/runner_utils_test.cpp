/*
 * Checks the runner's helper functions by feeding them tables of inputs: window scaling, command
 * line splitting, conversion of wide text to UTF-8 and the choice of a dark title bar. The tests
 * share no fixture, so each builds its own input and compares the plain result. Wide strings are
 * turned into Qt types first, so that a failed comparison prints readable text.
 */
#include "support/test_registry.h"

#include "windows/runner/system_calls.h"
#include "windows/runner/utils.h"

#include <QTest>

#include <optional>

// Qt Test stores table cells as QVariant, so these types must be declared as metatypes before they
// can be columns.
Q_DECLARE_METATYPE(std::optional<bool>)
Q_DECLARE_METATYPE(std::optional<std::uint32_t>)

namespace {

sys::WideString toWide(const QString &s) { return s.toStdU16String(); }

// Reads the bytes as UTF-8, so the expected lists can be written as ordinary QStrings.
QStringList toList(const std::vector<std::string> &args)
{
    QStringList out;
    for (const auto &a : args)
        out << QString::fromStdString(a);
    return out;
}

} // namespace

// Qt Test pairs a slot with the one of the same name ending in _data and runs it once for each
// row.
class RunnerUtilsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void scalesWindowByDpi_data()
    {
        // A cell must have exactly the column's type, hence the u suffix on the numbers below.
        QTest::addColumn<unsigned>("dpi");
        QTest::addColumn<QRect>("expected");
        // The expected values are the inputs times dpi / 96. At 120 the factor is 1.25, so 1280 x
        // 720 becomes 1600 x 900, while the origin of 10 becomes 12.5 and is cut to 12.
        QTest::newRow("96") << 96u << QRect(10, 10, 1280, 720);
        QTest::newRow("120") << 120u << QRect(12, 12, 1600, 900);
        QTest::newRow("144") << 144u << QRect(15, 15, 1920, 1080);
        // 10 x 1.5104 = 15.104 and 1280 x 1.5104 = 1933.3: each product is truncated.
        QTest::newRow("145 truncates") << 145u << QRect(15, 15, 1933, 1087);
    }
    void scalesWindowByDpi()
    {
        QFETCH(unsigned, dpi);
        QFETCH(QRect, expected);
        const ScaledBounds b = ScaleForDpi({10, 10}, 1280, 720, dpi);
        QCOMPARE(QRect(b.x, b.y, b.width, b.height), expected);
    }

    void splitsCommandLineByShellRules_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("quoted argument") << "quorvane_app.exe a \"b c\"" << QStringList{"a", "b c"};
        QTest::newRow("quoted program with blanks")
            << "\"C:\\Program Files\\Quorvane\\quorvane_app.exe\" --x" << QStringList{"--x"};
        QTest::newRow("program only") << "quorvane_app.exe" << QStringList{};
        QTest::newRow("tabs and runs of blanks") << "p \t a\t\tb   " << QStringList{"a", "b"};
        // A pair of quotes with nothing between them still counts as an argument, so the list
        // keeps its length.
        QTest::newRow("empty quoted argument") << "p \"\" x" << QStringList{"", "x"};
        QTest::newRow("quotes inside an argument") << "p a\"b c\"d" << QStringList{"ab cd"};
        QTest::newRow("escaped quote") << "p a\\\"b" << QStringList{"a\"b"};
        // Backslashes are special just in front of a quote; here both the single and the doubled
        // ones come back as written.
        QTest::newRow("backslashes without quote stay") << "p C:\\dir\\ a\\\\b" << QStringList{"C:\\dir\\", "a\\\\b"};
        // Two backslashes before a quote give one backslash, and the quote then closes the quoted
        // part, so b is separate.
        QTest::newRow("even backslashes before quote") << "p \"a\\\\\" b" << QStringList{"a\\", "b"};
        // Three backslashes before a quote give one backslash and a literal quote. The quoted part
        // stays open, so the blank before b does not split.
        QTest::newRow("odd backslashes before quote") << "p \"a\\\\\\\" b\"" << QStringList{"a\\\" b"};
        // The doubled quote yields one literal quote and quoting goes on, so the blanks up to the
        // end of the line belong to the same argument.
        QTest::newRow("doubled quote inside quotes") << "p a\"b\"\" c d" << QStringList{"ab\" c d"};
        QTest::newRow("unterminated quote") << "p \"a b" << QStringList{"a b"};
    }
    void splitsCommandLineByShellRules()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, arguments);
        QCOMPARE(toList(CommandLineArgumentsOf(toWide(line))), arguments);
    }

    // The program's own arguments come back exactly, without the program name.
    void readsProcessArgumentsBack()
    {
        // Blanks, quotes, trailing backslashes, an empty text and non-ASCII bytes are the cases
        // that a careless join and split would alter.
        const char *argv[] = {"/opt/quorvane/quorvane_app", "plain", "two words", "say \"hi\"", "ends\\",
                              "a\\\\\"b", "", "tab\there", "\xe4\xb8\xad\xe6\x96\x87"};
        sys::RecordProcessArguments(int(std::size(argv)), const_cast<char **>(argv));
        QStringList expected;
        for (size_t i = 1; i < std::size(argv); ++i)
            expected << QString::fromUtf8(argv[i]);
        QCOMPARE(toList(ReadCommandLineArguments()), expected);
    }

    void convertsWideTextToUtf8_data()
    {
        // The input is given as numeric code units so that malformed UTF-16 reaches the function
        // unchanged.
        QTest::addColumn<QList<ushort>>("units");
        QTest::addColumn<QByteArray>("utf8");
        QTest::newRow("ascii") << QList<ushort>{'a', 'b'} << QByteArray("ab");
        QTest::newRow("two and three bytes") << QList<ushort>{0xE9, 0x4E2D} << QByteArray("\xc3\xa9\xe4\xb8\xad");
        // The pair combines to 0x10000 + (0x3D << 10) + 0x200 = U+1F600, which takes four bytes in
        // UTF-8.
        QTest::newRow("surrogate pair") << QList<ushort>{0xD83D, 0xDE00} << QByteArray("\xf0\x9f\x98\x80");
        // One bad unit empties the whole result: the valid a and b around it are lost too, and no
        // replacement character appears.
        QTest::newRow("lone high surrogate") << QList<ushort>{'a', 0xD83D, 'b'} << QByteArray();
        QTest::newRow("high surrogate at the end") << QList<ushort>{'a', 0xD83D} << QByteArray();
        QTest::newRow("lone low surrogate") << QList<ushort>{0xDE00, 'a'} << QByteArray();
        QTest::newRow("reversed pair") << QList<ushort>{0xDE00, 0xD83D} << QByteArray();
        QTest::newRow("empty") << QList<ushort>{} << QByteArray();
    }
    void convertsWideTextToUtf8()
    {
        QFETCH(QList<ushort>, units);
        QFETCH(QByteArray, utf8);
        sys::WideString text(units.begin(), units.end());
        // Both overloads must agree. The pointer form has no length and relies on the terminator,
        // so rows must not contain a zero unit.
        QCOMPARE(QByteArray::fromStdString(WideToUtf8(text)), utf8);
        QCOMPARE(QByteArray::fromStdString(WideToUtf8(text.c_str())), utf8);
    }
    void absentWideTextIsEmpty() { QCOMPARE(WideToUtf8(static_cast<const sys::WideChar *>(nullptr)), std::string()); }

    // An argument that is not valid UTF-16 reaches the application as an empty text.
    void invalidArgumentBecomesEmpty()
    {
        sys::WideString line = u"p ok ";
        line += char16_t(0xD800);
        line += u" next";
        QCOMPARE(toList(CommandLineArgumentsOf(line)), (QStringList{"ok", "", "next"}));
    }

    void decidesTitleBarFromColorScheme_data()
    {
        QTest::addColumn<std::optional<std::uint32_t>>("scheme");
        QTest::addColumn<std::optional<bool>>("dark");
        QTest::newRow("prefers dark") << std::optional<std::uint32_t>(1) << std::optional<bool>(true);
        QTest::newRow("prefers light") << std::optional<std::uint32_t>(2) << std::optional<bool>(false);
        // No preference counts as light, whereas an unknown or unreadable value gives no answer at
        // all.
        QTest::newRow("no preference") << std::optional<std::uint32_t>(0) << std::optional<bool>(false);
        QTest::newRow("unknown value") << std::optional<std::uint32_t>(7) << std::optional<bool>();
        QTest::newRow("unreadable") << std::optional<std::uint32_t>() << std::optional<bool>();
    }
    void decidesTitleBarFromColorScheme()
    {
        QFETCH(std::optional<std::uint32_t>, scheme);
        QFETCH(std::optional<bool>, dark);
        // The sense is inverted here: a light value of 0 means dark, so scheme 1 must yield 0.
        // Comparing has_value first ends the test on a mismatch, before dark could be read while
        // empty.
        const auto light = sys::AppsUseLightThemeFromColorScheme(scheme);
        QCOMPARE(light.has_value(), dark.has_value());
        if (light)
            QCOMPARE(*light == 0, *dark);
    }
};

QV_TEST_CLASS(RunnerUtilsTest)
#include "runner_utils_test.moc"
