/*
 * Shows the report and keeps the list, its filters and the paging in step. A filter click stores
 * the choice, redraws the summary and starts a load of page 1; the search field waits for a pause
 * first, and the paging buttons ask for a neighbouring page. loadDeviceInstallations() gathers the
 * filters, awaits the reply, stores it and lets rebuildAll() redraw everything. Summary buttons
 * are thrown away and made anew each time, so the filter members, not the buttons, hold the
 * selection.
 */
#include "platform_admin/device_installations_page.h"

#include "api/api_client.h"
#include "api/error_texts.h"
#include "auth/session_state.h"
#include "core/json_coercion.h"
#include "l10n/catalogue.h"
#include "platform_admin/admin_records.h"
#include "ui/async.h"
#include "ui/keys.h"
#include "ui/messenger.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/form_field.h"
#include "ui/widgets/label.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace platform_admin {
namespace {

constexpr int kDevicesNoticeMs = 4000;

// The role gives the selected look and the checked state goes with it. As the button is checkable,
// clicked(bool) carries the state after the click, which the chips pass on as choose or clear.
QPushButton *devicesChoice(const QString &text, const char *key, bool selected)
{
    QPushButton *b = ui::keyed(ui::button(selected ? ui::ButtonRole::Tonal : ui::ButtonRole::Outlined, text),
                               QString::fromLatin1(key));
    b->setCheckable(true);
    b->setChecked(selected);
    b->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return b;
}

} // namespace

DeviceInstallationsPage::DeviceInstallationsPage(DeviceInstallationsServices services, QWidget *parent)
    : AdminListPage(services.session, {kScreen, kTitle, kRefresh, nullptr, kNoAccess, kEmpty, kLoading},
                    "Error loading device installations: ", parent),
      m_services(std::move(services))
{
    // Without a timer factory a Qt timer measures the search pause.
    m_debounce = m_services.timers ? m_services.timers() : timing::makeQtOneShotTimer();
    m_summaryBox = new QWidget;
    new QVBoxLayout(m_summaryBox);
    m_summaryBox->layout()->setContentsMargins(0, ui::kSpacingS, 0, 0);
    headerColumn()->addWidget(m_summaryBox);
    m_search = ui::keyed(new QLineEdit, QString::fromLatin1(kSearch));
    ui::setLeadingIcon(m_search, QStringLiteral("search"));
    m_clearSearch = m_search->addAction(QIcon(), QLineEdit::TrailingPosition);
    m_clearSearch->setVisible(false);
    headerColumn()->addWidget(m_search);

    m_paging = ui::keyed(new QWidget, QString::fromLatin1(kPaging));
    auto *pagingRow = new QHBoxLayout(m_paging);
    pagingRow->addStretch();
    m_previous = adminRowButton(kPrevious, QStringLiteral("chevron_left"), QString());
    m_pageText = ui::keyed(ui::label(ui::TextRole::Body), QString::fromLatin1(kPageText));
    m_next = adminRowButton(kNext, QStringLiteral("chevron_right"), QString());
    pagingRow->addWidget(m_previous);
    pagingRow->addWidget(m_pageText);
    pagingRow->addWidget(m_next);
    pagingRow->addStretch();
    footerColumn()->addWidget(m_paging);

    connect(m_search, &QLineEdit::textChanged, this, &DeviceInstallationsPage::onDeviceSearchChanged);
    // Clearing goes through textChanged, so the list reloads after the usual pause and the other
    // filters stay as they are.
    connect(m_clearSearch, &QAction::triggered, m_search, &QLineEdit::clear);
    // m_page is read at the moment of the click, so the step starts from the page of the last good
    // reply.
    connect(m_previous, &QToolButton::clicked, this, [this] {
        ui::startDetached(this, loadDeviceInstallations(m_page - 1), "Error loading device installations: ");
    });
    connect(m_next, &QToolButton::clicked, this, [this] {
        ui::startDetached(this, loadDeviceInstallations(m_page + 1), "Error loading device installations: ");
    });
    // Stays last: retranslate() dereferences the search field, its clear action and the paging
    // buttons, so they have to exist first.
    applyTextsAndStyle();
}

