/*
 * Lays out the pager and turns clicks and size choices into signals, without moving the page
 * itself. The owner answers by calling setPaging, which stores the figures, decides which buttons
 * are enabled and rewrites the texts. The texts are also rewritten on language and palette
 * changes, so they are built from the stored figures.
 */
#include "settings/widgets/pagination_bar.h"

#include "l10n/catalogue.h"
#include "ui/keys.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/compact_controls.h"
#include "ui/widgets/label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include <algorithm>

namespace settings {

PageRowRange pageRowRange(int shownPage, int pageSize, int total)
{
    // Guards the empty list and a meaningless size; the default range is 0 to 0.
    if (total <= 0 || pageSize <= 0)
        return {};
    // Worked out in 64 bits, since page times size can exceed an int; both ends are capped at
    // `total` before narrowing. Page 3 of size 10 with 23 rows gives 21 to 23. A page past the
    // end, such as 5, gives 23 to 23, and a page below 1 counts as page 1.
    const qint64 first = qint64(std::max(1, shownPage) - 1) * pageSize + 1;
    const qint64 last = std::min<qint64>(qint64(std::max(1, shownPage)) * pageSize, total);
    return {int(std::min<qint64>(first, total)), int(last)};
}

PaginationBar::PaginationBar(PaginationKeys keys, QList<int> pageSizes, QWidget *parent)
    : QWidget(parent), m_sizes(std::move(pageSizes))
{
    setObjectName(keys.bar);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(ui::kSpacingM, ui::kSpacingXs, ui::kSpacingM, ui::kSpacingXs);
    row->setSpacing(ui::kSpacingS);
    m_rowsPerPage = ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Muted);
    m_rowsPerPage->setWordWrap(true);
    m_rowsPerPage->setMaximumWidth(ui::kSpacingXxl * 4);
    m_pageSize = ui::keyed(new ui::CompactDropdown, keys.pageSize);
    QList<ui::MenuEntry> items;
    // Reads the member, because `pageSizes` was moved from in the initializer list.
    for (int size : m_sizes)
        items.append({size, QString::number(size)});
    m_pageSize->setItems(items);
    m_pageSize->setOnChanged([this](const QVariant &v) {
        // An invalid, non-numeric or non-positive choice becomes 10, so receivers of the signal
        // get a positive size.
        const int size = v.isValid() ? v.toInt() : 10;
        emit pageSizeChosen(size > 0 ? size : 10);
    });
    m_summary = ui::keyed(ui::label(ui::TextRole::BodySmall), keys.summary);
    const auto iconButton = [](const QString &key) {
        auto *b = ui::keyed(new QToolButton, key);
        b->setAutoRaise(true);
        b->setIconSize(QSize(ui::kIconSize, ui::kIconSize));
        b->setFocusPolicy(Qt::StrongFocus);
        b->setCursor(Qt::PointingHandCursor);
        return b;
    };
    m_previous = iconButton(keys.previous);
    m_next = iconButton(keys.next);
    // Signals are forwarded directly; the shown page stays as it is until the owner calls
    // setPaging.
    connect(m_previous, &QToolButton::clicked, this, &PaginationBar::previousRequested);
    connect(m_next, &QToolButton::clicked, this, &PaginationBar::nextRequested);
    row->addWidget(m_rowsPerPage);
    row->addWidget(m_pageSize);
    row->addStretch(1);
    row->addWidget(m_summary);
    row->addWidget(m_previous);
    row->addWidget(m_next);
    // Uses the member defaults, so before the first setPaging the summary is built from the range
    // 0 to 0 of 0.
    applyTexts();
}

void PaginationBar::setPaging(int pageSize, int shownPage, int pageCount, int total, bool enabled)
{
    // Stored before applyTexts, which reads these members, and kept for later language changes.
    m_pageSizeValue = pageSize;
    m_shownPage = shownPage;
    m_total = total;
    m_pageSize->setValue(pageSize);
    m_pageSize->setEnabled(enabled);
    // On page 1 "previous" is off. With a page count of 0, page 1 also turns "next" off, since 1 <
    // 0 is false.
    m_previous->setEnabled(enabled && shownPage > 1);
    m_next->setEnabled(enabled && shownPage < pageCount);
    applyTexts();
}

QString PaginationBar::summaryText() const { return m_summary->text(); }

void PaginationBar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange)
        applyTexts();
}

void PaginationBar::applyTexts()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_rowsPerPage->setText(l.rowsPerPage());
    // A wrapping label may be squeezed to its narrowest break (a single character of a Chinese
    // text): it keeps the width of its one line, up to its maximum, where it wraps.
    m_rowsPerPage->setMinimumWidth(std::min(m_rowsPerPage->fontMetrics().horizontalAdvance(l.rowsPerPage()) + 1,
                                            m_rowsPerPage->maximumWidth()));
    // The visible caption is a separate label, so the drop-down needs the same words as its own
    // name for screen readers.
    m_pageSize->setAccessibleName(l.rowsPerPage());
    const PageRowRange range = pageRowRange(m_shownPage, m_pageSizeValue, m_total);
    m_summary->setText(l.pageRange(range.first, range.last, m_total));
    m_previous->setToolTip(l.previousPage());
    m_previous->setAccessibleName(l.previousPage());
    m_next->setToolTip(l.nextPage());
    m_next->setAccessibleName(l.nextPage());
    // Read afresh on each call, so a palette change gives the arrows their new colour.
    const QColor c = ui::theme().colors().onSurface;
    m_previous->setIcon(ui::materialIcon(QStringLiteral("chevron_left"), c));
    m_next->setIcon(ui::materialIcon(QStringLiteral("chevron_right"), c));
}

} // namespace settings
