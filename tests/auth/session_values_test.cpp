/*
 * Feeds JSON values, stored identifiers and time zone names through the session code and compares
 * the typed results with expected text. Most tests come in pairs: a slot ending in _data fills a
 * table, and the slot with the bare name runs once for each row and fetches its cells with QFETCH.
 * Optional results pass through shown(), so that a table can hold "no value" as ordinary text.
 * Tests that need a secure store, preferences or system information install platform doubles
 * before they call the code, and cleanup() uninstalls them after each row.
 */
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "auth/device_context.h"
#include "auth/session_state.h"
#include "auth/string_coercion.h"
#include "core/json_coercion.h"
#include "platform/test_doubles.h"
#include "platform/time_zone_name.h"
#include "widget_kit/preference_scope.h"

#include <QTest>

using namespace testsupport;

namespace {

// "<absent>" stands for no value in the tables below.
const QString kAbsent = QStringLiteral("<absent>");

// The two overloads let one QCOMPARE cover both the value and its absence. Without them each table
// would need a second column to tell an empty optional from an empty string.
QString shown(const std::optional<QString> &v) { return v.value_or(kAbsent); }
QString shown(const std::optional<qint64> &v) { return v ? QString::number(*v) : kAbsent; }

} // namespace

class SessionValuesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QtTest calls this after each row, also after a failed one. A failing QCOMPARE returns from
    // the slot at once, so an uninstall written at the end of a test would be skipped.
    void cleanup() { platform::uninstallAll(); }

    // Each row gives one JSON input and what three coercions make of it: to an integer, to trimmed
    // text, and to text with its whitespace runs collapsed.
    void coercions_data()
    {
        QTest::addColumn<QByteArray>("json");  // the value, as JSON; empty for an absent value
        QTest::addColumn<QString>("integer");
        QTest::addColumn<QString>("trimmed");
        QTest::addColumn<QString>("collapsed");

        QTest::newRow("absent") << QByteArray() << kAbsent << kAbsent << kAbsent;
        QTest::newRow("null") << QByteArray("null") << kAbsent << kAbsent << kAbsent;
        QTest::newRow("integer") << QByteArray("42") << "42" << "42" << "42";
        // Truncation goes towards zero: -7.9 becomes -7, where rounding down would give -8. The
        // text forms keep the fraction.
        QTest::newRow("negative real truncates") << QByteArray("-7.9") << "-7" << "-7.9" << "-7.9";
        QTest::newRow("integer text") << QByteArray("\" 15 \"") << "15" << "15" << "15";
        // The sign is accepted when the text is read as a number and is gone once 3 is printed
        // again; the text coercions keep it.
        QTest::newRow("signed text") << QByteArray("\"+3\"") << "3" << "+3" << "+3";
        // A fraction in a text is refused, while a JSON number with a fraction is truncated as in
        // the row for -7.9.
        QTest::newRow("real text") << QByteArray("\"1.5\"") << kAbsent << "1.5" << "1.5";
        // Text is read in base ten only, so this gives neither 16 nor the leading 0.
        QTest::newRow("hex text") << QByteArray("\"0x10\"") << kAbsent << "0x10" << "0x10";
        // Text that trims to nothing counts as absent, not as an empty string. The doubled
        // backslash leaves a JSON escape, which decoding turns into a real tab.
        QTest::newRow("blank text") << QByteArray("\"  \\t \"") << kAbsent << kAbsent << kAbsent;
        // The one row where the two text coercions differ: trimming leaves the space, tab, line
        // break and two spaces inside, collapsing makes them a single space.
        QTest::newRow("inner whitespace") << QByteArray("\"  Ann \\t\\n  Lee \"") << kAbsent << "Ann \t\n  Lee" << "Ann Lee";
        // A boolean has a text form but is not taken as the integer 1.
        QTest::newRow("boolean") << QByteArray("true") << kAbsent << "true" << "true";
    }

    void coercions()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, integer);
        QFETCH(QString, trimmed);
        QFETCH(QString, collapsed);
        std::optional<json::Value> value;
        // Empty bytes stand for a missing key, which reaches the coercions as a null pointer. The
        // "null" row is a different case: there a pointer to a real JSON null is passed.
        if (!json.isEmpty())
            value = json::decode(json);
        // The pointer refers into the local optional, so that must stay unchanged until the last
        // coercion has run.
        const json::Value *v = value ? &*value : nullptr;
        QCOMPARE(shown(json::coerceInt(v)), integer);
        QCOMPARE(shown(auth::trimmedOrNull(v)), trimmed);
        QCOMPARE(shown(auth::collapseWhitespaceOrNull(v)), collapsed);
    }

    // Only the id is needed for a membership; type, role, name and corpId have fallbacks. The id
    // must be a JSON number: 5.7 is truncated to 5, but the text "5" throws, although coerceInt
    // would take it.
    void parseTenantMembership()
    {
        const auth::TenantMembership m = auth::parseTenantMembership(json::decode(R"({"id":5.7})"));
        QCOMPARE(m.id, qint64(5));
        QCOMPARE(m.tenantType, QStringLiteral("PERSONAL"));
        QCOMPARE(m.role, QStringLiteral("MEMBER"));
        QVERIFY(m.name.isEmpty());
        QVERIFY(!m.corpId);
        QVERIFY_THROWS_EXCEPTION(std::exception, auth::parseTenantMembership(json::decode(R"({"id":"5"})")));
        QVERIFY_THROWS_EXCEPTION(std::exception, auth::parseTenantMembership(json::decode("[]")));
    }

    // The sign-in reply's workspace fields: numbers truncated, names collapsed, a missing type is
    // the personal workspace.
    void signInWorkspace_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("tenantId");
        QTest::addColumn<QString>("tenantName");
        QTest::addColumn<QString>("tenantType");
        QTest::addColumn<QString>("tenantRole");
        QTest::addColumn<QString>("corpId");
        // The type has a default and so is never absent, while a missing role stays absent here
        // instead of becoming MEMBER as in a parsed membership.
        QTest::newRow("absent") << QByteArray("{}") << kAbsent << kAbsent << "PERSONAL" << kAbsent << kAbsent;
        QTest::newRow("nulls") << QByteArray(R"({"tenant_id":null,"tenant_name":null,"tenant_type":null,)"
                                             R"("tenant_role":null,"corp_id":null})")
                               << kAbsent << kAbsent << "PERSONAL" << kAbsent << kAbsent;
        // In the raw literal \n is a JSON escape, so the name holds a real line break, which
        // collapses with its neighbouring spaces to one space.
        QTest::newRow("company") << QByteArray(R"({"tenant_id":7.9,"tenant_name":"  Acme \n Ltd ","tenant_type":"COMPANY",)"
                                               R"("tenant_role":"OWNER","corp_id":" c-1 "})")
                                 << "7" << "Acme Ltd" << "COMPANY" << "OWNER" << "c-1";
        // The id may be a text here, unlike in a membership, and the numeric role 5 becomes "5". A
        // blank name and an empty corp_id both count as absent.
        QTest::newRow("texts and blanks") << QByteArray(R"({"tenant_id":"12","tenant_name":"  ","tenant_role":5,"corp_id":""})")
                                          << "12" << kAbsent << "PERSONAL" << "5" << kAbsent;
    }
    void signInWorkspace()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, tenantId);
        QFETCH(QString, tenantName);
        QFETCH(QString, tenantType);
        QFETCH(QString, tenantRole);
        QFETCH(QString, corpId);
        const auth::Workspace w = auth::readSignInWorkspace(json::decode(reply).as_object());
        QCOMPARE(shown(w.tenantId), tenantId);
        QCOMPARE(shown(w.tenantName), tenantName);
        QCOMPARE(w.tenantType, tenantType);
        QCOMPARE(shown(w.tenantRole), tenantRole);
        QCOMPARE(shown(w.corpId), corpId);
    }

    // A workspace reply: the tenant must be an object with a numeric id; the token is a string only.
    void workspaceReply_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("expiry");
        QTest::newRow("whole") << QByteArray(R"({"tenant":{"id":7},"access_token":"tk","public_key_expiry":900})")
                               << false << "tk" << "900";
        QTest::newRow("no token or expiry") << QByteArray(R"({"tenant":{"id":7}})") << false << kAbsent << kAbsent;
        // A token of 42 is dropped rather than turned into "42", and a null expiry reads the same
        // as a missing one.
        QTest::newRow("numeric token") << QByteArray(R"({"tenant":{"id":7},"access_token":42,"public_key_expiry":null})")
                                       << false << kAbsent << kAbsent;
        // Refused rows leave token and expiry empty because the test returns before it compares
        // them.
        QTest::newRow("no tenant") << QByteArray(R"({"access_token":"tk"})") << true << QString() << QString();
        QTest::newRow("tenant not an object") << QByteArray(R"({"tenant":[7],"access_token":"tk"})") << true << QString()
                                              << QString();
        QTest::newRow("tenant id a text") << QByteArray(R"({"tenant":{"id":"7"},"access_token":"tk"})") << true << QString()
                                          << QString();
    }
    void workspaceReply()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, refused);
        QFETCH(QString, token);
        QFETCH(QString, expiry);
        // Decoding stands outside the check for an exception, so a typing error in a row's JSON
        // fails the test instead of passing as a refusal.
        const json::Object object = json::decode(reply).as_object();
        if (refused) {
            QVERIFY_THROWS_EXCEPTION(std::exception, auth::readWorkspaceReply(object));
            return;
        }
        const auth::WorkspaceReply read = auth::readWorkspaceReply(object);
        // The accepted rows all use tenant id 7, so it needs no column.
        QCOMPARE(read.tenant.id, qint64(7));
        QCOMPARE(shown(read.accessToken), token);
        QCOMPARE(shown(read.expiry), expiry);
    }

    void preferenceScope_data()
    {
        QTest::addColumn<QString>("email");  // "<absent>" for none
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("tenantId");   // 0 for none
        QTest::addColumn<QString>("scope");
        // The e-mail is trimmed and lower-cased, and the id 3 is ignored because the workspace is
        // personal.
        QTest::newRow("personal") << " Ann@Example.COM " << "PERSONAL" << 3 << "ann@example.com";
        QTest::newRow("company") << "ann@example.com" << "COMPANY" << 42 << "ann@example.com.workspace.42";
        // A company workspace without an id falls back to the plain e-mail scope. A blank e-mail
        // gives no scope at all, even with id 42.
        QTest::newRow("company without id") << "ann@example.com" << "COMPANY" << 0 << "ann@example.com";
        QTest::newRow("blank e-mail") << "   " << "COMPANY" << 42 << kAbsent;
        QTest::newRow("no e-mail") << kAbsent << "PERSONAL" << 0 << kAbsent;
    }

    void preferenceScope()
    {
        QFETCH(QString, email);
        QFETCH(QString, type);
        QFETCH(int, tenantId);
        QFETCH(QString, scope);
        auth::SessionState session;
        auth::SessionProfile profile;
        if (email != kAbsent)
            profile.email = email;
        session.setProfile(profile);
        auth::Workspace workspace;
        workspace.tenantType = type;
        // The table's 0 leaves the optional unset, so the code sees no id rather than an id of
        // zero.
        if (tenantId)
            workspace.tenantId = tenantId;
        session.setWorkspace(workspace);
        QCOMPARE(shown(widget_kit::preferenceScope(session)), scope);
        QCOMPARE(widget_kit::userScopedPrefKey(session, QStringLiteral("price_drawings_v2")),
                 scope == kAbsent ? QStringLiteral("price_drawings_v2") : QStringLiteral("price_drawings_v2_") + scope);
    }

    void installationId_data()
    {
        QTest::addColumn<QString>("secure");
        QTest::addColumn<QString>("preference");
        QTest::addColumn<QString>("expected");  // "<new>" for a freshly made one
        // Both samples are 43 characters long, the length also expected of a new identifier. The
        // second adds capitals, an underscore, a dash and a digit.
        const QString valid(43, QLatin1Char('a'));
        const QString validPref = QString(40, QLatin1Char('B')) + QStringLiteral("_-9");
        // With a valid value in both places the secure store wins.
        QTest::newRow("secure value") << valid << validPref << valid;
        QTest::newRow("too short in secure, valid preference") << QString(31, QLatin1Char('a')) << validPref << validPref;
        // The length is right, 40 + 3 = 43, so the characters alone cause the refusal. A refused
        // value is replaced, as if nothing had been stored.
        QTest::newRow("plus and slash are not base64url") << QString(40, QLatin1Char('a')) + QStringLiteral("+/=") << QString()
                                                          << QStringLiteral("<new>");
        QTest::newRow("nothing stored") << QString() << QString() << QStringLiteral("<new>");
    }

    void installationId()
    {
        QFETCH(QString, secure);
        QFETCH(QString, preference);
        QFETCH(QString, expected);
        auto doubles = platform::installTestDoubles();
        const QString key = QString::fromLatin1(auth::kInstallationIdKey);
        if (!secure.isEmpty())
            doubles.secureStore->values.insert(key, secure);
        if (!preference.isEmpty())
            doubles.preferences->setString(key, preference);

        const QString id = run(auth::getInstallationId());
        // A new identifier can't be known beforehand, so its length, its validity and its place in
        // the secure store are checked instead.
        if (expected == QLatin1String("<new>")) {
            QCOMPARE(id.size(), 43);
            QVERIFY(auth::isValidInstallationId(id));
            QCOMPARE(doubles.secureStore->values.value(key), id);
        } else {
            QCOMPARE(id, expected);
        }
        // The next request carries the same identifier.
        QCOMPARE(run(auth::getInstallationId()), id);
    }

    // With the secure store unavailable the new identifier must land in the preferences; otherwise
    // the second call would have nothing to read back and would make another.
    void installationIdWithoutKeychainGoesToPreferences()
    {
        auto doubles = platform::installTestDoubles();
        doubles.secureStore->available = false;
        const QString id = run(auth::getInstallationId());
        QCOMPARE(doubles.preferences->getString(QString::fromLatin1(auth::kInstallationIdKey)), std::optional<QString>(id));
        QCOMPARE(run(auth::getInstallationId()), id);
    }

    void deviceContext()
    {
        auto doubles = platform::installTestDoubles();
        doubles.systemInfo->package.version = QString();  // an unreadable version drops its key
        const json::Object context = run(auth::buildDeviceContext());
        QStringList keys;
        for (const auto &entry : context)
            keys << QString::fromUtf8(entry.key().data(), qsizetype(entry.key().size()));
        // The lists are compared in order, so this fixes the order of the keys as well as the
        // missing version.
        QCOMPARE(keys, (QStringList{"installation_id", "platform", "device_type", "app_build", "os_name", "os_version",
                                    "device_model"}));
        QCOMPARE(json::stringOr(json::Value(context), QStringLiteral("platform")), QStringLiteral("windows"));
        QCOMPARE(json::stringOr(json::Value(context), QStringLiteral("device_model")), QStringLiteral("Windows PC"));
    }

    void timeZoneNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("normalized");
        QTest::newRow("known") << " Asia/Kuala_Lumpur " << "Asia/Kuala_Lumpur";
        // Other names for UTC are folded into "UTC"; empty and unknown names fall back to it too.
        QTest::newRow("Etc/UTC") << "Etc/UTC" << "UTC";
        QTest::newRow("GMT") << "GMT" << "UTC";
        QTest::newRow("empty") << "" << "UTC";
        QTest::newRow("unknown") << "Mars/Olympus" << "UTC";
    }

    void timeZoneNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, normalized);
        auto doubles = platform::installTestDoubles();
        QCOMPARE(platform::normalizeTimeZoneName(name), normalized);
        // The same name now comes from the system double, which shows that deviceTimeZone()
        // normalizes what the platform reports.
        doubles.systemInfo->zone = name;
        QCOMPARE(run(auth::deviceTimeZone()), normalized);
    }
};

// A Q_OBJECT class defined in a .cpp file needs its generated .moc included after the class.
QV_TEST_CLASS(SessionValuesTest)
#include "session_values_test.moc"
