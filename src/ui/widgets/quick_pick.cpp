/*
 * Turns a QuickPickSpec into a CompactDropdown and keeps it current. setSpec() stores the spec,
 * binds the coin link source and then refreshes, in that order, because refresh() reads both; a
 * change of the source refreshes again. An ordinary field reports its choice through the
 * drop-down's menu, a coin field through a picker awaited in a coroutine. Being shown or given a
 * new parent makes the field look again at whether a hidden scope surrounds it and which source
 * applies.
 */
#include "ui/widgets/quick_pick.h"

#include "ui/async.h"
#include "ui/theme.h"
#include "ui/widgets/coin_link.h"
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
    // Deleting a layout item does not delete its widget, so the former child lives on as a child
    // of this scope until its owner moves or deletes it.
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
    // Starts at the parent, so a scope does not count as hidden by itself, only by another scope
    // around it.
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
    m_dropdown->setObjectName(QStringLiteral("quick-pick-") + spec.field);
    m_dropdown->setTooltipText(spec.label);
    m_dropdown->setLabelMaxWidth(spec.isCoinField ? kCoinPickLabelMaxWidth : kQuickPickLabelMaxWidth);
    bindSource();
    refresh();
}

void QuickPickDropdown::bindSource()
{
    // A field that is not a coin field has no source, so switching the spec to one also drops the
    // old connection.
    CoinLinkSource *source = m_spec.isCoinField ? coinLinkSourceOf(this) : nullptr;
    if (source == m_source)
        return;
    // The old connection goes first; otherwise a former source would keep refreshing this field.
    disconnect(m_sourceConnection);
    m_source = source;
    if (source)
        m_sourceConnection = connect(source, &Notifier::changed, this, &QuickPickDropdown::refresh);
}

void QuickPickDropdown::refresh()
{
    QList<MenuEntry> items;
    for (const QuickPickOption &o : m_spec.options)
        items << MenuEntry{o.value, o.label, o.enabled, quickPickMenuKey(m_spec.field, o.value)};
    m_dropdown->setItems(items);
    m_dropdown->setValue(m_spec.value);
    m_dropdown->setHint(selectedLabel(m_spec, m_source));
    // The link icon needs a coin field, a source and linking turned on; an empty name stands for
    // no icon.
    const bool linked = m_spec.isCoinField && m_source && m_source->linkingEnabled();
    m_dropdown->setLeadingIcon(linked ? QStringLiteral("link") : QString(), kCoinLinkIconSize, true);
    if (m_spec.isCoinField) {
        // The coin picker instead of the menu; no options, no press.
        m_dropdown->setOnChanged(nullptr);
        if (!m_spec.options.isEmpty())
            m_dropdown->setOnTap([this] { openCoinPicker(); });
    } else {
        m_dropdown->setOnChanged(m_spec.onSelected ? std::function<void(const QVariant &)>(m_spec.onSelected) : nullptr);
    }
}

namespace {

// Waits for the picker and hands its value to the spec's handler. The arguments are taken by value
// so that they live in the coroutine while it is suspended.
QCoro::Task<void> runQuickPickCoinPicker(QPointer<QuickPickDropdown> field, Future<std::optional<QVariant>> picked)
{
    const std::optional<QVariant> value = co_await picked;
    // The field may have been deleted while the picker was open, which the QPointer shows as null,
    // and an empty result means nothing was picked. The handler is read only now, so a spec set in
    // the meantime is the one that counts.
    if (!field || !value || !field->spec().onSelected)
        co_return;
    // The owner may hand this field a new spec from inside the call.
    const std::function<void(const QVariant &)> onSelected = field->spec().onSelected;
    onSelected(*value);
}

} // namespace

void QuickPickDropdown::openCoinPicker()
{
    const CoinPickerOpener *opener = coinPickerOpenerOf(this);
    if (!opener)
        return;
    // The picker gets the drop-down and the current spec; without an opener for this field a tap
    // does nothing.
    startDetached(this, runQuickPickCoinPicker(this, opener->open(m_dropdown, m_spec)), "Coin picker failed: ");
}

bool QuickPickDropdown::isDrawn() const { return !m_hidden; }

QSize QuickPickDropdown::sizeHint() const { return m_hidden ? QSize(0, 0) : QWidget::sizeHint(); }

QSize QuickPickDropdown::minimumSizeHint() const { return m_hidden ? QSize(0, 0) : QWidget::minimumSizeHint(); }

bool QuickPickDropdown::event(QEvent *event)
{
    // ParentChange reaches only the widget that is moved, so Show covers the case where an
    // ancestor was put into or taken out of a hidden scope.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) {
        updateHidden();
        if (m_spec.isCoinField) {
            CoinLinkSource *before = m_source;
            bindSource();
            // Only a changed source needs a refresh here; setSpec() has already filled in the
            // rest.
            if (before != m_source)
                refresh();
        }
    }
    return QWidget::event(event);
}

// Folds the field to nothing inside a hidden scope and unfolds it outside. It returns early when
// the state is unchanged, so repeated show events cause no new layout pass.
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
        // setFixedSize() set both the minimum and the maximum to zero, so both have to be released
        // before the size hints count again.
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    updateGeometry();
}

} // namespace ui