// Without a token nothing happens, not even a redraw. Otherwise the filters are read once at the
// start, including search text whose pause has not run out yet; changes made during the wait
// belong to the next load.
QCoro::Task<void> DeviceInstallationsPage::loadDeviceInstallations(std::optional<qint64> page)
{
    if (!m_services.session.hasToken())
        co_return;
    // The page may be destroyed during the wait. self is null then, and no member may be touched
    // after the co_await until it has been tested.
    QPointer<DeviceInstallationsPage> self(this);
    DeviceInstallationsQuery query;
    query.page = page.value_or(m_page);
    query.search = m_search->text();
    query.platform = m_platformFilter.value_or(QString());
    query.appVersion = m_appVersionFilter.value_or(QString());
    query.newWithin = m_newWithinFilter.value_or(QString());
    query.timezone = m_services.session.timezone();
    setLoading(true);
    rebuildAll();
    try {
        DeviceInstallationsReply reply = co_await fetchDeviceInstallations(m_services.client, query);
        if (!self)
            co_return;
        // Stored only on success: after a failure the old rows, total and page number stay, and
        // paging goes on from them. The page number is the one the reply names, which may differ
        // from the one asked for.
        m_summary = std::move(reply.summary);
        m_rows = std::move(reply.rows);
        m_total = reply.total;
        m_page = reply.page;
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        const l10n::AppLocalizations &l = l10n::catalogueOf(this);
        if (ui::Messenger *messenger = ui::messengerOf(this))
            messenger->showText(l.devicesFetchError(api::localizedErrorMessage(l, e)), kDevicesNoticeMs);
    }
    // Reached after success and failure alike. The flag drops first because rebuildAll() enables
    // the refresh button from it.
    setLoading(false);
    rebuildAll();
}

// A changed filter gives a different list, in which the old page number may not exist, so filters
// and search start again at page 1.
void DeviceInstallationsPage::reloadFirstPage()
{
    ui::startDetached(this, loadDeviceInstallations(1), "Error loading device installations: ");
}

void DeviceInstallationsPage::onDeviceSearchChanged()
{
    // Comes before the early return, so the clear icon also vanishes when clearDeviceFilters()
    // empties the field.
    m_clearSearch->setVisible(!m_search->text().isEmpty());
    if (m_suppressSearchReload)
        return;
    // Each change restarts the pause: changes at 0, 100 and 250 ms lead to one load, at 550 ms.
    m_debounce->cancel();
    m_debounce->start(std::chrono::milliseconds(kSearchPauseMs), [this] { reloadFirstPage(); });
}

// Choosing the active value again clears it: with "24h" set, "24h" leaves no filter and "7d"
// replaces it. An unset filter equals no value, so a first click sets it.
void DeviceInstallationsPage::toggleNewWithinFilter(const QString &value)
{
    m_newWithinFilter = m_newWithinFilter == value ? std::nullopt : std::optional<QString>(value);
    // Without a token the load returns before it redraws, so the cards are brought up to date
    // here.
    rebuildSummary();
    reloadFirstPage();
}

// selected is the chip's state after the click: clicking the active chip arrives as false and
// drops the filter, while another name replaces the old one.
void DeviceInstallationsPage::choosePlatform(const QString &name, bool selected)
{
    m_platformFilter = selected ? std::optional<QString>(name) : std::nullopt;
    rebuildSummary();
    reloadFirstPage();
}

void DeviceInstallationsPage::chooseAppVersion(const QString &name, bool selected)
{
    m_appVersionFilter = selected ? std::optional<QString>(name) : std::nullopt;
    rebuildSummary();
    reloadFirstPage();
}

// Leads to one load, not two: a pending search pause is cancelled, and the flag keeps clear(),
// whose textChanged arrives before it returns, from starting a new one.
void DeviceInstallationsPage::clearDeviceFilters()
{
    m_debounce->cancel();
    m_suppressSearchReload = true;
    m_search->clear();
    m_suppressSearchReload = false;
    m_newWithinFilter.reset();
    m_platformFilter.reset();
    m_appVersionFilter.reset();
    rebuildSummary();
    reloadFirstPage();
}

void DeviceInstallationsPage::rebuildAll()
{
    rebuild();
    rebuildSummary();
    syncPaging();
    refreshButton()->setEnabled(!loading());
}

