// No backend or exchange text is ever read as markup: every registered widget kind is shown with
// its test fixtures' replies, every text of which carries markup (bold, a link, a picture of a
// local file), and everything it shows is read back: labels, tooltips and the items of its
// views show the markup as the characters it is made of.
#include "support/screenshot_checks.h"
#include "support/fake_backend.h"
#include "support/fake_exchange.h"
#include "support/finished_replies.h"
#include "support/kind_replies.h"
#include "support/screen_fixture.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "auth/session_state.h"
#include "core/endpoints.h"
#include "core/json.h"
#include "shell/app_context.h"
#include "shell/kinds/feature_kinds.h"
#include "ui/plain_text.h"
#include "ui/widgets/painted_text.h"
#include "widget_kit/hosted_widget.h"
#include "widget_kit/widget_kinds.h"

#include <QAbstractItemView>
#include <QAbstractButton>
#include <QLabel>
#include <QLayout>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace testsupport;

namespace {

// The markup every text of a reply carries. Shown as plain text it reads "<b>qvb</b>..." as
// typed; read as rich text the tags are gone (and the picture would be read from the disk).
const QString kMarker = QStringLiteral("qvb");
const QString kMarkup = QStringLiteral("<b>qvb</b><a href=\"https://qv.test/\">qva</a><img src=\"file:///nonexistent-qv/pixel.png\">");
const QString kRawTag = QStringLiteral("<b>qvb");

// A text that holds a number keeps it, so the widgets still read their numbers (prices and
// amounts often come as texts); every other text (names, codes, symbols, times, messages)
// carries the markup.
bool keepsItsText(const QString &text)
{
    static const QRegularExpression number(QStringLiteral("^\\s*[-+]?[0-9]*\\.?[0-9]+([eE][-+]?[0-9]+)?\\s*$"));
    return number.match(text).hasMatch();
}

// Members named in `plain` keep their texts (the keys the rest of the reply is read by).
void addMarkup(json::Value &value, const QStringList &plain)
{
    if (value.is_string()) {
        const QString text = json::toQString(value.get_string());
        if (!keepsItsText(text))
            value = json::str(text + kMarkup);
    } else if (value.is_array()) {
        for (json::Value &item : value.as_array())
            addMarkup(item, plain);
    } else if (value.is_object()) {
        for (auto &member : value.as_object())
            if (!plain.contains(QString::fromUtf8(member.key().data(), qsizetype(member.key().size()))))
                addMarkup(member.value(), plain);
    }
}

QByteArray withMarkup(const QByteArray &body, const QStringList &plain)
{
    std::optional<json::Value> value = json::tryDecode(body);
    if (!value)
        return body;
    addMarkup(*value, plain);
    return json::encode(*value);
}

// What one shown kind shows that reads markup: "where: text" for each.
struct ShownTexts {
    QStringList markupRead;
    int markedTexts = 0;  // texts that carry the marker at all, shown plainly

