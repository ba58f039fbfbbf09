// A card collection builds its cards as they come into view, keeps them while scrolling and
// across layout changes, rebuilds only changed cards, and keeps the tab order in index order
// whatever order the cards were built in.
#include "support/test_metatypes.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "platform/preferences.h"
#include "settings/widgets/card_collection.h"
#include "settings/widgets/card_layout_store.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

using namespace settings;
using namespace testsupport;

namespace {

constexpr int kLazyCardHeight = 100;

// A card of a fixed height with a button, named after its index and text.
QWidget *lazyCard(int index, const QString &text)
{
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("lazy-card-%1").arg(index));
    card->setFixedHeight(kLazyCardHeight);
    auto *column = new QVBoxLayout(card);
    column->addWidget(new QLabel(text));
    auto *button = new QPushButton(QStringLiteral("Open %1").arg(text));
    button->setObjectName(QStringLiteral("lazy-button"));
    button->setFocusPolicy(Qt::StrongFocus);
    column->addWidget(button);
    return card;
}

// A window with a field above the collection and a button below it.
struct LazyHost {
    QWidget window;
    QLineEdit *above = new QLineEdit;
    QPushButton *below = new QPushButton(QStringLiteral("Below"));
    explicit LazyHost(CardCollection *collection, QSize size)
    {
        auto *column = new QVBoxLayout(&window);
        column->addWidget(above);
        column->addWidget(collection, 1);
        column->addWidget(below);
        window.resize(size);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        pump();
    }
};

// The index of the card a widget sits in; -1 outside every card.
int cardIndexOf(const QWidget *w)
{
    for (; w; w = w->parentWidget())
        if (w->objectName().startsWith(QLatin1String("lazy-card-")))
            return w->objectName().mid(10).toInt();
    return -1;
}

// Whether the card's cell meets the collection's view.
bool inView(CardCollection *collection, QWidget *card)
{
    QWidget *viewport = collection->scrollArea()->viewport();
    return QRect(card->mapTo(viewport, QPoint(0, 0)), card->size()).intersects(viewport->rect());
}

} // namespace

class CardCollectionTest : public QObject {
    Q_OBJECT
    std::unique_ptr<platform::MemoryPreferenceStore> prefs;
    std::unique_ptr<CardLayoutStore> layouts;
    QStringList texts;
    int builds = 0;

    // A collection of `count` cards in `layout`, counting the cards it builds.
    CardCollection *makeCollection(CardLayout layout, int count)
    {
        layouts->saveCardViewMode(QStringLiteral("lazy"), layout);
        texts.clear();
        for (int i = 0; i < count; ++i)
            texts << QStringLiteral("coin %1").arg(i);
        auto *collection = new CardCollection(*layouts, QStringLiteral("lazy"));
        collection->setFramed(true);
        collection->setItemBuilder([this](int i) {
            ++builds;
            return lazyCard(i, texts.value(i));
        });
        collection->setItemCount(count);
        return collection;
    }

private Q_SLOTS:
    void init()
    {
        prefs = std::make_unique<platform::MemoryPreferenceStore>();
        layouts = std::make_unique<CardLayoutStore>(*prefs);
        builds = 0;
    }
    void cleanup()
    {
        layouts.reset();
        prefs.reset();
    }

