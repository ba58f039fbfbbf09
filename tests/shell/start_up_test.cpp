/*
 * Tables of addresses and configuration texts are run through the start-up checks, and each result
 * is compared with the exact sentence a user or developer would see. An empty expected text stands
 * for acceptance in both tables, so one comparison covers the good and the bad rows. The server
 * address is judged as a string, while the frontend configuration is parsed first and then
 * searched for secret-looking keys. The file test works on real files in a temporary directory and
 * takes one path through missing, empty, filled and unreadable.
 */
#include "support/test_registry.h"

#include "shell/start_up.h"

#include <QTemporaryDir>
#include <QTest>

class StartUpTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void baseUrlProblem_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("problem");  // empty: usable
        QTest::newRow("https") << "https://api.example.com" << "";
        QTest::newRow("upper-case scheme") << "HTTPS://api.example.com" << "";
        // The blanks are ignored when the address is judged, but a refusal quotes the address
        // untrimmed, as the last row of this table shows.
        QTest::newRow("blanks around") << "  https://api.example.com  " << "";
        QTest::newRow("loopback ip") << "https://127.0.0.1:8443" << "BASE_URL \"https://127.0.0.1:8443\" points at this device";
        QTest::newRow("127 prefix") << "https://127.8.9.10" << "BASE_URL \"https://127.8.9.10\" points at this device";
        // Two rules apply to this row, loopback and plain http. The expected reason names the
        // device, so the loopback check has to win over the scheme check.
        QTest::newRow("localhost over http") << "http://localhost:8000" << "BASE_URL \"http://localhost:8000\" points at this device";
        QTest::newRow("upper-case localhost") << "https://LOCALHOST" << "BASE_URL \"https://LOCALHOST\" points at this device";
        QTest::newRow("dot localhost") << "https://api.localhost" << "BASE_URL \"https://api.localhost\" points at this device";
        QTest::newRow("any address") << "https://0.0.0.0" << "BASE_URL \"https://0.0.0.0\" points at this device";
        QTest::newRow("ipv6 loopback") << "https://[::1]:443" << "BASE_URL \"https://[::1]:443\" points at this device";
        QTest::newRow("emulator host") << "https://10.0.2.2" << "BASE_URL \"https://10.0.2.2\" points at this device";
        QTest::newRow("plain http") << "http://api.example.com" << "BASE_URL \"http://api.example.com\" is not an HTTPS address";
        QTest::newRow("no host") << "api.example.com" << "BASE_URL \"api.example.com\" is not a valid server address";
        QTest::newRow("empty") << "" << "BASE_URL \"\" is not a valid server address";
        QTest::newRow("reason keeps blanks") << " http://x.org " << "BASE_URL \" http://x.org \" is not an HTTPS address";
    }
    void baseUrlProblem()
    {
        QFETCH(QString, address);
        QFETCH(QString, problem);
        // No problem comes back as an empty optional, and value_or turns that into the empty text
        // used by the usable rows.
        QCOMPARE(shell::baseUrlProblem(address).value_or(QString()), problem);
    }

    void requireServerConfiguredNamesTheSetting()
    {
        // This call stands outside the try block, so an exception for a good address fails the
        // test instead of being taken for the expected one.
        shell::requireServerConfigured(QStringLiteral("https://api.example.com"));
        try {
            shell::requireServerConfigured(QString());
            QFAIL("an empty address passed");
        } catch (const shell::StartupStateError &e) {
            QVERIFY(e.message().startsWith(QStringLiteral("BASE_URL \"\" is not a valid server address")));
            QVERIFY(e.message().contains(QStringLiteral("BASE_URL to the HTTPS address")));
        }
    }

    void secretKeys_data()
    {
        QTest::addColumn<QByteArray>("env");
        QTest::addColumn<QString>("refusal");  // empty: accepted
        QTest::newRow("no secrets") << QByteArray("API_URL=https://x\nTHEME=dark\n") << "";
        // The keys are listed in code-unit order, where capitals sort before small letters. The
        // file gives db_password first, yet SMTP_HOST leads the message, and the harmless API_URL
        // is left out.
        QTest::newRow("sorted, upper-case first")
            << QByteArray("db_password=x\nSMTP_HOST=mail\nAPI_URL=u\n")
            << "Frontend configuration must not contain secrets: SMTP_HOST, db_password";
        QTest::newRow("substring match") << QByteArray("TOKENIZER_MODE=fast\n")
                                         << "Frontend configuration must not contain secrets: TOKENIZER_MODE";
        QTest::newRow("every fragment")
            << QByteArray("a_secret=1\nWEBHOOK_URL=2\nmysql_db=3\nJwtKey=4\ntotp=5\nTELEGRAM_BOT=6\nmy_api_key=7\n")
            << "Frontend configuration must not contain secrets: JwtKey, TELEGRAM_BOT, WEBHOOK_URL, a_secret, my_api_key, mysql_db, totp";
        QTest::newRow("comments and blank lines") << QByteArray("# PASSWORD=1\n\n  \nSITE=x\n") << "";
    }
    void secretKeys()
    {
        QFETCH(QByteArray, env);
        QFETCH(QString, refusal);
        try {
            shell::rejectSecretConfigKeys(shell::parseFrontendConfig(env));
            // Reached only when nothing was thrown. For a row that expects a refusal, the empty
            // text differs from it and the test fails here.
            QCOMPARE(QString(), refusal);
        } catch (const shell::StartupStateError &e) {
            QCOMPARE(e.message(), refusal);
        }
    }

    void configFile()
    {
        QTemporaryDir dir;
        // A missing or empty file is an empty configuration.
        QVERIFY(shell::loadFrontendConfig(dir.filePath(QStringLiteral(".env"))).isEmpty());
        QFile empty(dir.filePath(QStringLiteral(".env")));
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        QVERIFY(shell::loadFrontendConfig(empty.fileName()).isEmpty());
        QVERIFY(empty.open(QIODevice::WriteOnly));
        // Three lines give two entries: blanks around the equals sign and the quotes are removed,
        // the export prefix is dropped, and the line without an equals sign is ignored.
        empty.write("SITE_NAME = \"Demo\"\nexport REGION=eu\nnot a pair\n");
        empty.close();
        const auto config = shell::loadFrontendConfig(empty.fileName());
        QCOMPARE(config.value(QStringLiteral("SITE_NAME")), QStringLiteral("Demo"));
        QCOMPARE(config.value(QStringLiteral("REGION")), QStringLiteral("eu"));
        QCOMPARE(config.size(), 2);
        // A file that exists but cannot be read stops start-up with a reason.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.env")));
        // A directory carries the file name here, so the path exists but cannot be opened and read
        // as a file. That separates this case from the missing file above, which gives an empty
        // configuration.
        QVERIFY_THROWS_EXCEPTION(shell::StartupStateError,
                                 shell::loadFrontendConfig(dir.filePath(QStringLiteral("folder.env"))));
    }
};

QV_TEST_CLASS(StartUpTest)
#include "start_up_test.moc"
