#pragma once
// The replies of the test fixtures that the registered widget kinds read on their first load: for
// each kind the backend routes it asks and the fixture that answers each, and the view state its
// host hands it. Tests that show the real widgets (the plain-text check of backend texts, the
// pictures of the dashboard's sections) serve these.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

namespace testsupport {

class FakeBackend;

// A route of a kind's fixture: a path (a prefix when it ends with "*") and the fixture's file.
struct FixtureRoute {
    FixtureRoute(const char *path, const char *fixture, QStringList plain = {})
        : path(QString::fromUtf8(path)), fixture(QString::fromUtf8(fixture)), plain(std::move(plain))
    {
    }
    QString path;
    QString fixture;  // tests/fixtures/<fixture>, or the reply itself when it starts with "{" or "["
    // Members a test that rewrites the reply's texts leaves as they are: names the widget must
    // find again (a table's id, its columns).
    QStringList plain;
};
using FixtureRoutes = QList<FixtureRoute>;

// The reply body of `route`.
QByteArray replyOf(const FixtureRoute &route);

// A kind with its fixtures' replies (and the view state its host gives it).
struct KindReplies {
    QString kind;
    FixtureRoutes backend;
    QVariant viewState;
    bool showsText = true;  // false: the replies hold codes and numbers only
};

QList<KindReplies> kindReplies();
// The routes of every kind in one list (the first of two kinds' routes to one path answers it).
FixtureRoutes allKindRoutes();
// The exchange's replies the price widgets read (candles, prices, the day's tickers).
FixtureRoutes exchangeRoutes();

// Answers every GET route of `routes` on `server` with its reply passed through `body` (as it is
// when null).
void serveRoutes(FakeBackend &server, const FixtureRoutes &routes,
                 const std::function<QByteArray(const FixtureRoute &, const QByteArray &)> &body = {});

} // namespace testsupport
