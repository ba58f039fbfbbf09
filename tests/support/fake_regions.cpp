/*
 * Starts one loopback server per region code and gives each the same registry, plus its own health
 * and profile replies. The constructor works in two passes, since the registry holds every
 * server's address and those exist only once all are listening. Later calls register the route
 * again, and the newest route wins, so a test can change a region's behaviour while it runs.
 */
#include "support/fake_regions.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>

namespace testsupport {

FakeRegions::FakeRegions(const QStringList &codes, const QString &token)
{
    int order = 10;
    for (const QString &code : codes) {
        Region region;
        region.code = code;
        // Only the first letter is raised and underscores become spaces: "eu_west" is shown as "Eu
        // west".
        region.name = code.left(1).toUpper() + code.mid(1).replace(QLatin1Char('_'), QLatin1Char(' '));
        region.sortOrder = order;
        order += 10;
        region.server = std::make_unique<FakeBackend>();
        if (!region.server->start())
            throw std::runtime_error("A fake region cannot listen on loopback");
        m_regions.push_back(std::move(region));
    }
    serveRegistry();
    for (int i = 0; i < size(); ++i) {
        setHealth(i, Health::Ok);
        setAcceptedToken(i, token);
    }
}

QByteArray FakeRegions::registryJson() const
{
    QJsonArray list;
    for (const Region &r : m_regions) {
        QJsonObject item;
        item[QStringLiteral("region_code")] = r.code;
        item[QStringLiteral("display_name")] = r.name;
        item[QStringLiteral("base_url")] = r.server->baseUrl();
        item[QStringLiteral("sort_order")] = r.sortOrder;
        list.append(item);
    }
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

void FakeRegions::serveRegistry()
{
    // The reply is built once here, so later changes to a region's name or order stay unseen until
    // this runs again.
    const QByteArray body = registryJson();
    for (Region &r : m_regions)
        r.server->onJson("GET", QStringLiteral("/app-regions"), 200, body);
}

// Only Health::Ok uses delayMs; the failing and degraded answers come without delay, and Silent
// leaves the request open with no answer. NotOk still sends status 200, so a client can tell it
// from Ok only by reading the body.
void FakeRegions::setHealth(int i, Health health, int delayMs)
{
    FakeBackend &server = *m_regions[size_t(i)].server;
    switch (health) {
    case Health::Ok: {
        FakeResponse ok = FakeResponse::json(200, "{\"status\":\"ok\"}");
        ok.delayMs = delayMs;
        server.on("GET", QStringLiteral("/health"), ok);
        break;
    }
    case Health::Failing:
        server.onJson("GET", QStringLiteral("/health"), 503, "{\"status\":\"down\"}");
        break;
    case Health::NotOk:
        server.onJson("GET", QStringLiteral("/health"), 200, "{\"status\":\"degraded\"}");
        break;
    case Health::Silent:
        server.on("GET", QStringLiteral("/health"), FakeResponse::never());
        break;
    }
}

void FakeRegions::setAcceptedToken(int i, const QString &token)
{
    const QByteArray expected = "Bearer " + token.toUtf8();
    m_regions[size_t(i)].server->onHandler("GET", QStringLiteral("/profile"), [expected, token](const RecordedRequest &r) {
        // The empty check is needed because an empty token would otherwise make a bare "Bearer "
        // header acceptable.
        if (!token.isEmpty() && r.header("Authorization") == expected)
            return FakeResponse::json(200, "{\"email\":\"lee@example.com\"}");
        return FakeResponse::json(401, "{\"error\":{\"code\":\"access_token_expired\"}}");
    });
}

} // namespace testsupport