    void buildsWhatComesIntoView_data()
    {
        QTest::addColumn<CardLayout>("layout");
        QTest::addColumn<int>("columns");
        QTest::newRow("list") << CardLayout::List << 1;
        QTest::newRow("grid") << CardLayout::Grid << 2;
    }
    void buildsWhatComesIntoView()
    {
        QFETCH(CardLayout, layout);
        QFETCH(int, columns);
        CardCollection *collection = makeCollection(layout, 300);
        QCOMPARE(collection->builtCount(), 0);  // out of sight: nothing yet
        LazyHost host(collection, QSize(900, 640));
        QCOMPARE(collection->columnCount(), columns);
        QScrollBar *bar = collection->scrollArea()->verticalScrollBar();

        // The first page is built, the rest is space of the same row height.
        const int firstPage = collection->builtCount();
        QVERIFY2(firstPage > 0 && firstPage < 40, qPrintable(QString::number(firstPage)));
        QCOMPARE(builds, firstPage);
        for (int i = 0; i < 300; ++i)
            if (QWidget *card = collection->card(i); card && i < firstPage)
                QVERIFY(card->isVisible());
        QVERIFY(!collection->card(150) && !collection->cells().at(150));
        const int rows = 300 / columns;
        QVERIFY2(bar->maximum() >= rows * kLazyCardHeight - collection->scrollArea()->viewport()->height(),
                 qPrintable(QString::number(bar->maximum())));

        // At rest, the page below follows (above there is nothing).
        QTRY_VERIFY(collection->builtCount() > firstPage);
        QTRY_COMPARE_WITH_TIMEOUT(builds, collection->builtCount(), 2000);
        QVERIFY(collection->builtCount() < 100);
        QVERIFY(!collection->card(150));

        // Scrolling to the middle builds what comes into view and keeps what was built.
        QList<QPointer<QWidget>> top;
        for (int i = 0; i < firstPage; ++i)
            top << collection->card(i);
        const int before = builds;
        bar->setValue(bar->maximum() / 2);
        pump();
        int shown = 0;
        for (int i = 0; i < 300; ++i) {
            QWidget *card = collection->card(i);
            if (card && inView(collection, card))
                ++shown;
        }
        QVERIFY2(shown >= columns * 4, qPrintable(QString::number(shown)));
        // The whole view is covered by built cards (their first column).
        const int viewTop = bar->value();
        const int viewBottom = viewTop + collection->scrollArea()->viewport()->height();
        for (int y = viewTop; y < viewBottom; y += 20) {
            bool covered = false;
            for (int i = 0; i < 300 && !covered; i += columns) {
                QWidget *cell = collection->cells().at(i);
                covered = cell && cell->y() <= y && y <= cell->geometry().bottom() + kCardSpacing;
            }
            QVERIFY2(covered, qPrintable(QStringLiteral("nothing at %1").arg(y)));
        }
        QVERIFY(builds > before);
        QCOMPARE(builds, collection->builtCount());
        bar->setValue(0);
        pump();
        for (int i = 0; i < firstPage; ++i)
            QCOMPARE(collection->card(i), top.at(i).data());
        QCOMPARE(builds, collection->builtCount());  // no card was built twice
    }

    // The cards in view sit where the rows' heights put them, with nothing overlapping, also when
    // a card grows after it was built.
    void cardsDoNotOverlap()
    {
        CardCollection *collection = makeCollection(CardLayout::List, 50);
        LazyHost host(collection, QSize(700, 600));
        QWidget *first = collection->card(0);
        QVERIFY(first);
        first->setFixedHeight(260);
        QTRY_COMPARE(collection->card(1)->y(), first->geometry().bottom() + 1);
        for (int i = 2; collection->card(i); ++i)
            QCOMPARE(collection->card(i)->y(), collection->card(i - 1)->geometry().bottom() + 1);
    }

