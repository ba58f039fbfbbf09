/*
 * Keeps text from being read as markup by accident. plainToolTip() escapes a text for places that
 * read rich text, and installTextGuards() puts a TextGuards filter on the application for text
 * that did not go through it. The filter turns automatic labels to plain text and, when a tooltip
 * is requested, replaces one that loadsTextResources() reports with its plainToolTip() form.
 */
#include "ui/plain_text.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QChildEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QToolTip>
#include <QWidget>

#include <atomic>
#include <optional>

namespace ui {
namespace {

std::atomic<int> guardedTips{0};

// Qt's own tooltip window is a label that reads the tooltip's format itself.
bool isToolTipWindow(const QObject *o) { return o->objectName() == QLatin1String("qtooltip_label"); }

void showLabelsPlain(QObject *o)
{
    auto *label = qobject_cast<QLabel *>(o);
    // Only the automatic format is changed; a label explicitly set to another format keeps it.
    if (label && label->textFormat() == Qt::AutoText && !isToolTipWindow(label))
        label->setTextFormat(Qt::PlainText);
}

// The tooltip a help event at `pos` of `o` shows, and where: a widget's own, or an item's.
struct ToolTipAt {
    QString text;
    QWidget *widget = nullptr;
    QRect rect;
};

std::optional<ToolTipAt> toolTipAt(QObject *o, const QPoint &pos)
{
    auto *widget = qobject_cast<QWidget *>(o);
    if (!widget)
        return std::nullopt;
    // Help events of an item view arrive at its viewport, so the view is the parent, and `pos` is
    // already in the viewport coordinates that indexAt() expects.
    if (auto *view = qobject_cast<QAbstractItemView *>(widget->parentWidget()); view && view->viewport() == widget) {
        const QModelIndex index = view->indexAt(pos);
        if (!index.isValid())
            return std::nullopt;
        return ToolTipAt{index.data(Qt::ToolTipRole).toString(), widget, view->visualRect(index)};
    }
    return ToolTipAt{widget->toolTip(), widget, QRect()};
}

class TextGuards : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject *o, QEvent *e) override
    {
        switch (e->type()) {
        case QEvent::Polish: showLabelsPlain(o); break;
        // A child can be announced while it is still being constructed, when the cast to QLabel
        // fails. Polish, sent before the first show, catches those labels.
        case QEvent::ChildAdded: showLabelsPlain(static_cast<QChildEvent *>(e)->child()); break;
        case QEvent::ToolTip: return guardToolTip(o, static_cast<QHelpEvent *>(e));
        default: break;
        }
        return false;
    }

private:
    static bool guardToolTip(QObject *o, QHelpEvent *e)
    {
        const std::optional<ToolTipAt> tip = toolTipAt(o, e->pos());
        // False lets Qt show the tooltip in its usual way, so harmless rich text keeps its
        // formatting.
        if (!tip || !loadsTextResources(tip->text))
            return false;
        ++guardedTips;
        // Shown here in its escaped form; returning true then stops the event, or the widget would
        // show the original text itself.
        QToolTip::showText(e->globalPos(), plainToolTip(tip->text), tip->widget, tip->rect, tip->widget->toolTipDuration());
        return true;
    }
};

} // namespace

QString plainToolTip(const QString &text)
{
    if (text.isEmpty())
        return {};
    // The surrounding paragraph makes Qt read the result as rich text and so turn the escapes back
    // into characters. Apply this once only: a second pass would show the paragraph tag itself.
    return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

void setPlainToolTip(QWidget *w, const QString &text) { w->setToolTip(plainToolTip(text)); }

bool loadsTextResources(const QString &text)
{
    // A text Qt would show as plain has no tags to act on, so the patterns are skipped.
    if (!Qt::mightBeRichText(text))
        return false;
    // Inside a tag: the tags that fetch (img, link, and style sheets, which may) and the
    // attributes and style properties that name an address. Escaped text holds no tag.
    static const QRegularExpression tag(QStringLiteral("<[^>]*>?"));
    static const QRegularExpression fetches(
        QStringLiteral("^<\\s*(img|link|style)\\b|\\b(src|href|background)\\s*=|background(-image)?\\s*:|\\burl\\s*\\("),
        QRegularExpression::CaseInsensitiveOption);
    // Only the tags are tested, so "src=" in the prose between them does not count. A tag left
    // open at the end of the text does, since its closing bracket is optional.
    for (QRegularExpressionMatchIterator it = tag.globalMatch(text); it.hasNext();) {
        if (fetches.match(it.next().captured()).hasMatch())
            return true;
    }
    return false;
}

void installTextGuards()
{
    static QPointer<TextGuards> installed;
    // The guards belong to the application, and the pointer becomes null when they are destroyed
    // with it, so a later application gets new ones. Before the application exists the call does
    // nothing and must be repeated.
    if (installed || !qApp)
        return;
    installed = new TextGuards(qApp);
    qApp->installEventFilter(installed);
}

int guardedToolTips() { return guardedTips.load(); }

} // namespace ui
