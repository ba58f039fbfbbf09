// The start-up checks against odd spellings: server addresses that name this device, and
// configuration files whose line ends, characters or encoding could hide a secret key.
#include "support/test_registry.h"

#include "api/api_client.h"
#include "core/endpoints.h"
#include "shell/start_up.h"

#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The bytes depend on `mark` as well as `encoding`. WriteBom puts the byte-order mark in front,
// while Default leaves it out, so "S" in Utf16LE is FF FE 53 00 with the mark and just 53 00
// without.
QByteArray encoded(const QString &text, QStringConverter::Encoding encoding, bool mark)
{
    QStringEncoder encode(encoding, mark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    return encode(text);
}

// The refusal of a configuration text, "" when it passes.
QString refusalOf(const QByteArray &bytes)
{
    // Parsing and the key check share one try block, so a refusal from either step comes back as
    // its message. Other exception types pass through to the test runner.
    try {
        shell::rejectSecretConfigKeys(shell::parseFrontendConfig(bytes));
        return {};
    } catch (const shell::StartupStateError &e) {
        return e.message();
    }
}

// Only a prefix: the rows append the offending key's name. Each secret row holds exactly one such
// key, so the expected text doesn't depend on how several would be ordered or joined.
const QString kSecrets = QStringLiteral("Frontend configuration must not contain secrets: ");
const QString kNotText = QStringLiteral("Frontend configuration is not valid text (UTF-8, or UTF-16 or UTF-32 with a byte-order mark)");
const QString kNul = QStringLiteral("Frontend configuration contains a NUL character");

} // namespace