void DeviceInstallationsPage::rebuildSummary()
{
    QLayout *column = m_summaryBox->layout();
    while (QLayoutItem *item = column->takeAt(0)) {
        // Deletion has to wait for the event loop: this often runs inside the clicked handler of
        // one of these buttons, and deleting it at once would destroy the sender and the name its
        // handler still uses.
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    m_summaryBox->setVisible(m_summary.has_value());
    if (!m_summary)
        return;
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const DeviceInstallationsSummary &summary = *m_summary;
    auto *cards = new QWidget;
    auto *cardsFlow = new ui::FlowLayout(cards, ui::kSpacingS, ui::kSpacingS);
    // Trimmed as in the query: a search of spaces only filters nothing, so the total card still
    // counts as selected.
    const bool noFilter = !m_platformFilter && !m_appVersionFilter && !m_newWithinFilter && m_search->text().trimmed().isEmpty();
    const auto card = [&](const char *key, const QString &number, const QString &label, bool selected, auto onTap) {
        QPushButton *b = devicesChoice(number + QLatin1Char('\n') + label, key, selected);
        // The visible text puts the number on a line above its label; the accessible name joins
        // them as "label: number".
        b->setAccessibleName(label + QStringLiteral(": ") + number);
        connect(b, &QPushButton::clicked, this, onTap);
        cardsFlow->addWidget(b);
    };
    card(kTotalCard, summary.total, l.devicesTotal(), noFilter, [this] { clearDeviceFilters(); });
    card(kNew24hCard, summary.new24h, l.devicesNew24h(), m_newWithinFilter == QLatin1String("24h"),
         [this] { toggleNewWithinFilter(QStringLiteral("24h")); });
    card(kNew7dCard, summary.new7d, l.devicesNew7d(), m_newWithinFilter == QLatin1String("7d"),
         [this] { toggleNewWithinFilter(QStringLiteral("7d")); });
    column->addWidget(cards);
    const auto chips = [&](const QList<QPair<QString, qint64>> &entries, const QString &heading, const char *chipKey,
                           const std::optional<QString> &filter, void (DeviceInstallationsPage::*choose)(const QString &, bool)) {
        if (entries.isEmpty())
            return;
        column->addWidget(ui::label(ui::TextRole::BodyStrong, heading));
        auto *row = new QWidget;
        auto *flow = new ui::FlowLayout(row, ui::kSpacingS, ui::kSpacingS);
        for (const auto &[name, n] : entries) {
            QPushButton *b = devicesChoice(name + QStringLiteral(": ") + QString::number(n), chipKey, filter == name);
            // The name is copied into the handler because the entries belong to m_summary, which
            // the next reply replaces.
            connect(b, &QPushButton::clicked, this, [this, choose, name = name](bool checked) { (this->*choose)(name, checked); });
            flow->addWidget(b);
        }
        column->addWidget(row);
    };
    chips(summary.byPlatform, l.devicesByPlatform(), kPlatformChip, m_platformFilter, &DeviceInstallationsPage::choosePlatform);
    chips(summary.byAppVersion, l.devicesByAppVersion(), kVersionChip, m_appVersionFilter, &DeviceInstallationsPage::chooseAppVersion);
    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    column->addWidget(divider);
}

void DeviceInstallationsPage::syncPaging()
{
    // With 50 to a page, a total of 50 hides the paging. For 120, next is enabled on page 1 (50 <
    // 120) and page 2 (100 < 120) but not on page 3 (150).
    m_paging->setVisible(m_total > kDeviceInstallationsPageSize);
    m_previous->setEnabled(m_page >= 2);
    m_next->setEnabled(m_page * kDeviceInstallationsPageSize < m_total);
    m_pageText->setText(l10n::catalogueOf(this).devicesPage(m_page));
}

QWidget *DeviceInstallationsPage::buildRow(int index, QWidget *parent)
{
    // An entry that is not an object takes no place.
    const std::optional<DeviceInstallation> item = m_rows.at(index);
    if (!item)
        return nullptr;
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const QIcon icon = ui::materialIcon(QStringLiteral("smartphone"), ui::theme().colors().primary, ui::kIconSize);
    const DeviceRowLabels labels{l.devicesNotSet(),  l.devicesAppVersion(),     l.devicesFirstSeen(),
                                 l.devicesLastSeen(), l.devicesLinkedAccounts(), l.devicesLinkedUsers()};
    const DeviceInstallation &row = *item;
    QLabel *reference = ui::label(ui::TextRole::Caption, row.reference, ui::Tone::Muted);
    return adminRowCard(icon, deviceInstallationTitle(row, l.devicesNotSet()), kRowTitle,
                        deviceInstallationSubtitle(row, labels, m_services.session.timezone()), kRowSubtitle, reference, parent);
}

QString DeviceInstallationsPage::titleText(const l10n::AppLocalizations &l) const { return l.userDevices(); }
QString DeviceInstallationsPage::emptyText(const l10n::AppLocalizations &l) const { return l.devicesNone(); }

// The clear icon is made again here because its colour comes from the theme. The closing
// rebuildAll() is needed since rows, cards, chips and the page number take their texts from the
// catalogue only when built.
void DeviceInstallationsPage::retranslate()
{
    AdminListPage::retranslate();
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_search->setPlaceholderText(l.devicesSearchHint());
    m_search->setAccessibleName(l.devicesSearchHint());
    m_clearSearch->setToolTip(l.devicesClearFilters());
    m_clearSearch->setIcon(ui::materialIcon(QStringLiteral("clear"), ui::theme().colors().onSurfaceVariant));
    m_previous->setToolTip(l.devicesPrevious());
    m_previous->setAccessibleName(l.devicesPrevious());
    m_next->setToolTip(l.devicesNext());
    m_next->setAccessibleName(l.devicesNext());
    rebuildAll();
}

} // namespace platform_admin
