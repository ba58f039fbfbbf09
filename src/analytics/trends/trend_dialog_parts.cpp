/*
 * Builds the small widgets and layouts that the dialogs put together, and works out the sizes they
 * need. Most functions return a new widget or layout without a parent, so the caller has to place
 * it in a layout or parent to give it an owner. A dialog typically swaps its ring, failure view
 * and result through trendReplaceResult, which relies on the Close row being the last item of the
 * column. The sizing helpers only measure or set a minimum and keep no state.
 */
#include "analytics/trends/trend_dialog_parts.h"

#include "ui/dialogs.h"
#include "ui/keys.h"
#include "ui/material_icon_names.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_state.h"
#include "ui/widgets/page_scaffold.h"
#include "ui/widgets/segmented_choice.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace analytics {

namespace trend_dialog_parts {

// The frame's margins around a dialog's content (ui::showDialog).
constexpr int kDialogFrameX = 48;
constexpr int kDialogFrameY = 36;
constexpr int kRoomTenths = 9;

} // namespace trend_dialog_parts

QLabel *trendDialogTitle(const QString &text, const char *key)
{
    auto *title = ui::keyed(ui::label(ui::TextRole::Title, text), QString::fromLatin1(key));
    // Without this, a label guesses the format, and a title that looks like markup would be
    // rendered as rich text.
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    return title;
}

QLabel *trendDialogNote(const QString &text, bool muted)
{
    auto *note = ui::label(ui::TextRole::BodySmall, text, muted ? ui::Tone::Muted : ui::Tone::Normal);
    note->setWordWrap(true);
    return note;
}

QWidget *trendCentredRing(const char *key)
{
    QWidget *area = ui::centredRingPage(key);
    area->layout()->setContentsMargins(0, 0, 0, 0);
    return area;
}

// Equal stretches above and below keep the message and button in the vertical middle. The callback
// is moved into the button's connection and lives as long as the button; an empty one makes the
// click do nothing.
QWidget *trendFailureView(const QString &text, const QString &refreshLabel, const char *textKey, const char *buttonKey,
                          std::function<void()> onRefresh)
{
    auto *area = new QWidget;
    auto *column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->addStretch(1);
    auto *message = ui::keyed(ui::label(ui::TextRole::Body, text, ui::Tone::Muted), QString::fromLatin1(textKey));
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    column->addWidget(message);
    column->addSpacing(ui::kSpacingS);
    auto *retry = ui::keyed(ui::textButton(refreshLabel), QString::fromLatin1(buttonKey));
    retry->setIcon(ui::materialIcon(QStringLiteral("refresh"), ui::theme().colors().primary, ui::kSmallIconSize));
    // In a QDialog a push button is auto-default, so Enter could trigger a refresh from elsewhere
    // in the dialog.
    retry->setAutoDefault(false);
    QObject::connect(retry, &QPushButton::clicked, retry, [onRefresh = std::move(onRefresh)] {
        if (onRefresh)
            onRefresh();
    });
    column->addWidget(retry, 0, Qt::AlignCenter);
    column->addStretch(1);
    return area;
}