// Qt Test runs the private slots as tests. Because Q_OBJECT sits in a .cpp file, the .moc include
// at the end has to stay, or the class's meta-object code is missing.
class StartUpHardeningTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt pairs this with the slot of the same name without `_data` and runs that slot once per
    // row. Renaming one means renaming the other.
    void deviceAddressesInAnySpelling_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("pointsHere");
        QTest::newRow("localhost with the root dot") << "https://localhost." << true;
        QTest::newRow("sub-name of localhost with the root dot") << "https://foo.localhost." << true;
        // A false here says only that the address isn't reported as this device; it may still be
        // refused for another reason.
        QTest::newRow("localhost, two dots") << "https://localhost.." << false;  // not a valid address at all
        QTest::newRow("IPv4-mapped loopback") << "https://[::ffff:127.0.0.1]" << true;
        QTest::newRow("IPv4-mapped loopback in hex") << "https://[::ffff:7f00:1]" << true;
        QTest::newRow("IPv4-compatible loopback") << "https://[::127.0.0.1]" << true;
        QTest::newRow("IPv6 unspecified") << "https://[::]" << true;
        QTest::newRow("IPv6 loopback written in full") << "https://[0:0:0:0:0:0:0:1]" << true;
        QTest::newRow("IPv4-mapped unspecified") << "https://[::ffff:0.0.0.0]" << true;
        QTest::newRow("loopback as one number") << "https://2130706433" << true;
        QTest::newRow("loopback in hex") << "https://0x7f000001" << true;
        // In the short form the last number fills all remaining bytes, so 127.1 means 127.0.0.1.
        QTest::newRow("loopback shortened") << "https://127.1" << true;
        QTest::newRow("loopback with the root dot") << "https://127.0.0.1." << true;
        QTest::newRow("unspecified as 0") << "https://0" << true;
        QTest::newRow("unspecified with the root dot") << "https://0.0.0.0." << true;
        QTest::newRow("this network") << "https://0.1.2.3" << true;
        QTest::newRow("emulator host with the root dot") << "https://10.0.2.2." << true;
        QTest::newRow("plain http to localhost.") << "http://localhost." << true;
        QTest::newRow("a real name with the root dot") << "https://api.example.com." << false;
        // Guards against matching "localhost" at the start of a name: here the name ends in
        // example.com, so it is an ordinary host.
        QTest::newRow("localhost inside a real name") << "https://localhost.example.com" << false;
        QTest::newRow("a public IPv6 address") << "https://[2001:db8::1]" << false;
        QTest::newRow("a public IPv4 address") << "https://8.8.8.8" << false;
    }
    void deviceAddressesInAnySpelling()
    {
        QFETCH(QString, address);
        QFETCH(bool, pointsHere);
        // No problem becomes an empty string, which the negative rows accept.
        const QString problem = shell::baseUrlProblem(address).value_or(QString());
        // The message must quote the address exactly as given, root dot and odd digits included,
        // not a normalised form.
        const QString head = QStringLiteral("BASE_URL \"") + address + QStringLiteral("\"");
        if (pointsHere)
            QCOMPARE(problem, head + QStringLiteral(" points at this device"));
        else
            QVERIFY2(!problem.endsWith(QLatin1String(" points at this device")), qPrintable(problem));
    }

    // The address start-up checks is the one every request is built on.
    void checkedAddressIsTheRequestAddress()
    {
        // Both overrides are cleared first, so the comparison below is between default addresses
        // and not values left by another test.
        endpoints::clearTestOverrides();
        api::clearApiBaseUrlOverride();
        const QString builtIn = endpoints::builtIn(endpoints::Service::Backend);
        QCOMPARE(builtIn, builtIn.trimmed());
        // The placeholder keeps a missing address from comparing equal to an empty default.
        QCOMPARE(shell::addressToCheck().value_or(QStringLiteral("<none>")), api::defaultApiBaseUrl());
    }

    void configurationThatCouldHideAKey_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("refusal");
        // If CR didn't end a line, this would read as one SITE entry with DB_PASSWORD buried in
        // its value.
        QTest::newRow("CR-only line ends") << QByteArray("SITE=x\rDB_PASSWORD=y\rTHEME=dark\r") << kSecrets + "DB_PASSWORD";
        QTest::newRow("a comment ended by CR alone") << QByteArray("# notes\rAPI_KEY=abc") << kSecrets + "API_KEY";
        QTest::newRow("CR LF line ends") << QByteArray("SITE=x\r\nJWT_SECRET=y\r\n") << kSecrets + "JWT_SECRET";
        QTest::newRow("vertical tab and form feed") << QByteArray("A=1\vSMTP_HOST=h\fB=2") << kSecrets + "SMTP_HOST";
        QTest::newRow("Unicode line separator") << QString(QStringLiteral("SITE=x") + QChar(0x2028) + QStringLiteral("TOTP_SEED=y")).toUtf8()
                                                << kSecrets + "TOTP_SEED";
        QTest::newRow("NEL") << QString(QStringLiteral("# c") + QChar(0x85) + QStringLiteral("TELEGRAM_BOT=y")).toUtf8()
                             << kSecrets + "TELEGRAM_BOT";
        // The explicit length is needed because the one-argument constructor stops at the first
        // NUL and would keep only "API". Recount it when editing the literal: here 13 bytes,
        // including the NUL and the newline.
        QTest::newRow("NUL inside a key") << QByteArray("API\0_KEY=abc\n", 13) << kNul;
        QTest::newRow("NUL inside a value") << QByteArray("SITE=a\0b\n", 9) << kNul;
        // The mark must not stick to the first key, or TOKEN would no longer match by name.
        QTest::newRow("UTF-8 with a byte-order mark") << QByteArray("\xEF\xBB\xBFTOKEN=x\nSITE=y\n") << kSecrets + "TOKEN";
        QTest::newRow("UTF-16LE with a byte-order mark")
            << encoded(QStringLiteral("SITE=x\nSMTP_HOST=h\n"), QStringConverter::Utf16LE, true) << kSecrets + "SMTP_HOST";
        QTest::newRow("UTF-16BE with a byte-order mark")
            << encoded(QStringLiteral("MYSQL_URL=m\r"), QStringConverter::Utf16BE, true) << kSecrets + "MYSQL_URL";
        QTest::newRow("UTF-32LE with a byte-order mark")
            << encoded(QStringLiteral("WEBHOOK=w\n"), QStringConverter::Utf32LE, true) << kSecrets + "WEBHOOK";
        // Without a mark the zero high bytes, as in 53 00 for "S", are read as NUL characters, so
        // the refusal is kNul and not kNotText.
        QTest::newRow("UTF-16 without a mark") << encoded(QStringLiteral("SECRET=s\n"), QStringConverter::Utf16LE, false) << kNul;
        // D6 opens a two-byte UTF-8 sequence, but the "R" after it is no continuation byte, so
        // decoding fails before any key can be judged.
        QTest::newRow("Latin-1 bytes") << QByteArray("PASSW\xD6RD=1\nSITE=\xE9\n") << kNotText;
        // This row and the next show that an unusual encoding or line end isn't itself a reason
        // for refusal.
        QTest::newRow("clean UTF-16 passes") << encoded(QStringLiteral("API_URL=https://x\nTHEME=dark\n"), QStringConverter::Utf16LE, true)
                                             << QString();
        QTest::newRow("clean CR-only file passes") << QByteArray("API_URL=https://x\rTHEME=dark\r") << QString();
    }
    void configurationThatCouldHideAKey()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, refusal);
        QCOMPARE(refusalOf(bytes), refusal);
    }

    void refusedFileIsNamed()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral(".env"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("A=\0\n", 4));
        // Closing flushes the buffered bytes, so the loader below reads the complete file.
        f.close();
        try {
            shell::loadFrontendConfig(path);
            // Reached only if loading returns normally; without it, an accepted file would let the
            // test pass.
            QFAIL("a NUL character must refuse the file");
        } catch (const shell::StartupStateError &e) {
            // The suffix is the bare file name, although the loader was given the full temporary
            // path.
            QCOMPARE(e.message(), kNul + QStringLiteral(": .env"));
        }
    }
};

QV_TEST_CLASS(StartUpHardeningTest)

#include "start_up_hardening_test.moc"
