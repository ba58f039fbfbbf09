/*
 * Draws one account's device risk report on a page that switches between a loading view and the
 * content. The state object loads the report and signals each change; follow() then calls
 * rebuild(), which makes the heading, summary and messages anew and gives the device list its row
 * count. The list calls deviceCard() for the cards it needs, and each card reads the state's
 * current report. Which cards are open is kept apart from the widgets, in a set of card keys, so
 * it survives every rebuild. Language and style changes go through rebuild() too.
 */
#include "company/users/device_risk_screen.h"

#include "auth/session_state.h"
#include "company/common/company_admin_helpers.h"
#include "company/common/page_parts.h"
#include "company/users/device_risk_state.h"
#include "company/users/device_risk_types.h"
#include "l10n/catalogue.h"
#include "ui/async.h"
#include "ui/keys.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_state.h"
#include "ui/widgets/page_reload.h"
#include "ui/widgets/page_scaffold.h"
#include "ui/widgets/section_error_card.h"
#include "ui/widgets/tappable_row.h"
#include "ui/widgets/virtual_list.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace company {

namespace {

// The colour is painted into the pixmap, so a label made here can't follow a theme change; it has
// to be made again. It has no parent until a layout takes it in.
QLabel *deviceIconLabel(const QString &name, const QColor &color, int px = ui::kIconSize)
{
    auto *icon = new QLabel;
    icon->setPixmap(ui::materialIcon(name, color, px).pixmap(px, px));
    icon->setFixedSize(px, px);
    return icon;
}

// Wraps, so a long e-mail or device text grows downwards and doesn't force the page wider.
QLabel *deviceText(ui::TextRole role, const QString &text, ui::Tone tone = ui::Tone::Normal)
{
    QLabel *label = ui::label(role, text, tone);
    label->setWordWrap(true);
    return label;
}

} // namespace

DeviceRiskScreen::DeviceRiskScreen(CompanyUsersServices services, qint64 userId, QString email, QWidget *parent)
    : ui::Screen(parent), m_email(std::move(email)), m_session(services.session)
{
    setObjectName(QString::fromLatin1(kScreen));
    // The failure callback is held by the state and may run late, so it goes through a guarded
    // pointer that turns null once the screen is gone.
    QPointer<DeviceRiskScreen> self(this);
    m_state = new DeviceRiskState(DeviceRiskState::Setup{services, userId,
                                                         [self](const QString &text) {
                                                             if (!self)
                                                                 return;
                                                             // With no report to show, the error is also kept for
                                                             // the card under the summary. Once a report stands,
                                                             // a failed refresh leaves it on screen and only the
                                                             // snack bar tells of it.
                                                             if (!self->m_state->report()) {
                                                                 self->m_firstFailure = text;
                                                                 self->rebuild();
                                                             }
                                                             showSnackBarKeepingCurrent(self, text);
                                                         },
                                                         {}},
                                  this);
    ui::PageScaffold scaffold(this, kTitle);
    m_title = scaffold.bar()->titleLabel();
    m_reload = new ui::PageReload(this, [this] { ui::startDetached(this, m_state->loadDeviceRisk(), "Loading the device risk failed: "); });
    m_reload->addRefreshButton(scaffold.bar(), kRefresh);

    // The loading view is page 0 of this stack and the content, added below, is page 1; rebuild()
    // switches by these numbers.
    m_body = loadingStack(kLoading, m_ring);
    QVBoxLayout *contentColumn = nullptr;
    m_content = plainPageContent(contentColumn);
    // What stands above the devices, made again each time; the devices' cards below it.
    m_top = new QWidget;
    // rebuild() deletes everything in this column. The device list therefore stands beside m_top
    // in the content column, not inside it, and is kept from one rebuild to the next.
    m_column = new QVBoxLayout(m_top);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(ui::kSpacingM);
    contentColumn->addWidget(m_top);
    m_devices = ui::keyed(new ui::VirtualList, QString::fromLatin1(kDeviceList));
    m_devices->setSpacing(ui::kSpacingM);
    contentColumn->addWidget(m_devices);
    contentColumn->addStretch();
    m_body->addWidget(ui::plainScrollArea(m_content));
    scaffold.addBody(m_body);

    // From here on a change leads to rebuild(), which uses the reload button, the stack, the
    // column and the list without null checks, so all of them have to exist by now.
    connect(m_state, &ui::Notifier::changed, this, &DeviceRiskScreen::follow);
    applyTextsAndStyle();
}

// The state is a child object and would be deleted only in the base destructor, after this class's
// members are gone. Disposing of it here ends its work while they still exist.
DeviceRiskScreen::~DeviceRiskScreen() { m_state->dispose(); }

