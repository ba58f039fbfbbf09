// Backend text shown where Qt reads markup: ui::plainToolTip reads as typed, and the guards the
// test executables install as the application does keep a label left in Qt::AutoText plain and
// show a widget's or an item's tooltip that would load a resource as plain text.
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "ui/plain_text.h"

#include <QHelpEvent>
#include <QLabel>
#include <QListView>
#include <QStandardItemModel>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>

using namespace testsupport;

class PlainTextTest : public QObject {
    Q_OBJECT

    // The tooltip Qt shows for a help event at `pos` of `w`, or empty when none shows.
    static QString toolTipShownAt(QWidget *w, QPoint pos)
    {
        QToolTip::hideText();
        QHelpEvent help(QEvent::ToolTip, pos, w->mapToGlobal(pos));
        QApplication::sendEvent(w, &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    }

private Q_SLOTS:
    void readsAsTyped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("bold, a link, a picture") << "BTC<b>x</b><a href=\"https://x.test/\">y</a><img src=\"file:///dev/zero\">";
        QTest::newRow("an escaped text") << "&lt;b&gt; &amp; &nbsp;";
        QTest::newRow("two blanks") << "Bullish: 2  Bearish: 3";
        QTest::newRow("a doctype") << "<!DOCTYPE html><p>x</p>";
    }
    void readsAsTyped()
    {
        QFETCH(QString, text);
        const QString tip = ui::plainToolTip(text);
        QVERIFY(Qt::mightBeRichText(tip));
        QVERIFY(!ui::loadsTextResources(tip));
        QCOMPARE(shownToolTip(tip), text);
        QCOMPARE(ui::plainToolTip(QString()), QString());
    }

    void resourceLoadingMarkup_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("loads");
        QTest::newRow("plain text") << "a < b, src=x" << false;
        QTest::newRow("bold") << "<b>x</b>" << false;
        QTest::newRow("picture") << "<b>x</b><IMG SRC=\"file:///dev/zero\">" << true;
        QTest::newRow("picture with blanks") << "<p>x</p>< img src='a.png'>" << true;
        QTest::newRow("link") << "<p>x</p><a href=\"https://x.test/\">y</a>" << true;
        QTest::newRow("style sheet") << "<link rel=\"stylesheet\" href=\"file:///etc/passwd\"><p>x</p>" << true;
        QTest::newRow("background attribute") << "<table background=\"file:///x.png\"><tr><td>x</td></tr></table>" << true;
        QTest::newRow("background in a style") << "<p style=\"background-image:url(file:///x.png)\">x</p>" << true;
        QTest::newRow("a colour is no resource") << "<p style=\"background-color:#fff\">x</p>" << false;
    }
    void resourceLoadingMarkup()
    {
        QFETCH(QString, text);
        QFETCH(bool, loads);
        QCOMPARE(ui::loadsTextResources(text), loads);
    }

    // A label nobody set to rich text shows markup as typed, whether its text came before or
    // after it was added to a shown window; one set to rich text keeps its format.
    void labelsLeftInAutoTextArePlain()
    {
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        auto *early = new QLabel(QStringLiteral("<b>x</b><img src=\"file:///dev/zero\">"));
        column->addWidget(early);
        auto *owned = new QLabel(&window);
        column->addWidget(owned);
        auto *rich = new QLabel;
        rich->setTextFormat(Qt::RichText);
        rich->setText(QStringLiteral("<b>ours</b>"));
        column->addWidget(rich);
        window.show();
        owned->setText(QStringLiteral("<b>y</b>"));
        QCOMPARE(early->textFormat(), Qt::PlainText);
        QCOMPARE(owned->textFormat(), Qt::PlainText);
        QCOMPARE(rich->textFormat(), Qt::RichText);
        auto *later = new QLabel(QStringLiteral("<b>z</b>"));
        column->addWidget(later);
        QCOMPARE(later->textFormat(), Qt::PlainText);
    }

    // A widget's and an item's tooltip that would load a resource show as typed; any other shows
    // as Qt shows it.
    void toolTipsThatLoadAreShownPlain()
    {
        QWidget window;
        window.resize(300, 300);
        auto *column = new QVBoxLayout(&window);
        auto *loads = new QLabel(QStringLiteral("a"));
        loads->setToolTip(QStringLiteral("<b>a</b><img src=\"file:///dev/zero\">"));
        column->addWidget(loads);
        auto *bold = new QLabel(QStringLiteral("b"));
        bold->setToolTip(QStringLiteral("<b>b</b>"));
        column->addWidget(bold);
        QStandardItemModel model;
        auto *item = new QStandardItem(QStringLiteral("row"));
        item->setToolTip(QStringLiteral("<p>c</p><img src=\"/dev/zero\">"));
        model.appendRow(item);
        auto *list = new QListView;
        list->setModel(&model);
        column->addWidget(list);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const int before = ui::guardedToolTips();
        QCOMPARE(toolTipShownAt(loads, QPoint(2, 2)), ui::plainToolTip(loads->toolTip()));
        QCOMPARE(toolTipShownAt(bold, QPoint(2, 2)), bold->toolTip());
        const QRect row = list->visualRect(model.index(0, 0));
        QCOMPARE(toolTipShownAt(list->viewport(), row.center()), ui::plainToolTip(item->toolTip()));
        QCOMPARE(ui::guardedToolTips(), before + 2);
        QToolTip::hideText();
    }
};

QV_TEST_CLASS(PlainTextTest)
#include "plain_text_test.moc"