    // A new count with keys keeps the built cards whose key came back, at their new index, and
    // builds only the changed ones, keeping the cards they replace aside for when their keys come
    // back; without keys every card in view is built again.
    void rebuildKeepsUnchangedCards_data()
    {
        QTest::addColumn<bool>("keyed");
        QTest::newRow("keyed") << true;
        QTest::newRow("without keys") << false;
    }
    void rebuildKeepsUnchangedCards()
    {
        QFETCH(bool, keyed);
        CardCollection *collection = makeCollection(CardLayout::Grid, 12);
        if (keyed)
            collection->setItemKey([this](int i) { return texts.value(i); });
        LazyHost host(collection, QSize(900, 1400));
        QCOMPARE(collection->builtCount(), 12);
        QList<QPointer<QWidget>> old;
        for (int i = 0; i < 12; ++i)
            old << collection->card(i);
        builds = 0;
        // A coin in front, the third one changed.
        texts[2] = QStringLiteral("coin 2 (changed)");
        texts.prepend(QStringLiteral("new coin"));
        collection->setItemCount(13);
        pump();
        QCOMPARE(collection->builtCount(), 13);
        if (keyed) {
            QCOMPARE(builds, 2);
            for (int i = 0; i < 12; ++i) {
                if (i == 2)
                    continue;
                QCOMPARE(collection->card(i + 1), old.at(i).data());
            }
            // The changed card is set aside, hidden, and comes back with its key; dropped at the
            // caller's word.
            QVERIFY(old.at(2) && !old.at(2)->isVisible());
            QVERIFY(collection->card(3)->findChild<QLabel *>()->text() == QStringLiteral("coin 2 (changed)"));
            QPointer<QWidget> changed = collection->card(3);
            texts[3] = QStringLiteral("coin 2");
            collection->setItemCount(13);
            pump();
            QCOMPARE(builds, 2);
            QCOMPARE(collection->card(3), old.at(2).data());
            QVERIFY(collection->card(3)->isVisible());
            QVERIFY(changed && !changed->isVisible());
            collection->dropSetAside();
            QTRY_VERIFY(!changed);
            QVERIFY(collection->card(3));
        } else {
            QCOMPARE(builds, 13);
        }
        // Cards stay in index order on the screen, two a row.
        for (int i = 2; i < 13; i += 2)
            QVERIFY(collection->cells().at(i)->y() > collection->cells().at(i - 2)->y());
    }

