/*
 * Finds the coin source and the picker opener provided above a widget, words a quick pick's
 * selection, and keeps a bar's coin field on the linked coin. LinkedCoinScope binds to the nearest
 * source when its host is shown or moved and when it gets a spec. Each of these, and each change
 * of the source, ends in apply, which compares the selection with the linked coin and picks a
 * matching option through the spec's own onSelected.
 */
#include "ui/widgets/coin_link.h"

#include "ui/after_frame.h"
#include "ui/scope.h"
#include "ui/widgets/compact_controls.h"

#include <QEvent>

namespace ui {

namespace {

bool isAllSelection(const QuickPickSpec &spec)
{
    return spec.value.toString().trimmed().compare(QLatin1String("ALL"), Qt::CaseInsensitive) == 0;
}

} // namespace

CoinLinkSource *coinLinkSourceOf(const QWidget *w) { return lookup<CoinLinkSource>(w); }

CoinPickerOpener::CoinPickerOpener(Open open, QObject *parent) : QObject(parent), m_open(std::move(open)) {}

Future<std::optional<QVariant>> CoinPickerOpener::open(QWidget *field, const QuickPickSpec &spec) const
{
    return m_open(field, spec);
}

CoinPickerOpener *coinPickerOpenerOf(const QWidget *w) { return lookup<CoinPickerOpener>(w); }

QString selectedLabel(const QuickPickSpec &spec, const CoinLinkSource *source)
{
    if (spec.value.isValid() && !spec.value.isNull()) {
        for (const QuickPickOption &o : spec.options)
            if (o.value == spec.value)
                return o.label;
    }
    // An invalid or null value becomes an empty string, which skips the pair lookup and ends at
    // the placeholder text.
    const QString value = spec.value.isValid() && !spec.value.isNull() ? spec.value.toString() : QString();
    if (source && !value.isEmpty())
        if (const std::optional<QString> pair = source->quickPickPair(value))
            return *pair;
    if (spec.value.isValid() && !spec.value.isNull())
        return value;
    return QString::fromUtf16(kNoSelectionText);
}

LinkedCoinScope::LinkedCoinScope(QWidget *host) : QObject(host), m_host(host)
{
    host->installEventFilter(this);
}

void LinkedCoinScope::setSpec(const std::optional<QuickPickSpec> &spec)
{
    m_spec = spec;
    bind();
    apply();
}

bool LinkedCoinScope::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_host && (event->type() == QEvent::Show || event->type() == QEvent::ParentChange)) {
        bind();
        apply();
    }
    return QObject::eventFilter(watched, event);
}

void LinkedCoinScope::bind()
{
    CoinLinkSource *source = coinLinkSourceOf(m_host);
    if (source == m_source)
        return;
    // Without this a source left behind by a move to another parent would go on triggering apply.
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (source)
        connect(source, &Notifier::changed, this, [this] {
            // The owner may republish the coin from onSelected: apply outside the notification.
            afterFrame(this, [this] { apply(); });
        });
}

void LinkedCoinScope::apply()
{
    // A hidden host is left alone; its next Show event binds and applies again.
    if (!m_spec || !m_source || !m_host->isVisible())
        return;
    if (!m_source->linkingEnabled() || !m_source->linkedSymbol())
        return;
    const QString linked = *m_source->linkedSymbol();
    const std::optional<QString> selection = m_source->quickPickPair(m_spec->value.toString());
    if (selection == linked) {
        // Shown once: a later "ALL" of the user's is theirs, and the coin is not forced back.
        m_applied = linked;
        return;
    }
    const bool all = isAllSelection(*m_spec);
    if (all && m_source->isLinkedCoinSuspended())
        return;
    // A newly linked coin resets the count, and its first pick raises it to 1. While the selection
    // keeps differing, picks follow at counts 1, 2 and 3, and at 4 this stops: one pick and three
    // repeats. The limit ends a tug-of-war with an owner that keeps setting another coin.
    if (m_applied == linked) {
        if (all || m_applyCount > kMaxReapply)
            return;
    } else {
        m_applied = linked;
        m_applyCount = 0;
    }
    for (const QuickPickOption &o : m_spec->options) {
        if (!o.enabled || m_source->quickPickPair(o.value.toString()) != linked)
            continue;
        // Counted before the call, because onSelected may lead back here through setSpec, and the
        // nested run must see the new count.
        ++m_applyCount;
        // The owner may hand the bar new quick picks from inside the call.
        const std::function<void(const QVariant &)> onSelected = m_spec->onSelected;
        // Copied like the callback: a new spec set during the call would destroy the option that
        // `o` refers to.
        const QVariant value = o.value;
        if (onSelected)
            onSelected(value);
        return;
    }
}

} // namespace ui
