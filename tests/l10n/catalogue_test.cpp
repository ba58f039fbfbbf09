/*
 * Checks the message catalogues at two levels: the compiled ones, fetched by locale tag, and the
 * Python generator, run as a child process on small tables. A function ending in _data fills rows,
 * and Qt Test then runs the function of the same name once for each row. Most lookup tests only
 * read a catalogue they fetched, but one changes the catalogue in force for the whole process and
 * sets English again at the end. The generator tests share the interpreter and script paths, which
 * must be found before the first of them runs.
 */
#include "support/test_registry.h"

#include "l10n/catalogue.h"
#include "ui/screen.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

using namespace l10n;

// Lookup of locales, the Traditional catalogue's inheritance and the catalogue in force.
class CatalogueLookupTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lookup_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("expected");  // the catalogue's locale tag, empty when unsupported
        QTest::newRow("en") << "en" << "en";
        // A region does not matter to the result, and the parts may be joined by an underscore or
        // a hyphen.
        QTest::newRow("en_US") << "en_US" << "en";
        QTest::newRow("ms") << "ms" << "ms";
        QTest::newRow("ms-MY") << "ms-MY" << "ms";
        QTest::newRow("zh") << "zh" << "zh";
        // For Chinese the script part decides, not the region: zh-Hant-TW gives zh_Hant, while TW
        // alone does not.
        QTest::newRow("zh_Hant") << "zh_Hant" << "zh_Hant";
        QTest::newRow("zh-Hant-TW") << "zh-Hant-TW" << "zh_Hant";
        QTest::newRow("zh_hant_HK lower-case script") << "zh_hant_HK" << "zh_Hant";
        QTest::newRow("zh-TW without script is Simplified") << "zh-TW" << "zh";
        QTest::newRow("zh-Hans-CN") << "zh-Hans-CN" << "zh";
        // The old code for Indonesian. Neither it nor id has a catalogue, so both rows expect an
        // error.
        QTest::newRow("in counts as id") << "in" << "";
        QTest::newRow("id") << "id" << "";
        QTest::newRow("fr") << "fr" << "";
        // An empty tag is an error as well; it does not fall back to English.
        QTest::newRow("empty") << "" << "";
    }
    void lookup()
    {
        QFETCH(QString, tag);
        QFETCH(QString, expected);
        // One column drives both checks, so supportsLocale and the lookup can't disagree: a tag
        // reported as unsupported must also throw.
        QCOMPARE(supportsLocale(tag), !expected.isEmpty());
        if (expected.isEmpty()) {
            QVERIFY_THROWS_EXCEPTION(UnsupportedLocaleError, lookupAppLocalizations(tag));
            return;
        }
        QCOMPARE(lookupAppLocalizations(tag)->localeTag(), expected);
    }

    // The request is in_ID but the message says id_ID: the old language code is replaced before
    // the error is made, and the region is kept.
    void unsupportedLocaleMessageNamesTheCanonicalLocale()
    {
        try {
            lookupAppLocalizations(u"in_ID");
            // Reached only when nothing was thrown; without it a lookup that succeeds would pass
            // the test.
            QFAIL("no error");
        } catch (const UnsupportedLocaleError &e) {
            QVERIFY2(QString::fromUtf8(e.what()).startsWith(
                         QStringLiteral("AppLocalizations.delegate failed to load unsupported locale \"id_ID\"")),
                     e.what());
        }
    }

    void traditionalOverridesOnlyWhatDiffers()
    {
        const auto zh = lookupAppLocalizations(u"zh");
        const auto hant = lookupAppLocalizations(u"zh_Hant");
        QCOMPARE(hant->topBullishTitle(3), QStringLiteral("看漲排名 (3)"));
        QCOMPARE(zh->topBullishTitle(3), QStringLiteral("看涨排名 (3)"));
        // No Traditional line: the Simplified text, unchanged.
        QCOMPARE(hant->topBearishTitle(3), QStringLiteral("看跌排名 (3)"));
        // 看跌排名 is written the same in both scripts, so the Traditional table needs no line for it;
        // the generator even refuses a line that repeats the Simplified text.
        QCOMPARE(hant->topBearishTitle(3), zh->topBearishTitle(3));
        QCOMPARE(hant->languageShortSimplified(), QStringLiteral("簡"));
        QCOMPARE(zh->languageShortSimplified(), QStringLiteral("简"));
    }

    // The same values go into each language, where word order differs: PEPE opens the English
    // sentence but follows Syiling in the Malay one. Leverage and price are passed as text and
    // appear as given.
    void valuesTakeTheirPlacePerLanguage_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("coinExists");
        QTest::addColumn<QString>("stopLoss");
        QTest::newRow("en") << "en" << "PEPE coin already exists!"
                            << "At 20x the position would be liquidated near 1.5, before the stop loss. Lower the leverage or move the stop loss closer.";
        QTest::newRow("ms") << "ms" << "Syiling PEPE sudah wujud!"
                            << "Pada 20x, kedudukan akan dicairkan berhampiran 1.5, sebelum henti rugi. Turunkan leveraj atau dekatkan henti rugi.";
        QTest::newRow("zh") << "zh" << "PEPE 代币已存在！"
                            << "在20倍杠杆下，仓位会在约1.5被强平，早于止损。请降低杠杆或把止损设得更近。";
        QTest::newRow("zh_Hant") << "zh_Hant" << "PEPE 代幣已存在！"
                                 << "在20倍槓桿下，倉位會在約1.5被強制平倉，早於停損。請降低槓桿或把停損設得更近。";
    }
    void valuesTakeTheirPlacePerLanguage()
    {
        QFETCH(QString, tag);
        QFETCH(QString, coinExists);
        QFETCH(QString, stopLoss);
        const auto l = lookupAppLocalizations(tag);
        QCOMPARE(l->coinAlreadyExists(QStringLiteral("PEPE")), coinExists);
        QCOMPARE(l->stopLossBeyondLiquidation(QStringLiteral("20"), QStringLiteral("1.5")), stopLoss);
    }

    // Counts and coin texts that once kept English words or a second word for coin in Malay.
    void malayCountsAndCoinTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // Needed only while the rows are built. The table keeps the finished strings, so the test
        // function compares them without a catalogue.
        const auto ms = lookupAppLocalizations(u"ms");
        QTest::newRow("trend legend") << ms->ttCountBullish(4) + " · " + ms->ttCountBearish(2) + " · " + ms->ttCountNeutral(2)
                                      << "Menaik 4 · Menurun 2 · Neutral 2";
        QTest::newRow("profile counts") << ms->mcProfileCounts("2", "1", "0") << "2 menaik · 1 menurun · 0 neutral";
        QTest::newRow("member coins shown") << ms->memberCoinsShownCount("3", "5") << "3 daripada 5 syiling ditunjukkan kepada ahli";
    }
    void malayCountsAndCoinTexts()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(text, expected);
    }

    // An empty value is put in as it is, and the blanks on both sides stay, which leaves two in a
    // row after "member of". A count of 0 takes the plural form.
    void emptyValuesKeepTheBlanksAroundThem()
    {
        const auto en = lookupAppLocalizations(u"en");
        QCOMPARE(en->companySiteAccessDenied(QString()),
                 QStringLiteral("This account is not a member of  yet. Ask  for an invitation to join, or sign up with a different email address."));
        QCOMPARE(en->loginAttemptsRemaining(0), QStringLiteral("Incorrect email or password. 0 attempts remaining."));
    }

    void currentCatalogueFollowsTheLocale()
    {
        // This object is shared by the whole process. The counts below also need a catalogue other
        // than Malay in force at the start, or the first change would not be reported.
        auto &current = CurrentCatalogue::instance();
        QWidget screen;
        int changes = 0;
        // Registering does not call the function: the count is still 0 until the first setLocale
        // and becomes 1 with it.
        ui::onLanguageChanged(&screen, [&changes] { ++changes; });
        QVERIFY(current.setLocale(u"ms"));
        QCOMPARE(changes, 1);
        QCOMPARE(catalogueOf(&screen).cancel(), QStringLiteral("Batal"));
        QVERIFY(current.setLocale(u"ms_MY"));  // same language: no rebuild
        QCOMPARE(changes, 1);
        // A refused locale returns false and leaves the catalogue in force untouched, so Malay is
        // still there.
        QVERIFY(!current.setLocale(u"fr"));
        QCOMPARE(catalogueOf(&screen).localeTag(), QStringLiteral("ms"));
        QVERIFY(current.setLocale(u"zh_Hant"));
        QCOMPARE(changes, 2);
        QCOMPARE(catalogueOf(&screen).close(), QStringLiteral("關閉"));
        // Sets English again, as tests that run later in this process would otherwise find the
        // Traditional catalogue in force.
        current.setLocale(u"en");
        QCOMPARE(catalogueOf(&screen).close(), QStringLiteral("Close"));
    }

    // Only the first character may change, so bTC pair becomes BTC pair and not Btc pair. The
    // accented row needs Unicode case rules, since é is outside ASCII.
    void capitalizeFirst_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("word") << "usdt" << "Usdt";
        QTest::newRow("one character") << "x" << "X";
        QTest::newRow("rest unchanged") << "bTC pair" << "BTC pair";
        QTest::newRow("accented") << "éclair" << "Éclair";
    }
    void capitalizeFirst()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // The namespace is needed: inside the class the plain name means this test method, which
        // hides the function.
        QCOMPARE(l10n::capitalizeFirst(text), expected);
    }
};

