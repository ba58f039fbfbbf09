/*
 * Lets an administrator set one number, the summary's top limit, with a slider and save it to the
 * display settings. `m_topLimit` holds the value: `load` fills it, the slider changes it and
 * `save` sends it. State changes end in `sync`, which brings the visible page, the slider, the
 * text and the button in line with the members. An outer stack chooses between the notice and the
 * controls' page, an inner one between the busy ring and the controls.
 */
#include "platform_admin/summary_rankings_page.h"

#include "api/announcement_calls.h"
#include "api/api_client.h"
#include "api/error_texts.h"
#include "auth/session_state.h"
#include "l10n/catalogue.h"
#include "ui/async.h"
#include "ui/first_show.h"
#include "ui/keys.h"
#include "ui/messenger.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_state.h"
#include "ui/widgets/page_scaffold.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace platform_admin {
namespace {

constexpr int kSummaryRankingsNoticeMs = 4000;

void showSummaryRankingsError(QWidget *screen, const std::exception &error)
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(screen);
    // Without a messenger for this screen the error is not shown.
    if (ui::Messenger *messenger = ui::messengerOf(screen))
        messenger->showText(l.summaryRankingsError(api::localizedErrorMessage(l, error)), kSummaryRankingsNoticeMs);
}

} // namespace

SummaryRankingsPage::SummaryRankingsPage(SummaryRankingsServices services, QWidget *parent)
    : ui::Screen(parent), m_services(services)
{
    setObjectName(QString::fromLatin1(kScreen));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget;
    outer->addWidget(m_stack);
    m_noAccess = ui::keyed(ui::label(ui::TextRole::Body, QString()), QString::fromLatin1(kNoAccess));
    m_noAccess->setAlignment(Qt::AlignCenter);
    m_stack->addWidget(m_noAccess);
    m_adminBody = new QWidget;
    ui::PageScaffold scaffold(m_adminBody, kTitle);
    m_title = scaffold.bar()->titleLabel();
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(ui::kSpacingL, ui::kSpacingL, ui::kSpacingL, ui::kSpacingL);
    column->setSpacing(ui::kSpacingS);
    m_heading = ui::label(ui::TextRole::SectionTitle, QString());
    m_explain = ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Muted);
    m_explain->setWordWrap(true);
    column->addWidget(m_heading);
    column->addWidget(m_explain);
    m_body = new QStackedWidget;
    auto *loadingHolder = new QWidget;
    auto *loadingColumn = new QVBoxLayout(loadingHolder);
    loadingColumn->setContentsMargins(0, ui::kSpacingL, 0, ui::kSpacingL);
    loadingColumn->addWidget(new ui::BusyRing, 0, Qt::AlignCenter);
    // Must be added before the controls: `sync` picks the pages by number, 0 for loading and 1 for
    // the controls.
    m_body->addWidget(loadingHolder);
    auto *controls = new QWidget;
    auto *controlsColumn = new QVBoxLayout(controls);
    controlsColumn->setContentsMargins(0, 0, 0, 0);
    m_slider = ui::keyed(new QSlider(Qt::Horizontal), QString::fromLatin1(kSlider));
    m_slider->setRange(kSummaryTopLimitMin, kSummaryTopLimitMax);
    m_slider->setSingleStep(1);
    m_slider->setPageStep(1);
    // Tab and a click give the slider the focus; turning the wheel over it does not.
    m_slider->setFocusPolicy(Qt::StrongFocus);
    controlsColumn->addWidget(m_slider);
    auto *row = new QHBoxLayout;
    m_value = ui::keyed(ui::label(ui::TextRole::Body, QString()), QString::fromLatin1(kValue));
    row->addWidget(m_value, 1);
    m_save = ui::keyed(ui::filledButton(QString()), QString::fromLatin1(kSave));
    row->addWidget(m_save);
    controlsColumn->addLayout(row);
    m_body->addWidget(controls);
    column->addWidget(m_body);
    column->addStretch();
    scaffold.addScrollBody(content);
    m_stack->addWidget(m_adminBody);

    // `sync` then finds the slider already at the new value and does not set it again, so the
    // signal does not go round in a circle.
    connect(m_slider, &QSlider::valueChanged, this, [this](int value) {
        m_topLimit = value;
        sync();
    });
    connect(m_save, &QPushButton::clicked, this,
            [this] { ui::startDetached(this, save(), "Error saving the summary rankings: "); });
    // A change of the session can grant or take away the administrator role, and `sync` then
    // switches the outer page.
    connect(&m_services.session, &auth::SessionState::changed, this, &SummaryRankingsPage::sync);
    // Needs the finished widgets, since `retranslate` ends in `sync`, which uses the slider, the
    // value text and the button.
    applyTextsAndStyle();
    // The request waits until the page is first shown, so building the page alone sends nothing.
    ui::onFirstShow(this, [this] { ui::startDetached(this, load(), "Error loading the summary rankings: "); });
}