QWidget *trendDenseRow(const QString &icon, const QColor &color, const QString &title, const QString &subtitle,
                       const QString &trailing, const QString &key)
{
    auto *row = new QWidget;
    row->setObjectName(key);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(ui::kSpacingL, ui::kSpacingXs, ui::kSpacingL, ui::kSpacingXs);
    line->setSpacing(ui::kSpacingL);
    auto *leading = new QLabel;
    leading->setObjectName(key + QStringLiteral(":icon"));
    // The icon is drawn once into a pixmap in the given colour, so a later change of colour needs
    // a new row.
    leading->setPixmap(ui::materialIcon(ui::materialGlyphName(icon), color, kTrendDenseRowIcon)
                           .pixmap(kTrendDenseRowIcon, kTrendDenseRowIcon));
    line->addWidget(leading, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *head = ui::label(ui::TextRole::Body, title);
    head->setObjectName(key + QStringLiteral(":title"));
    head->setWordWrap(true);
    texts->addWidget(head);
    auto *sub = ui::label(ui::TextRole::BodySmall, subtitle, ui::Tone::Muted);
    sub->setObjectName(key + QStringLiteral(":subtitle"));
    sub->setWordWrap(true);
    texts->addWidget(sub);
    line->addLayout(texts, 1);
    // An empty trailing text adds no label at all, which leaves its width and the spacing before
    // it to the texts.
    if (!trailing.isEmpty()) {
        auto *end = ui::label(ui::TextRole::BodySmall, trailing, ui::Tone::Muted);
        end->setObjectName(key + QStringLiteral(":trailing"));
        line->addWidget(end, 0, Qt::AlignVCenter);
    }
    return row;
}

ui::SegmentedChoice *trendSegmentedChoice(const char *key, const QList<ui::SegmentOption> &options, int selected)
{
    auto *choice = ui::keyed(new ui::SegmentedChoice, QString::fromLatin1(key));
    choice->setOptions(options);
    choice->setLabelsFromWidth(0);
    choice->setSelected(selected);
    return choice;
}

// Widths add up and the tallest segment sets the height: segments 40, 40 and 52 wide need 132.
// With no segments the result is 0 wide and one segment high.
QSize trendSegmentsSize(const ui::SegmentedChoice &choice)
{
    int width = 0;
    int height = ui::kSegmentHeight;
    for (const ui::SegmentButton *b : choice.segments()) {
        width += b->sizeHint().width();
        height = std::max(height, b->sizeHint().height());
    }
    return {width, height};
}

// The widget `inside` is also the context of the connection, so the click does nothing once it is
// gone. The returned layout has no parent; the button gets its parent when the caller adds the row
// to the dialog's layout.
QHBoxLayout *trendCloseRow(QWidget *inside, const QString &label, const char *key)
{
    auto *close = ui::keyed(ui::textButton(label), QString::fromLatin1(key));
    QPointer<QWidget> dialog(inside);
    QObject::connect(close, &QPushButton::clicked, inside, [dialog] {
        if (dialog)
            ui::popDialog(dialog);
    });
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    actions->addWidget(close);
    return actions;
}

// `next` must be a different widget from `shown`, which is scheduled for deletion here. In a
// column of title, result and Close row, removing the result leaves two items, so the new one goes
// in at index 1, between them. The first call, with `shown` null, lands in the same place.
void trendReplaceResult(QVBoxLayout *column, QWidget *&shown, QWidget *next)
{
    if (shown) {
        column->removeWidget(shown);
        // Deletion is deferred because the call may come from a click on a button inside the old
        // widget; hiding it now keeps it from showing over the new one until then.
        shown->hide();
        shown->deleteLater();
    }
    shown = next;
    column->insertWidget(column->count() - 1, shown, 1);
}

QScrollArea *trendPlainScroll(QWidget *content)
{
    QScrollArea *scroll = ui::plainScrollArea(content);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return scroll;
}

// In a window of 1000 x 700 the room is 900 - 48 = 852 by 630 - 36 = 594, so a preferred 900 x 500
// becomes 852 x 500. Without a context the preferred size stands. The lower bound of 0 matters for
// tiny windows, where subtracting the margins goes negative.
void trendSizeDialogContent(QWidget *content, QWidget *context, QSize preferred)
{
    using namespace trend_dialog_parts;
    QSize room = preferred;
    if (context && context->window()) {
        const QSize window = context->window()->size();
        room = QSize(window.width() * kRoomTenths / 10 - kDialogFrameX, window.height() * kRoomTenths / 10 - kDialogFrameY);
    }
    content->setMinimumSize(std::max(0, std::min(preferred.width(), room.width())),
                            std::max(0, std::min(preferred.height(), room.height())));
}

int trendScrolledHeight(const QScrollArea *scroll, int width)
{
    const QWidget *inner = scroll ? scroll->widget() : nullptr;
    if (!inner)
        return 0;
    // Wrapping text grows taller as the width shrinks, so the height for this width is asked
    // first; the size hint serves content whose height does not depend on width or that reports
    // none. A missing scroll area or content gives 0.
    const int h = inner->hasHeightForWidth() ? inner->heightForWidth(width) : -1;
    return h > 0 ? h : inner->sizeHint().height();
}

} // namespace analytics
