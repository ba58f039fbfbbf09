#include "ui/widgets/quick_pick.h"

#include "ui/widgets/compact_controls.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace ui {

QString quickPickMenuKey(const QString &field, const QVariant &value)
{
    return QStringLiteral("quick-pick-") + field + QLatin1Char('-') + value.toString();
}

QuickPickHiddenScope::QuickPickHiddenScope(QWidget *child, QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    setChild(child);
}

void QuickPickHiddenScope::setChild(QWidget *child)
{
    while (QLayoutItem *item = layout()->takeAt(0))
        delete item;
    if (child)
        layout()->addWidget(child);
}

QWidget *QuickPickHiddenScope::child() const
{
    QLayoutItem *item = layout()->itemAt(0);
    return item ? item->widget() : nullptr;
}

bool QuickPickHiddenScope::hides(const QWidget *w)
{
    for (QWidget *p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
        if (qobject_cast<QuickPickHiddenScope *>(p))
            return true;
    return false;
}

QuickPickDropdown::QuickPickDropdown(const QuickPickSpec &spec, int height, QWidget *parent)
    : QWidget(parent), m_dropdown(new CompactDropdown)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_dropdown);
    m_dropdown->setMinHeight(height);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setSpec(spec);
}

void QuickPickDropdown::setSpec(const QuickPickSpec &spec)
{
    m_spec = spec;
    QList<MenuEntry> items;
    for (const QuickPickOption &o : spec.options)
        items << MenuEntry{o.value, o.label, true, quickPickMenuKey(spec.field, o.value)};
    m_dropdown->setObjectName(QStringLiteral("quick-pick-") + spec.field);
    m_dropdown->setItems(items);
    m_dropdown->setValue(spec.value);
    m_dropdown->setHint(spec.label);
    m_dropdown->setTooltipText(spec.label);
    m_dropdown->setOnChanged(spec.onSelected ? std::function<void(const QVariant &)>(spec.onSelected) : nullptr);
}

bool QuickPickDropdown::isDrawn() const { return !m_hidden; }

QSize QuickPickDropdown::sizeHint() const { return m_hidden ? QSize(0, 0) : QWidget::sizeHint(); }

QSize QuickPickDropdown::minimumSizeHint() const { return m_hidden ? QSize(0, 0) : QWidget::minimumSizeHint(); }

bool QuickPickDropdown::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        updateHidden();
    return QWidget::event(event);
}

void QuickPickDropdown::updateHidden()
{
    const bool hidden = QuickPickHiddenScope::hides(this);
    if (hidden == m_hidden)
        return;
    m_hidden = hidden;
    m_dropdown->setVisible(!hidden);
    if (hidden)
        setFixedSize(0, 0);
    else {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    updateGeometry();
}

} // namespace ui