// The build-time check of the message tables, run on small tables of its own.
class CatalogueCheckTest : public QObject {
    Q_OBJECT

    QString m_python;
    // Both paths are set once by initTestCase and read by each call of check.
    QString m_script;

    // Writes the four tables and runs the check; gives the exit code and the report.
    std::pair<int, QString> check(const QString &en, const QString &ms, const QString &zh, const QString &hant,
                                  const QString &outDir = {})
    {
        // Removes the tables when check returns, which is after the wait for the script.
        QTemporaryDir dir;
        // Writes one table and gives back its path. The file is closed as f goes out of scope, so
        // the text is on disk before the script is started.
        const auto write = [&](const QString &name, const QString &text) {
            QFile f(dir.filePath(name));
            f.open(QIODevice::WriteOnly);
            f.write(text.toUtf8());
            return f.fileName();
        };
        QStringList args{m_script};
        // Without an output folder the script only reports problems; with one it also writes the
        // generated sources there.
        if (outDir.isEmpty())
            args << QStringLiteral("--check-only");
        else
            args << QStringLiteral("--out") << outDir;
        args << QStringLiteral("--en") << write(QStringLiteral("en.txt"), en)
             << QStringLiteral("--ms") << write(QStringLiteral("ms.txt"), ms)
             << QStringLiteral("--zh") << write(QStringLiteral("zh.txt"), zh)
             << QStringLiteral("--zh-hant") << write(QStringLiteral("zh_Hant.txt"), hant);
        QProcess p;
        p.start(m_python, args);
        // Exit code and report are complete only once the process has ended, hence the wait of up
        // to 60 seconds.
        p.waitForFinished(60000);
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardError())};
    }

