/*
 * Builds JSON replies of any length by joining text, without a JSON writer. Each public function
 * hands listOf() a lambda that writes row i, then returns the array or wraps it in the object its
 * endpoint sends. Values come from the row index alone, mostly through remainders, so the same
 * count gives the same bytes on every run. Nothing is escaped, so text added to a row must already
 * be valid inside a JSON string.
 */
#include "support/long_lists.h"

#include <QList>

namespace testsupport::long_lists {

namespace {

QByteArray n(int i) { return QByteArray::number(i); }

// "[" + make(0) + "," + ... + "]".
template<typename F>
QByteArray listOf(int count, F make)
{
    QByteArray out;
    // A guess of 160 bytes a row plus the two brackets, made only to save reallocations; longer
    // rows still fit because the array grows.
    out.reserve(count * 160 + 2);
    out += '[';
    for (int i = 0; i < count; ++i) {
        // The comma goes before every row but the first, so one row has none and a count of 0
        // gives "[]".
        if (i)
            out += ',';
        out += make(i);
    }
    out += ']';
    return out;
}

} // namespace

QByteArray membersPage(int count)
{
    // Both tables are read with i % 4, so they must keep four entries each. Rows 0 to 3 are an
    // active admin, an active member, a suspended viewer and an active member; a page needs three
    // rows to show every role. Being static, the tables can be used in the lambda without a
    // capture.
    static const char *roles[] = {"ADMIN", "MEMBER", "VIEWER", "MEMBER"};
    static const char *statuses[] = {"ACTIVE", "ACTIVE", "SUSPENDED", "ACTIVE"};
    const QByteArray rows = listOf(count, [](int i) {
        return "{\"user_id\":" + n(i + 1) + ",\"name\":\"Member " + n(i) + "\",\"email\":\"member" + n(i) + "@acme.test\",\"role\":\""
               + roles[i % 4] + "\",\"status\":\"" + statuses[i % 4] + "\",\"joined_at\":\"2024-02-03T10:00:00Z\"}";
    });
    return "{\"data\":" + rows + ",\"total\":" + n(count) + "}";
}

QByteArray invitations(int count)
{
    // Role and status run on different cycles: index 2 is an expired MEMBER and index 5 an expired
    // VIEWER. With fewer than three rows all are pending.
    return listOf(count, [](int i) {
        return "{\"id\":" + n(i + 1) + ",\"email\":\"invite" + n(i) + "@acme.test\",\"role\":\"" + (i % 2 ? "VIEWER" : "MEMBER")
               + "\",\"status\":\"" + (i % 3 == 2 ? "EXPIRED" : "PENDING") + "\"}";
    });
}

QByteArray registrationPending(int count)
{
    // Ids start at 1 while the texts start at 0, so the row with user_id 1 is "Sign Up 0".
    const QByteArray rows = listOf(count, [](int i) {
        return "{\"user_id\":" + n(i + 1) + ",\"email\":\"signup" + n(i) + "@acme.test\",\"name\":\"Sign Up " + n(i) + "\"}";
    });
    return "{\"requires_approval\":true,\"platform\":false,\"pending\":" + rows + "}";
}

QByteArray adminUsers(int count)
{
    // A remainder of 0 counts as false, so the subadmins are indexes 0, 7, 14 and so on (ids 1, 8,
    // 15), and two-factor login is on for odd indexes. The risk score starts again at 0 from index
    // 100, while the level stays "low".
    return listOf(count, [](int i) {
        return "{\"id\":" + n(i + 1) + ",\"email\":\"user" + n(i) + "@acme.test\",\"is_active\":true,\"is_admin\":false,"
               "\"is_subadmin\":" + (i % 7 ? "false" : "true") + ",\"totp_enabled\":" + (i % 2 ? "true" : "false")
               + ",\"device_risk_level\":\"low\",\"device_risk_score\":" + n(i % 100) + "}";
    });
}

// `total` is independent of the rows sent: auditPage(50, 120) gives 50 entries and announces 120,
// which is how a test makes a list believe that more pages follow. The page number is always 1.
QByteArray auditPage(int count, int total)
{
    const QByteArray rows = listOf(count, [](int i) {
        return "{\"id\":" + n(i + 1) + ",\"user_email\":\"user" + n(i) + "@acme.test\",\"action\":\"auth.login\","
               "\"created_at\":\"2024-03-05T02:00:00Z\",\"ip_address\":\"203.0.113.7\",\"details\":{\"method\":\"password\"}}";
    });
    return "{\"data\":" + rows + ",\"total\":" + n(total) + ",\"page\":1}";
}

QByteArray deviceRisk(int count)
{
    // Linked accounts run from 1 to 4 and repeat, so index 3 has 4 and index 4 has 1 again. The
    // reference is what tells the devices apart.
    const QByteArray rows = listOf(count, [](int i) {
        return "{\"installation_reference\":\"inst-" + n(i) + "\",\"linked_accounts_30d\":" + n(1 + i % 4)
               + ",\"platform\":\"desktop\",\"os_name\":\"Windows\",\"app_version\":\"2.4.1\","
                 "\"first_seen_at\":\"2024-03-01T09:00:00Z\",\"last_seen_at\":\"2024-03-05T09:00:00Z\","
                 "\"events\":[{\"event_type\":\"ACCOUNT_REGISTERED\",\"risk_level\":\"medium\",\"risk_score\":20,"
                 "\"created_at\":\"2024-03-01T09:00:00Z\"}]}";
    });
    return "{\"risk_level\":\"high\",\"risk_score\":37.5,\"devices\":" + rows + "}";
}

QByteArray companyCoins(int count)
{
    // The two cycles are unrelated: C5 is disabled for members yet counts 5 of them, and C7 is
    // enabled with none.
    const QByteArray rows = listOf(count, [](int i) {
        return "{\"symbol\":\"C" + n(i) + "\",\"member_enabled\":" + (i % 5 ? "true" : "false") + ",\"members\":" + n(i % 7) + "}";
    });
    return "{\"coins\":" + rows + "}";
}

QByteArray defaultCoins(int count)
{
    const QByteArray catalog = listOf(count, [](int i) { return "\"C" + n(i) + "\""; });
    // The chosen symbols are fixed, so `count` must be at least 2 for both to be in the catalogue.
    // Two of the five allowed places are taken.
    return "{\"catalog\":" + catalog + ",\"symbols\":[\"C0\",\"C1\"],\"max_coins\":5}";
}

QByteArray coinRequests(int count)
{
    // Indexes 0, 3, 6 and so on are approved and the rest pending, so two rows are enough to show
    // both states.
    const QByteArray rows = listOf(count, [](int i) {
        return "{\"id\":" + n(i + 1) + ",\"symbol\":\"R" + n(i) + "\",\"status\":\"" + (i % 3 ? "PENDING" : "APPROVED")
               + "\",\"created_at\":\"2026-03-04T10:00:00Z\"}";
    });
    return "{\"requests\":" + rows + "}";
}

QByteArray telegramGroups(int count)
{
    // Every service below names group id 1 as its audience, which is "Group 0" here; with a count
    // of 0 that id matches no group.
    const QByteArray groups = listOf(count, [](int i) { return "{\"id\":" + n(i + 1) + ",\"name\":\"Group " + n(i) + "\"}"; });
    QByteArray services;
    for (const char *service : {"trend_summaries", "trend_status", "my_strategies", "smc_setups"}) {
        if (!services.isEmpty())
            services += ',';
        services += QByteArray("\"") + service
                    + "\":{\"configured\":true,\"status\":\"VERIFIED\",\"chat_id\":\"-100555\",\"bot_username\":\"acme_bot\","
                      "\"audience_all\":false,\"audience_group_ids\":[1],\"summary_interval_minutes\":60}";
    }
    return "{\"groups\":{" + services + "},\"member_groups\":" + groups + "}";
}

QByteArray apiServers(int count)
{
    // Only index 0 is the default, and sort_order equals the index, so the rows arrive already
    // sorted.
    return listOf(count, [](int i) {
        return "{\"id\":" + n(i + 1) + ",\"region_code\":\"r" + n(i) + "\",\"display_name\":\"Region " + n(i)
               + "\",\"base_url\":\"https://r" + n(i) + ".example.test\",\"sort_order\":" + n(i) + ",\"is_enabled\":"
               + (i % 4 ? "true" : "false") + ",\"is_default\":" + (i == 0 ? "true" : "false") + "}";
    });
}

QByteArray appReleases(int count)
{
    // Version and build rise together, index 4 being "4.0.0" with build 5, so the newest release
    // is the last row.
    return listOf(count, [](int i) {
        return "{\"id\":" + n(i + 1) + ",\"tenant_id\":null,\"platform\":\"windows\",\"distribution_channel\":\"website\","
                                       "\"version_name\":\""
               + n(i) + ".0.0\",\"build_number\":" + n(i + 1) + ",\"minimum_build_number\":0,\"mandatory\":false,\"status\":\"ENABLED\"}";
    });
}

QByteArray deviceInstallations(int count)
{
    // The app version repeats after ten rows ("2.4.0" to "2.4.9"), so only the installation
    // reference identifies a row.
    const QByteArray rows = listOf(count, [](int i) {
        return "{\"platform\":\"Windows\",\"device_type\":\"desktop\",\"os_name\":\"Windows\",\"app_version\":\"2.4." + n(i % 10)
               + "\",\"first_seen_at\":\"2026-12-01 09:00\",\"last_seen_at\":\"2026-12-17 08:30\",\"linked_accounts_30d\":1,"
                 "\"installation_reference\":\"inst-"
               + n(i) + "\"}";
    });
    // The totals and the Windows share follow `count` to agree with the rows; the figures for new
    // installations are fixed.
    return "{\"summary\":{\"total_installations\":" + n(count) + ",\"new_installations_24h\":1,\"new_installations_7d\":2,"
           "\"by_platform\":{\"windows\":" + n(count) + "},\"by_app_version\":{}},\"data\":" + rows + ",\"total\":" + n(count) + "}";
}

QByteArray strategyTrades(int count)
{
    static const char *symbols[] = {"BTC/USDT", "ETH/USDT", "SOL/USDT", "XRP/USDT"};
    // Direction goes with the symbol, since both follow the index: BTC and SOL rows are LONG, ETH
    // and XRP rows SHORT. Leverage runs from 5 to 24, and pnl from -4 to 4, so losses, a zero
    // (index 4) and gains all occur within nine rows.
    const QByteArray rows = listOf(count, [](int i) {
        return "{\"id\":" + n(i + 1) + ",\"symbol\":\"" + symbols[i % 4] + "\",\"timeframe\":\"1h\",\"direction\":\""
               + (i % 2 ? "SHORT" : "LONG") + "\",\"leverage\":" + n(5 + i % 20)
               + ",\"margin_mode\":\"ISOLATED\",\"entry_type\":\"signal\",\"entry_price\":" + n(100 + i)
               + ",\"entry_time\":\"2026-12-01T10:00:00\",\"position_size\":0.01,\"sl\":" + n(90 + i) + ",\"tp\":" + n(120 + i)
               + ",\"trailing_sl\":null,\"pnl\":" + n(i % 9 - 4) + ",\"status\":\"open\",\"confidence_score\":80,"
                 "\"market_regime\":\"RANGING\",\"bull_score\":7.5,\"bear_score\":2.0}";
    });
    return "{\"trades\":" + rows + "}";
}

} // namespace testsupport::long_lists