    // Scrolled into the list, the first card in view stays in view (at the same place, when its
    // row keeps its height) while cards are added above it or the columns change.
    void viewStaysOnItsCard_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("coins added in front") << "prepend";
        QTest::newRow("fewer columns") << "narrow";
    }
    void viewStaysOnItsCard()
    {
        QFETCH(QString, change);
        CardCollection *collection = makeCollection(CardLayout::Grid, 200);
        collection->setItemKey([this](int i) { return texts.value(i); });
        LazyHost host(collection, QSize(1300, 640));
        QCOMPARE(collection->columnCount(), 3);
        QScrollBar *bar = collection->scrollArea()->verticalScrollBar();
        bar->setValue(bar->maximum() / 2);
        pump();
        QWidget *viewport = collection->scrollArea()->viewport();
        QPointer<QWidget> seen;
        for (int i = 0; i < 200 && !seen; ++i)
            if (QWidget *card = collection->card(i); card && card->mapTo(viewport, QPoint(0, 0)).y() >= 0)
                seen = card;
        QVERIFY(seen);
        const int seenY = seen->mapTo(viewport, QPoint(0, 0)).y();
        if (change == QLatin1String("prepend")) {
            for (int i = 0; i < 9; ++i)
                texts.prepend(QStringLiteral("new coin %1").arg(i));
            collection->setItemCount(209);
        } else {
            host.window.resize(900, 640);
        }
        pump();
        QVERIFY(seen);
        QVERIFY2(inView(collection, seen), qPrintable(QString::number(seen->mapTo(viewport, QPoint(0, 0)).y())));
        if (change == QLatin1String("prepend"))
            QCOMPARE(seen->mapTo(viewport, QPoint(0, 0)).y(), seenY);
    }

    // Emptied while scrolled down: no cards, nothing to scroll.
    void emptiedWhileScrolled()
    {
        CardCollection *collection = makeCollection(CardLayout::List, 100);
        LazyHost host(collection, QSize(700, 500));
        QScrollBar *bar = collection->scrollArea()->verticalScrollBar();
        bar->setValue(bar->maximum());
        pump();
        collection->setItemCount(0);
        pump();
        QCOMPARE(collection->builtCount(), 0);
        QCOMPARE(bar->maximum(), 0);
        collection->setItemCount(3);
        pump();
        QCOMPARE(collection->builtCount(), 3);
        QCOMPARE(collection->card(0)->y(), 0);
    }

    // Switching between list and grid keeps the built cards, framed only in the grid.
    void layoutSwitchKeepsCards()
    {
        CardCollection *collection = makeCollection(CardLayout::Grid, 8);
        LazyHost host(collection, QSize(900, 1300));
        QList<QPointer<QWidget>> cards;
        for (int i = 0; i < 8; ++i)
            cards << collection->card(i);
        QVERIFY(qobject_cast<FramedCardCell *>(collection->cells().at(0)));
        layouts->saveCardViewMode(QStringLiteral("lazy"), CardLayout::List);
        pump();
        QCOMPARE(collection->columnCount(), 1);
        QCOMPARE(collection->cells().at(0), cards.at(0).data());
        layouts->saveCardViewMode(QStringLiteral("lazy"), CardLayout::Grid);
        pump();
        for (int i = 0; i < 8; ++i) {
            QCOMPARE(collection->card(i), cards.at(i).data());
            QVERIFY(collection->cells().at(i)->isAncestorOf(cards.at(i)));
        }
        QCOMPARE(builds, 8);
    }

    // Cards built out of order (the end before the middle) still take the focus in index
    // order; Tab walks on into cards below the view, which come into view as they take it.
    void tabOrderFollowsTheIndex_data()
    {
        QTest::addColumn<CardLayout>("layout");
        QTest::addColumn<bool>("areaTakesFocus");
        QTest::newRow("list") << CardLayout::List << true;
        QTest::newRow("grid") << CardLayout::Grid << true;
        // A list whose area takes no focus: its cards still follow the control before it, not
        // the end of the window.
        QTest::newRow("list, area without focus") << CardLayout::List << false;
    }
    void tabOrderFollowsTheIndex()
    {
        QFETCH(CardLayout, layout);
        QFETCH(bool, areaTakesFocus);
        CardCollection *collection = makeCollection(layout, 200);
        if (!areaTakesFocus)
            collection->scrollArea()->setFocusPolicy(Qt::NoFocus);
        LazyHost host(collection, QSize(900, 600));
        QScrollBar *bar = collection->scrollArea()->verticalScrollBar();
        for (int value : {bar->maximum(), bar->maximum() / 2, 0}) {
            bar->setValue(value);
            pump();
        }
        QVERIFY(activateWindowOf(&host.window));

        // The chain over the built cards' buttons goes up one index at a time.
        QList<int> chain;
        for (QWidget *w = host.above->nextInFocusChain(); w != host.above; w = w->nextInFocusChain())
            if (qobject_cast<QPushButton *>(w) && cardIndexOf(w) >= 0)
                chain << cardIndexOf(w);
        QVERIFY(chain.size() == collection->builtCount());
        for (int i = 1; i < chain.size(); ++i)
            QVERIFY2(chain.at(i) > chain.at(i - 1), qPrintable(QStringLiteral("%1 after %2").arg(chain.at(i)).arg(chain.at(i - 1))));

        // Tab from the field above reaches card 0, then each next card in turn.
        host.above->setFocus();
        QTRY_VERIFY(host.above->hasFocus());
        int presses = 0;
        for (; presses < 3 && cardIndexOf(QApplication::focusWidget()) < 0; ++presses)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(cardIndexOf(QApplication::focusWidget()), 0);
        if (!areaTakesFocus)
            QCOMPARE(presses, 1);
        for (int expected = 1; expected <= 12; ++expected) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(cardIndexOf(QApplication::focusWidget()), expected);
            QVERIFY(inView(collection, QApplication::focusWidget()));
        }
        for (int expected = 11; expected >= 8; --expected) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
            QCOMPARE(cardIndexOf(QApplication::focusWidget()), expected);
        }
    }
};

QV_TEST_CLASS(CardCollectionTest)

#include "card_collection_test.moc"