private Q_SLOTS:
    // Qt Test runs this before the other tests of the class and skips them if it fails, so they
    // can rely on both paths.
    void initTestCase()
    {
        m_python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        QVERIFY(!m_python.isEmpty());
        m_script = QDir(QStringLiteral(QV_TEST_FIXTURES_DIR)).filePath(QStringLiteral("../../src/l10n/generate_catalogue.py"));
        QVERIFY(QFile::exists(m_script));
    }

    void tables_data()
    {
        QTest::addColumn<QString>("en");
        QTest::addColumn<QString>("ms");
        QTest::addColumn<QString>("zh");
        QTest::addColumn<QString>("hant");
        QTest::addColumn<QString>("problem");  // empty when the tables pass

        // Tables that pass. The rows below change one of them at a time, so a report can be traced
        // to a single cause. Only the English table declares a message's values, in brackets after
        // its name.
        const QString en = QStringLiteral("ok = OK\ncoinExists(symbol) = {symbol} coin already exists!\n");
        const QString ms = QStringLiteral("ok = OK\ncoinExists = Syiling {symbol} sudah wujud!\n");
        const QString zh = QStringLiteral("ok = 确定\ncoinExists = {symbol} 代币已存在！\n");
        QTest::newRow("complete, Traditional inherits") << en << ms << zh << "" << "";
        QTest::newRow("Traditional override") << en << ms << zh << "coinExists = {symbol} 代幣已存在！\n" << "";
        QTest::newRow("missing in Malay") << en << "ok = OK\n" << zh << "" << "'coinExists' is missing";
        QTest::newRow("missing in Simplified") << en << ms << "coinExists = {symbol} 代币已存在！\n" << "" << "'ok' is missing";
        QTest::newRow("value renamed") << en << "ok = OK\ncoinExists = Syiling {coin} sudah wujud!\n" << zh << ""
                                       << "undeclared value {coin}";
        QTest::newRow("value left out") << en << ms << "ok = 确定\ncoinExists = 代币已存在！\n" << ""
                                        << "leaves out the value {symbol}";
        QTest::newRow("value in a plain message") << en << ms << zh << "ok = {symbol}\n" << "undeclared value {symbol}";
        QTest::newRow("unknown message") << en << ms + "extra = Lebih\n" << zh << "" << "'extra' is not declared";
        QTest::newRow("Traditional repeats Simplified") << en << ms << zh << "ok = 确定\n" << "repeats the Simplified text";
        // The added line is the third of the English table, and the report points back to the
        // first, where ok already stands.
        QTest::newRow("name repeats") << en + "ok = Okay\n" << ms << zh << "" << "'ok' repeats line 1";
        QTest::newRow("values declared outside English") << en << "ok(x) = OK {x}\ncoinExists = Syiling {symbol}\n" << zh << ""
                                                         << "declared in the English table only";
        // Messages become C++ methods, so a keyword can't be a name even though long is spelled in
        // lower case.
        QTest::newRow("keyword as a name") << en << ms << zh << "long = 長\n" << "not a lowerCamelCase message name";
        QTest::newRow("malformed line") << en << ms << zh << "just text\n" << "expected 'name = text'";
    }
    void tables()
    {
        QFETCH(QString, en);
        QFETCH(QString, ms);
        QFETCH(QString, zh);
        QFETCH(QString, hant);
        QFETCH(QString, problem);
        const auto [code, report] = check(en, ms, zh, hant);
        if (problem.isEmpty()) {
            QVERIFY2(code == 0, qPrintable(report));
        } else {
            // An uncaught Python exception also ends with 1, so the code alone proves little; the
            // report must hold the expected words too.
            QCOMPARE(code, 1);
            QVERIFY2(report.contains(problem), qPrintable(report));
        }
    }

    void generatedTraditionalClassDeclaresOnlyItsOverrides()
    {
        QTemporaryDir out;
        // Only ok differs between the two Chinese tables, 确定 and 確定. goLong has no Traditional
        // line and must be inherited.
        const auto [code, report] = check(QStringLiteral("ok = OK\ngoLong = Long\n"), QStringLiteral("ok = OK\ngoLong = Beli\n"),
                                          QStringLiteral("ok = 确定\ngoLong = 做多\n"), QStringLiteral("ok = 確定\n"), out.path());
        QVERIFY2(code == 0, qPrintable(report));
        QFile header(QDir(out.path()).filePath(QStringLiteral("app_localizations.h")));
        QVERIFY(header.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(header.readAll());
        const qsizetype hant = text.indexOf(QStringLiteral("class AppLocalizationsZhHant : public AppLocalizationsZh"));
        QVERIFY(hant > 0);
        // Cuts out the text from the class declaration to its first closing brace with semicolon.
        // A search of the whole header would find goLong in the classes it is inherited from.
        const QString hantClass = text.mid(hant, text.indexOf(QStringLiteral("};"), hant) - hant);
        QVERIFY(hantClass.contains(QStringLiteral("QString ok() const override;")));
        QVERIFY(!hantClass.contains(QStringLiteral("goLong()")));
    }
};

QV_TEST_CLASS(CatalogueLookupTest)
QV_TEST_CLASS(CatalogueCheckTest)
#include "catalogue_test.moc"
