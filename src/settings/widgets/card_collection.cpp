#include "settings/widgets/card_collection.h"

#include "l10n/catalogue.h"
#include "ui/screen.h"
#include "ui/layout.h"
#include "ui/layout_scale.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/window_watch.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace settings {

QString cardGridKey(const QString &layoutId) { return QStringLiteral("card_grid_") + layoutId; }

QString cardLayoutToggleKey(const QString &layoutId) { return QStringLiteral("card_layout_") + layoutId; }

FramedCardCell::FramedCardCell(QWidget *card, QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kCardCellPadding, kCardCellPadding, kCardCellPadding, kCardCellPadding);
    column->addWidget(card);
    connect(&ui::theme(), &ui::Notifier::changed, this, qOverload<>(&QWidget::update));
}

void FramedCardCell::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor border = ui::theme().colors().outlineVariant;
    border.setAlphaF(float(kCardCellBorderOpacity));
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCardCellRadius, kCardCellRadius);
    p.strokePath(path, QPen(border, ui::kBorderWidth));
}

CardCollection::CardCollection(CardLayoutStore &store, const QString &layoutId, QWidget *parent)
    : QWidget(parent), m_store(store), m_layoutId(layoutId), m_value(store.cardLayoutNotifier(layoutId)), m_scroll(new QScrollArea)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    ui::setStyleProperty(m_scroll, "role", QStringLiteral("plain"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(m_scroll);
    connect(m_value, &CardLayoutValue::changed, this, &CardCollection::rebuildIfColumnsChanged);
}

int CardCollection::columnsFor(CardLayout layout, int width, const QMargins &padding)
{
    if (layout == CardLayout::List)
        return 1;
    const int columns = int(std::floor(double(width - padding.left() - padding.right() + kCardSpacing) / kCardColumnWidth));
    return std::clamp(columns, 1, kCardMaxColumns);
}

void CardCollection::setItemCount(int count)
{
    m_count = count;
    rebuild();
}

void CardCollection::setItemBuilder(std::function<QWidget *(int)> builder)
{
    m_builder = std::move(builder);
    rebuild();
}

void CardCollection::setSeparatorBuilder(std::function<QWidget *()> builder)
{
    m_separator = std::move(builder);
    rebuild();
}

void CardCollection::setPadding(const QMargins &padding)
{
    m_padding = padding;
    rebuild();
}

void CardCollection::setFramed(bool framed)
{
    m_framed = framed;
    rebuild();
}

void CardCollection::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    rebuildIfColumnsChanged();
}

void CardCollection::rebuildIfColumnsChanged()
{
    if (columnsFor(m_value->layout(), width(), m_padding) != m_columns)
        rebuild();
}

void CardCollection::rebuild()
{
    m_columns = columnsFor(m_value->layout(), width(), m_padding);
    m_cells.clear();
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(m_padding);
    if (m_columns == 1) {
        m_rows = m_count;
        m_scroll->setObjectName(QString());
        column->setSpacing(0);
        for (int i = 0; i < m_count && m_builder; ++i) {
            if (i > 0 && m_separator)
                if (QWidget *sep = m_separator())
                    column->addWidget(sep);
            QWidget *card = m_builder(i);
            m_cells << card;
            column->addWidget(card);
        }
    } else {
        m_rows = (m_count + m_columns - 1) / m_columns;
        m_scroll->setObjectName(cardGridKey(m_layoutId));
        column->setSpacing(kCardSpacing);
        for (int r = 0; r < m_rows; ++r) {
            auto *row = new QHBoxLayout;
            row->setSpacing(kCardSpacing);
            for (int c = 0; c < m_columns; ++c) {
                const int index = r * m_columns + c;
                QWidget *cell = nullptr;
                if (index < m_count && m_builder) {
                    QWidget *card = m_builder(index);
                    cell = m_framed ? new FramedCardCell(card) : card;
                } else {
                    cell = new QWidget;  // past the last card: an empty cell
                }
                QSizePolicy policy = cell->sizePolicy();
                policy.setHorizontalPolicy(QSizePolicy::Ignored);
                policy.setHorizontalStretch(1);
                cell->setSizePolicy(policy);
                m_cells << cell;
                row->addWidget(cell, 1, Qt::AlignTop);
            }
            column->addLayout(row);
        }
    }
    column->addStretch();
    delete m_scroll->takeWidget();
    m_scroll->setWidget(content);
}

CardLayoutToggle::CardLayoutToggle(CardLayoutStore &store, const QString &layoutId, QWidget *parent)
    : QToolButton(parent), m_store(store), m_layoutId(layoutId), m_value(store.cardLayoutNotifier(layoutId))
{
    setObjectName(cardLayoutToggleKey(layoutId));
    setAutoRaise(true);
    setFixedSize(kCardLayoutToggleSize, kCardLayoutToggleSize);
    setIconSize(QSize(kCardLayoutToggleIcon, kCardLayoutToggleIcon));
    setCursor(Qt::PointingHandCursor);
    connect(this, &QToolButton::clicked, this, [this] {
        m_store.saveCardViewMode(m_layoutId, m_value->layout() == CardLayout::Grid ? CardLayout::List : CardLayout::Grid);
    });
    connect(m_value, &CardLayoutValue::changed, this, &CardLayoutToggle::refresh);
    ui::onLanguageChanged(this, [this] { refresh(); });
    connect(&ui::theme(), &ui::Notifier::changed, this, &CardLayoutToggle::refresh);
    m_watch = new ui::WindowSizeWatch(
        this, [](QSize s) { return ui::atLeastWidth(s, kCardLayoutToggleWidth) ? 1 : 0; }, [this] { refresh(); });
    refresh();
}

void CardLayoutToggle::refresh()
{
    const bool grid = m_value->layout() == CardLayout::Grid;
    const auto &l = l10n::catalogueOf(this);
    const QString tip = grid ? l.listView() : l.gridViewCardsSideBySide();
    setToolTip(tip);
    setAccessibleName(tip);
    setIcon(ui::materialIcon(grid ? QStringLiteral("view_list") : QStringLiteral("grid_view"),
                             ui::theme().colors().onSurfaceVariant, kCardLayoutToggleIcon));
    const bool shown = ui::atLeastWidth(ui::windowSizeOf(this), kCardLayoutToggleWidth);
    if (!shown)
        hide();
    else if (parentWidget())
        show();  // a toggle without a parent never becomes a window of its own
}

bool CardLayoutToggle::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange)
        refresh();
    return QToolButton::event(event);
}

} // namespace settings