    void check(const QString &where, const QString &text, bool richText)
    {
        if (!text.contains(kMarker))
            return;
        ++markedTexts;
        if (qEnvironmentVariableIsSet("QV_MARKED_TEXTS"))
            qInfo().noquote() << "marked" << where << text.left(80);
        if (richText && text.contains(kRawTag))
            markupRead << where + QStringLiteral(": ") + text.left(200);
    }
};

QString nameOf(const QObject *o)
{
    return QString::fromLatin1(o->metaObject()->className()) + QLatin1Char('#') + o->objectName();
}

void readItemViews(QWidget *root, ShownTexts &out)
{
    for (QAbstractItemView *view : root->findChildren<QAbstractItemView *>()) {
        const QAbstractItemModel *model = view->model();
        if (!model)
            continue;
        for (int row = 0; row < std::min(model->rowCount(), 200); ++row) {
            for (int column = 0; column < model->columnCount(); ++column) {
                const QModelIndex index = model->index(row, column);
                const QString where = nameOf(view) + QStringLiteral(" item ") + QString::number(row) + QLatin1Char(',') + QString::number(column);
                const QString tip = index.data(Qt::ToolTipRole).toString();
                out.check(where + QStringLiteral(" tooltip"), tip, Qt::mightBeRichText(tip));
                // The standard delegate draws the display text as it is.
                out.check(where, index.data(Qt::DisplayRole).toString(), false);
            }
        }
    }
}

ShownTexts readShownTexts(QWidget *root)
{
    ShownTexts out;
    const QList<QWidget *> widgets = root->findChildren<QWidget *>() << root;
    for (QWidget *w : widgets) {
        const QString tip = w->toolTip();
        out.check(nameOf(w) + QStringLiteral(" tooltip"), tip, Qt::mightBeRichText(tip));
        if (auto *label = qobject_cast<QLabel *>(w)) {
            const bool rich = label->textFormat() == Qt::RichText
                              || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
            out.check(nameOf(w), label->text(), rich);
        } else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
            out.check(nameOf(w), button->text(), false);
        } else if (auto *painted = qobject_cast<ui::PaintedText *>(w)) {
            out.check(nameOf(w), painted->text(), false);
        }
        out.check(nameOf(w) + QStringLiteral(" accessible name"), w->accessibleName(), false);
    }
    readItemViews(root, out);
    return out;
}

} // namespace

Q_DECLARE_METATYPE(FixtureRoutes)

class BackendTextTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScreenFixture> f;
    std::unique_ptr<FakeExchange> exchange;
    QStringList unanswered;

    void signIn()
    {
        auth::SessionState &session = f->context->session;
        auth::SessionProfile profile;
        profile.email = QStringLiteral("lee@acme.test");
        profile.isAdmin = true;
        profile.timezone = QStringLiteral("Asia/Kuala_Lumpur");
        session.setProfile(profile);
        auth::Workspace workspace;
        workspace.tenantId = 9;
        workspace.tenantName = QStringLiteral("Acme Trading");
        workspace.tenantType = QString::fromLatin1(auth::kCompany);
        workspace.tenantRole = QStringLiteral("OWNER");
        session.setWorkspace(workspace);
        session.setToken(QStringLiteral("tk-markup"));
    }

    // Every route answers with its fixture, markup added to its texts; what no route answers is
    // noted (the row's fixtures miss it) and answered 404.
    void serve(FakeBackend &server, const FixtureRoutes &routes, const QString &side)
    {
        server.onHandler("GET", QStringLiteral("/*"), [this, side](const RecordedRequest &request) {
            unanswered << side + QLatin1Char(' ') + request.path;
            return FakeResponse::json(404, "{}");
        });
        serveRoutes(server, routes, [](const FixtureRoute &route, const QByteArray &reply) { return withMarkup(reply, route.plain); });
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<ScreenFixture>();
        useBasicTheme();
        exchange = std::make_unique<FakeExchange>();
        QVERIFY(exchange->start());
        for (endpoints::Service service : {endpoints::Service::FuturesRest, endpoints::Service::SpotRest,
                                           endpoints::Service::Bybit, endpoints::Service::Okx})
            endpoints::setTestOverride(service, exchange->baseUrl());
        endpoints::setTestOverride(endpoints::Service::FuturesStream, exchange->streamUrl());
        unanswered.clear();
    }
    void cleanup()
    {
        f.reset();
        exchange.reset();
    }

    // Every registered kind has a row, or is shown only inside a host that hands it its data (the
    // Market Brief's cards, the trade cards of Trends Info, the coin's divergence card, the root's
    // chart), whose own tests feed it: a new kind cannot be left out unnoticed.
    void everyKindHasARow()
    {
        shell::registerFeatureKinds(*f->context, shell::RootKindHooks{});
        const QStringList hostFed{"market_brief_view", "market_brief_summary", "open_trades", "daily_report",
                                  "rsi_divergence_alert_card", "price_candlestick"};
        QStringList withRows;
        for (const KindReplies &row : kindReplies())
            withRows << row.kind;
        for (const widget_kit::WidgetKind &kind : f->context->widgetKinds.kinds()) {
            if (!f->context->widgetKinds.isPlaceholder(kind.id) && !hostFed.contains(kind.id))
                QVERIFY2(withRows.contains(kind.id), qPrintable(kind.id + QStringLiteral(" has no row")));
        }
    }

    void shownAsPlainText_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<FixtureRoutes>("backendRoutes");
        QTest::addColumn<FixtureRoutes>("exchangeRoutes");
        QTest::addColumn<QVariant>("viewState");
        QTest::addColumn<bool>("showsText");
        const FixtureRoutes exchangeReplies = exchangeRoutes();
        for (const KindReplies &row : kindReplies())
            QTest::newRow(qPrintable(row.kind)) << row.kind << row.backend << exchangeReplies << row.viewState << row.showsText;
    }
    void shownAsPlainText()
    {
        QFETCH(QString, kind);
        QFETCH(FixtureRoutes, backendRoutes);
        QFETCH(FixtureRoutes, exchangeRoutes);
        QFETCH(QVariant, viewState);
        QFETCH(bool, showsText);
        FinishedReplies finished;
        serve(f->backend, backendRoutes, QStringLiteral("backend"));
        serve(*exchange, exchangeRoutes, QStringLiteral("exchange"));
        signIn();
        shell::registerFeatureKinds(*f->context, shell::RootKindHooks{});
        if (f->context->widgetKinds.isPlaceholder(kind))
            QSKIP("no widget is registered for this kind");
        widget_kit::HostedWidgetParams params;
        params.fullScreen = true;
        params.initialSymbol = QStringLiteral("BTC");
        params.viewState = viewState;
        widget_kit::HostedWidget *hosted = f->context->widgetKinds.create(kind, params, f->window.get());
        if (!hosted)
            QSKIP("the kind needs the root");
        f->window->layout()->addWidget(hosted->widget());
        hosted->widget()->show();
        const int guardedBefore = ui::guardedToolTips();
        // Every route asked for and every reply through the client, then the texts it shows.
        for (const FixtureRoute &route : backendRoutes) {
            const QString path = route.path.endsWith(QLatin1Char('*')) ? route.path.chopped(1) : route.path;
            QTRY_VERIFY_WITH_TIMEOUT(std::any_of(f->backend.requests().cbegin(), f->backend.requests().cend(),
                                                 [&path](const RecordedRequest &r) { return r.path.startsWith(path); }),
                                     10000);
        }
        QTRY_VERIFY_WITH_TIMEOUT(finished.count() >= int(f->backend.requests().size() + exchange->requests().size()), 10000);
        if (showsText)
            QTRY_VERIFY_WITH_TIMEOUT(readShownTexts(f->window.get()).markedTexts > 0, 10000);
        const ShownTexts shown = readShownTexts(f->window.get());
        // The marked texts stand in for every backend text, so a label sized for a timeframe code ("15m") shows
        // a text of some 50 characters: the scanner analysis' timeframe labels cannot hold it.
        testsupport::KnownScreenshotFault known("the marked texts are far longer than the timeframe codes the scanner analysis labels hold");
        saveScreenshot(f->window.get(), QStringLiteral("backend_text_") + kind);
        if (qEnvironmentVariableIsSet("QV_MARKED_TEXTS"))
            qInfo().noquote() << kind << "marked texts:" << shown.markedTexts << "unanswered:" << unanswered;
        QVERIFY2(shown.markupRead.isEmpty(), qPrintable(shown.markupRead.join(QLatin1Char('\n'))));
        // Nothing was left for the tooltip guard to catch.
        QCOMPARE(ui::guardedToolTips(), guardedBefore);
    }
};

QV_TEST_CLASS(BackendTextTest)
#include "backend_text_test.moc"
