#pragma once
// The user's coin list as the backend keeps it, served on a FakeBackend: the paged listing with
// its limit and flags, the catalog search, adds and deletes with the backend's coin errors, and
// the validation route (absent unless set).
#include "support/fake_backend.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace testsupport {

struct FakeCoin {
    qint64 id = 0;
    QString symbol;
    QString assetClass;       // empty: the member is left out
    int fillingLoads = 0;     // listing loads that still report history_filling true
};

class FakeCoinList {
public:
    explicit FakeCoinList(FakeBackend &backend);

    // ---- The list and its flags ----
    QList<FakeCoin> coins;
    int coinLimit = 5;
    bool sendCoinLimit = true;
    bool allowCustomCoin = true;
    bool privateWatchlist = false;
    bool manageCompanyCoins = false;
    // The `removed_coins` member as JSON text, sent as it is; empty leaves it out.
    QByteArray removedCoinsJson;
    // ---- The catalog and the adds ----
    QStringList catalog;
    // Adds of these symbols fail with coin_not_available_in_company_catalog.
    QSet<QString> refusedSymbols;
    // Adds report history_filling true.
    bool addsFillHistory = false;

    // Adds coins BTC, ETH, ... with ids 1..n.
    void fill(int count);
    // The symbols posted, in order.
    QStringList addedSymbols() const { return m_added; }
    // The id lists deleted, in order.
    QList<QList<qint64>> deletions() const { return m_deletions; }
    int listingLoads() const { return m_listingLoads; }

private:
    FakeResponse listing(const RecordedRequest &request);
    FakeResponse add(const RecordedRequest &request);
    FakeResponse remove(const RecordedRequest &request);
    FakeResponse catalogSearch(const RecordedRequest &request);

    QStringList m_added;
    QList<QList<qint64>> m_deletions;
    int m_listingLoads = 0;
    qint64 m_nextId = 1000;
};

} // namespace testsupport