QCoro::Task<void> SummaryRankingsPage::load()
{
    QPointer<SummaryRankingsPage> self(this);
    try {
        const json::Object settings = co_await api::fetchAnnouncementDisplaySettings(m_services.client, false);
        // The page may have been destroyed during the wait; from here on its members are touched
        // only if it still exists.
        if (!self)
            co_return;
        m_topLimit = readSummaryTopLimit(settings);
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        showSummaryRankingsError(this, e);
    }
    // Also reached after an error: the ring gives way to the controls, with `m_topLimit` as it was
    // before the request.
    m_loading = false;
    sync();
}

QCoro::Task<void> SummaryRankingsPage::save()
{
    // `m_saving` keeps a second save from starting while one is under way.
    if (!m_services.session.hasToken() || m_saving)
        co_return;
    QPointer<SummaryRankingsPage> self(this);
    // Taken before the request, because the slider stays usable during a save: a later move
    // changes the page but not the number being sent. A fraction is rounded, so 7.5 is sent as 8.
    const qint64 value = std::llround(m_topLimit);
    m_saving = true;
    sync();
    try {
        co_await api::saveDisplaySettings(m_services.client, api::DisplaySettingsScope::Admin,
                                          QStringLiteral("summary_top_limit"), value);
        if (self)
            if (ui::Messenger *messenger = ui::messengerOf(this))
                messenger->showText(l10n::catalogueOf(this).summaryRankingsSaved(), kSummaryRankingsNoticeMs);
    } catch (const std::exception &e) {
        if (self)
            showSummaryRankingsError(this, e);
    }
    // Success and failure meet here, and in both cases the button has to be enabled again,
    // provided the page still exists.
    if (!self)
        co_return;
    m_saving = false;
    sync();
}

// Works from the members alone, so it can be called at any time after construction and repeated
// without harm.
void SummaryRankingsPage::sync()
{
    m_stack->setCurrentWidget(m_services.session.isAdmin() ? m_adminBody : static_cast<QWidget *>(m_noAccess));
    m_body->setCurrentIndex(m_loading ? 0 : 1);
    const int whole = int(std::lround(m_topLimit));
    if (m_slider->value() != whole) {
        // Without the blocker, `setValue` would call the handler above, which would enter `sync`
        // again and overwrite `m_topLimit`: a loaded 7.5 would become 8 without the user having
        // moved anything.
        const QSignalBlocker block(m_slider);
        m_slider->setValue(whole);
    }
    const QString perSide = l10n::catalogueOf(this).summaryRankingsPerSide(QString::number(whole));
    m_slider->setToolTip(perSide);
    m_value->setText(perSide);
    m_save->setEnabled(!m_saving);
}

void SummaryRankingsPage::retranslate()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_noAccess->setText(l.administratorAccessRequired());
    m_title->setText(l.dashboardDisplay());
    m_heading->setText(l.summaryRankings());
    m_explain->setText(l.summaryRankingsExplain());
    m_save->setText(l.save());
    // The text per side contains the number as well as translated words, so it is put together in
    // `sync` and has to be renewed after a change of language.
    sync();
}

void SummaryRankingsPage::restyle()
{
    // The icon is made in a colour of the theme, so it has to be made anew when the theme changes.
    m_save->setIcon(ui::materialIcon(QStringLiteral("save"), ui::theme().colors().onPrimary));
}

} // namespace platform_admin