// Only the title outlives a rebuild and needs its text set; the other texts are read from the
// catalogue as their widgets are made.
void DeviceRiskScreen::retranslate()
{
    m_title->setText(l10n::catalogueOf(this).deviceRiskTitle());
    rebuild();
}

// The icons carry their colours in their pixmaps, so new colours need new widgets.
void DeviceRiskScreen::restyle() { rebuild(); }

// Runs on every change of the state. A report that has arrived makes the kept error of the first
// load obsolete.
void DeviceRiskScreen::follow()
{
    if (m_state->report())
        m_firstFailure.clear();
    rebuild();
}

void DeviceRiskScreen::rebuild()
{
    const bool loading = m_state->loading();
    // Disabled during a load, so the button can't start a second one on top of it.
    m_reload->button()->setEnabled(!loading);
    m_body->setCurrentIndex(loading ? 0 : 1);
    // The focus goes back to the control of the same key after the rebuild (the device cards'
    // headers: the list).
    QString focusKey;
    // The name has to be read before the widgets are deleted. A focused widget without a name
    // leaves the key empty, and nothing is focused afterwards.
    if (QWidget *focused = focusWidget(); focused && m_top->isAncestorOf(focused))
        focusKey = focused->objectName();
    // takeAt() hands over the layout item, and deleting the item doesn't delete its widget, so
    // both go. The deletion is immediate: rebuild() must not be called from a signal of a widget
    // inside m_top.
    while (QLayoutItem *item = m_column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const ui::ColorScheme &c = ui::theme().colors();
    // Stands in until there is a report, so the code below needs no null checks; its device list
    // is empty. It has to live as long as the reference that may point to it.
    const DeviceRiskReport none;
    const DeviceRiskReport &report = m_state->report() ? *m_state->report() : none;

    m_column->addWidget(ui::keyed(deviceText(ui::TextRole::SectionTitle, m_email), QString::fromLatin1(kHeading)));

    auto *summary = ui::keyed(new ui::Card, QString::fromLatin1(kSummary));
    auto *summaryRow = new QHBoxLayout;
    summaryRow->setSpacing(ui::kSpacingL);
    const QString &level = report.level;
    summaryRow->addWidget(deviceIconLabel(QStringLiteral("shield"), deviceRiskColor(level, c.error, c.outline)), 0, Qt::AlignTop);
    auto *summaryTexts = new QVBoxLayout;
    summaryTexts->addWidget(deviceText(ui::TextRole::BodyStrong, l.deviceRiskHeading(deviceRiskLabel(l, level))));
    summaryTexts->addWidget(deviceText(ui::TextRole::BodySmall,
                                       l.deviceRiskScore(report.score) + QLatin1Char('\n') + l.deviceRiskAdvisory(),
                                       ui::Tone::Muted));
    summaryRow->addLayout(summaryTexts, 1);
    summary->body()->addLayout(summaryRow);
    m_column->addWidget(summary);

    if (!m_firstFailure.isEmpty() && !m_state->report())
        m_column->addWidget(ui::keyed(new ui::SectionErrorCard(m_firstFailure), QString::fromLatin1(kFailure)));

    if (report.devices.isEmpty()) {
        QLabel *none = ui::keyed(deviceText(ui::TextRole::Body, l.deviceRiskNoActivity(), ui::Tone::Muted), QString::fromLatin1(kNoActivity));
        none->setAlignment(Qt::AlignCenter);
        none->setContentsMargins(ui::kSpacingXxl, ui::kSpacingXxl, ui::kSpacingXxl, ui::kSpacingXxl);
        m_column->addWidget(none);
    }
    // Shown at once, with the device cards the list builds now (a layout would show them a turn later).
    for (int i = 0; i < m_column->count(); ++i)
        if (QWidget *w = m_column->itemAt(i)->widget())
            w->show();
    m_devices->setVisible(!report.devices.isEmpty());
    // The callback gets only a row number and looks the device up when called. Setting the rows on
    // every rebuild is what brings a new report or a toggled card into view.
    m_devices->setRows(int(report.devices.size()), [this](int row, QWidget *parent) { return deviceCard(row, parent); });
    if (!focusKey.isEmpty()) {
        if (QWidget *again = m_top->findChild<QWidget *>(focusKey))
            again->setFocus(Qt::OtherFocusReason);
    }
}

// Builds the card of one row for the list. A row that the current report doesn't have, or no
// report at all, gives null.
QWidget *DeviceRiskScreen::deviceCard(int row, QWidget *parent)
{
    if (!m_state->report() || row < 0 || row >= m_state->report()->devices.size())
        return nullptr;
    const DeviceRiskDevice &device = m_state->report()->devices[row];
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const ui::ColorScheme &c = ui::theme().colors();
    const QString &reference = device.reference;
    // A reference "A1" gives the card key "device-risk:A1" and the header name
    // "device-risk:A1:header". The key depends on the reference and not on the row, so an open
    // card stays open when a refresh reorders the devices. Two devices with the same reference
    // would open and close together.
    const QString key = QString::fromLatin1(kCardPrefix) + reference;
    const bool open = m_open.contains(key);
    auto *card = ui::keyed(new ui::Card(parent), key);
    auto *header = ui::keyed(new ui::TappableRow, key + QString::fromLatin1(kCardHeaderSuffix));
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(ui::kSpacingXs, ui::kSpacingXs, ui::kSpacingXs, ui::kSpacingXs);
    headerRow->setSpacing(ui::kSpacingL);
    headerRow->addWidget(deviceIconLabel(QStringLiteral("devices"), c.onSurfaceVariant));
    auto *headerTexts = new QVBoxLayout;
    headerTexts->addWidget(deviceText(ui::TextRole::BodyStrong, l.deviceInstallationReference(reference)));
    headerTexts->addWidget(deviceText(ui::TextRole::BodySmall, l.deviceLinkedAccounts(device.linkedAccounts), ui::Tone::Muted));
    headerRow->addLayout(headerTexts, 1);
    headerRow->addWidget(deviceIconLabel(open ? QStringLiteral("expand_less") : QStringLiteral("expand_more"), c.onSurfaceVariant));
    header->setAccessibleName(l.deviceInstallationReference(reference));
    card->body()->addWidget(header);
    // remove() is true when the card was open, which closes it; otherwise the key is inserted and
    // the card opens. The key is captured by value, because the device it came from belongs to a
    // report that a refresh may replace.
    connect(header, &ui::TappableRow::clicked, this, [this, key] {
        if (!m_open.remove(key))
            m_open.insert(key);
        rebuild();
    });
    // A closed card gets only its header; the rows and events are made once it is open.
    if (open) {
        auto *details = new QVBoxLayout;
        details->setSpacing(ui::kSpacingXs);
        for (const auto &[label, value] : deviceInfoRows(l, device, m_session.timezone())) {
            auto *line = new QHBoxLayout;
            QLabel *name = deviceText(ui::TextRole::BodySmall, label, ui::Tone::Muted);
            // Each line is a layout of its own, so a fixed label width is what lines the values up
            // in one column.
            name->setFixedWidth(kDeviceInfoLabelWidth);
            line->addWidget(name, 0, Qt::AlignTop);
            QLabel *shown = ui::keyed(deviceText(ui::TextRole::BodySmall, value), QString::fromLatin1(kInfoValuePrefix) + label);
            // Lets the value be copied. These flags replace the label's default ones, which leaves
            // out following links.
            shown->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
            line->addWidget(shown, 1);
            details->addLayout(line);
        }
        auto *divider = new QFrame;
        ui::setStyleProperty(divider, "role", QStringLiteral("divider"));
        divider->setFixedHeight(ui::kBorderWidth);
        details->addWidget(divider);
        details->addWidget(deviceText(ui::TextRole::BodyStrong, l.deviceSecurityEvents()));
        details->addSpacing(kDeviceEventsGap);
        const QList<DeviceRiskEvent> &events = device.events;
        for (int i = 0; i < events.size(); ++i) {
            // Numbered from 0 within the device, so the same name occurs again in other open
            // cards.
            auto *event = ui::keyed(new QWidget, QString::fromLatin1(kEventPrefix) + QString::number(i));
            auto *eventRow = new QHBoxLayout(event);
            eventRow->setContentsMargins(0, 0, 0, 0);
            eventRow->setSpacing(ui::kSpacingM);
            eventRow->addWidget(deviceIconLabel(QStringLiteral("shield"), deviceRiskColor(events[i].level, c.error, c.outline)),
                                0, Qt::AlignTop);
            auto *eventTexts = new QVBoxLayout;
            eventTexts->setSpacing(ui::kSpacingXxs);
            eventTexts->addWidget(deviceText(ui::TextRole::Body, deviceEventTitle(l, events[i])));
            // All lines of the event go into one label, with times in the session's time zone.
            eventTexts->addWidget(deviceText(ui::TextRole::BodySmall, deviceEventLines(l, events[i], m_session.timezone()).join(QLatin1Char('\n')),
                                             ui::Tone::Muted));
            eventRow->addLayout(eventTexts, 1);
            details->addWidget(event);
        }
        card->body()->addLayout(details);
    }
    return card;
}

} // namespace company
