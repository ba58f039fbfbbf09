/*
 * Builds the screen for the announcement bar: a scroll-speed slider, a box for writing a message
 * and the list of published messages with a switch each. The state lives in members; coroutines
 * change it and then call syncSpeed, syncShare or rebuildList, which write it to the widgets. The
 * list and the speed load separately when the screen is first shown. The screen can be destroyed
 * during a request, so each coroutine holds a QPointer to it and checks that after the wait before
 * touching any member. The scope is worked out again for each request.
 */
#include "company/announcements/announcements_page.h"

#include "api/announcement_calls.h"
#include "api/api_client.h"
#include "api/error_texts.h"
#include "auth/session_state.h"
#include "company/announcements/announcements_api.h"
#include "l10n/catalogue.h"
#include "ui/first_show.h"
#include "ui/async.h"
#include "ui/keys.h"
#include "ui/messenger.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_state.h"
#include "ui/widgets/page_scaffold.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace company {
namespace {

constexpr int kAnnouncementsNoticeMs = 4000;
constexpr int kAnnouncementsMinLines = 4;
constexpr int kAnnouncementsMaxLines = 8;


// Made without a parent; the layout it is added to gives it one.
QFrame *announcementsDivider()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    return line;
}

} // namespace

AnnouncementsScreen::AnnouncementsScreen(AnnouncementsServices services, QWidget *parent)
    : ui::Screen(parent), m_services(services)
{
    setObjectName(QString::fromLatin1(kScreen));
    ui::PageScaffold scaffold(this, kTitle);
    m_title = scaffold.bar()->titleLabel();
    m_refresh = ui::keyed(new QToolButton, QString::fromLatin1(kRefresh));
    m_refresh->setAutoRaise(true);
    m_refresh->setFocusPolicy(Qt::StrongFocus);
    scaffold.bar()->addAction(m_refresh);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(ui::kSpacingL, ui::kSpacingL, ui::kSpacingL, ui::kSpacingL);
    column->setSpacing(ui::kSpacingS);
    m_speedHeading = ui::label(ui::TextRole::SectionTitle);
    column->addWidget(m_speedHeading);
    m_speedExplain = ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Muted);
    m_speedExplain->setWordWrap(true);
    column->addWidget(m_speedExplain);

    // Page 0 is the busy ring and page 1 the controls; syncSpeed picks by these numbers, so the
    // order of adding matters.
    m_speedStack = new QStackedWidget;
    auto *ringHolder = new QWidget;
    auto *ringColumn = new QVBoxLayout(ringHolder);
    ringColumn->addWidget(new ui::BusyRing, 0, Qt::AlignCenter);
    m_speedStack->addWidget(ringHolder);
    auto *speedBody = new QWidget;
    auto *speedColumn = new QVBoxLayout(speedBody);
    speedColumn->setContentsMargins(0, 0, 0, 0);
    m_slider = ui::keyed(new QSlider(Qt::Horizontal), QString::fromLatin1(kSlider));
    // The steps govern keys and wheel only. Dragging can stop at any whole number, which the
    // valueChanged handler rounds.
    m_slider->setRange(int(kTickerSpeedMin), int(kTickerSpeedMax));
    m_slider->setSingleStep(int(kTickerSpeedStep));
    m_slider->setPageStep(int(kTickerSpeedStep));
    m_slider->setTickInterval(int(kTickerSpeedStep));
    m_slider->setFocusPolicy(Qt::StrongFocus);
    speedColumn->addWidget(m_slider);
    auto *speedRow = new QHBoxLayout;
    m_speedText = ui::keyed(ui::label(ui::TextRole::Body), QString::fromLatin1(kSpeedText));
    speedRow->addWidget(m_speedText, 1);
    m_saveRing = new ui::BusyRing(ui::kSmallBusyRingSize);
    m_saveRing->hide();
    speedRow->addWidget(m_saveRing);
    m_saveSpeed = ui::keyed(ui::filledButton(QString()), QString::fromLatin1(kSaveSpeed));
    speedRow->addWidget(m_saveSpeed);
    speedColumn->addLayout(speedRow);
    m_speedStack->addWidget(speedBody);
    column->addWidget(m_speedStack);
    column->addWidget(announcementsDivider());

    m_messageLabel = ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Muted);
    column->addWidget(m_messageLabel);
    m_message = ui::keyed(new QPlainTextEdit, QString::fromLatin1(kMessage));
    // Tab leaves the box instead of typing a tab character, so the keyboard can reach the share
    // button.
    m_message->setTabChangesFocus(true);
    m_messageLabel->setBuddy(m_message);
    column->addWidget(m_message);
    m_counter = ui::keyed(ui::label(ui::TextRole::Caption, QString(), ui::Tone::Muted), QString::fromLatin1(kCounter));
    m_counter->setAlignment(Qt::AlignRight);
    column->addWidget(m_counter);
    auto *shareRow = new QHBoxLayout;
    shareRow->addStretch();
    m_shareRing = new ui::BusyRing(ui::kSmallBusyRingSize);
    m_shareRing->hide();
    shareRow->addWidget(m_shareRing);
    m_share = ui::keyed(ui::filledButton(QString()), QString::fromLatin1(kShare));
    m_share->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    shareRow->addWidget(m_share);
    column->addLayout(shareRow);

    // Same order as the speed stack: ring first, rows second, as rebuildList expects.
    m_listStack = new QStackedWidget;
    auto *listRingHolder = new QWidget;
    auto *listRingColumn = new QVBoxLayout(listRingHolder);
    listRingColumn->addWidget(new ui::BusyRing, 0, Qt::AlignCenter);
    m_listStack->addWidget(listRingHolder);
    auto *rows = new QWidget;
    m_rows = new QVBoxLayout(rows);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_listStack->addWidget(rows);
    column->addWidget(m_listStack);
    column->addStretch();
    scaffold.addScrollBody(content);

    // The loading flag is not raised again here, so a refresh leaves the present rows in view
    // until the reply comes.
    connect(m_refresh, &QToolButton::clicked, this,
            [this] { ui::startDetached(this, loadAnnouncements(), "Error loading announcements: "); });
    // Rounds a user's move to the nearest step: 43 / 5 = 8.6 becomes 9, so 45, while 42 becomes
    // 40. syncSpeed then moves the handle there. Its own setValue also emits this signal, and the
    // flag keeps that from rounding a loaded speed such as 43 that the user has not touched.
    connect(m_slider, &QSlider::valueChanged, this, [this](int value) {
        if (m_syncingSlider)
            return;
        m_tickerSpeed = std::round(value / kTickerSpeedStep) * kTickerSpeedStep;
        syncSpeed();
    });
    connect(m_saveSpeed, &QPushButton::clicked, this,
            [this] { ui::startDetached(this, saveTickerSpeed(), "Error saving the ticker speed: "); });
    connect(m_message, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = m_message->toPlainText();
        // Setting the shortened text emits textChanged again, and that inner run updates the
        // counter, hence the return without syncShare. The cursor is moved because setPlainText
        // puts it back at the start. The length is in UTF-16 units, so many emoji count as two.
        if (text.size() > kAnnouncementMaxLength) {
            m_message->setPlainText(text.left(kAnnouncementMaxLength));
            m_message->moveCursor(QTextCursor::End);
            return;
        }
        syncShare();
    });
    connect(m_share, &QPushButton::clicked, this,
            [this] { ui::startDetached(this, publishAnnouncement(), "Error sharing an announcement: "); });
    ui::onFirstShow(this, [this] {
        ui::startDetached(this, loadAnnouncements(), "Error loading announcements: ");
        ui::startDetached(this, loadTickerSpeed(), "Error loading the ticker speed: ");
    });
    applyTextsAndStyle();
}

// The text is a pointer to a catalogue method that takes the error message, so each caller chooses
// its sentence and the language is looked up when it is shown. Without a messenger nothing
// appears.
void AnnouncementsScreen::showPrefixed(PrefixedText text, const std::exception &e)
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    if (ui::Messenger *messenger = ui::messengerOf(this))
        messenger->showText((l.*text)(api::localizedErrorMessage(l, e)), kAnnouncementsNoticeMs);
}

QCoro::Task<void> AnnouncementsScreen::loadAnnouncements()
{
    QPointer<AnnouncementsScreen> self(this);
    // Without a token no request is made, but the ring still has to give way to the list.
    if (!m_services.session.hasToken()) {
        m_listLoading = false;
        rebuildList();
        co_return;
    }
    try {
        json::Array list = co_await fetchAnnouncements(m_services.client, announcementsCompanyScope(m_services.session));
        if (!self)
            co_return;
        m_announcements = readAnnouncementsReply(list);
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        showPrefixed(&l10n::AppLocalizations::announcementsFetchError, e);
    }
    // Reached after a failure too: the ring goes away and the entries loaded before stay in the
    // list.
    m_listLoading = false;
    rebuildList();
}

QCoro::Task<void> AnnouncementsScreen::loadTickerSpeed()
{
    QPointer<AnnouncementsScreen> self(this);
    try {
        const json::Object settings = co_await api::fetchAnnouncementDisplaySettings(
            m_services.client, announcementsCompanyScope(m_services.session));
        if (!self)
            co_return;
        // A missing or non-numeric setting leaves the speed as it was.
        if (const std::optional<double> speed = clampTickerSpeed(json::find(settings, QStringLiteral("announcement_ticker_speed"))))
            m_tickerSpeed = *speed;
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        showPrefixed(&l10n::AppLocalizations::adminErrorPrefix, e);
    }
    // Also runs after a failed load, so the slider becomes usable with the speed it had.
    m_settingsLoading = false;
    syncSpeed();
}

QCoro::Task<void> AnnouncementsScreen::saveTickerSpeed()
{
    // The flag stops a second save while one is running. It is raised before the wait and lowered
    // after both success and failure; a path that skipped this would leave the button disabled.
    if (!m_services.session.hasToken() || m_savingSpeed)
        co_return;
    QPointer<AnnouncementsScreen> self(this);
    m_savingSpeed = true;
    syncSpeed();
    const api::DisplaySettingsScope scope = announcementsCompanyScope(m_services.session)
                                                ? api::DisplaySettingsScope::Company
                                                : api::DisplaySettingsScope::Admin;
    try {
        // Sends a whole number, rounded as in the text syncSpeed shows: 42.5 is shown and sent as
        // 43. The slider stays usable during the request, and a later move needs another save.
        co_await api::saveDisplaySettings(m_services.client, scope, QStringLiteral("announcement_ticker_speed"),
                                          std::llround(m_tickerSpeed));
        if (!self)
            co_return;
        if (ui::Messenger *messenger = ui::messengerOf(this))
            messenger->showText(l10n::catalogueOf(this).announcementsSpeedSaved(), kAnnouncementsNoticeMs);
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        showPrefixed(&l10n::AppLocalizations::adminErrorPrefix, e);
    }
    m_savingSpeed = false;
    syncSpeed();
}

QCoro::Task<void> AnnouncementsScreen::publishAnnouncement()
{
    const QString message = m_message->toPlainText().trimmed();
    // Comes before the token check, so a blank message is always answered with the hint. Text of
    // spaces alone counts as blank after trimming.
    if (message.isEmpty()) {
        if (ui::Messenger *messenger = ui::messengerOf(this))
            messenger->showText(l10n::catalogueOf(this).announcementMessageRequired(), kAnnouncementsNoticeMs);
        co_return;
    }
    if (!m_services.session.hasToken() || m_publishing)
        co_return;
    QPointer<AnnouncementsScreen> self(this);
    m_publishing = true;
    syncShare();
    try {
        json::Object created = co_await createAnnouncement(m_services.client, message, announcementsCompanyScope(m_services.session));
        if (!self)
            co_return;
        // The entry is built from the server's reply, so it has the id its switch needs, and goes
        // on top without reloading the list.
        m_announcements.prepend(readAnnouncement(json::Value(std::move(created))));
        // Clearing emits textChanged, which runs syncShare while m_publishing is still true. The
        // flag is therefore lowered next and syncShare called again to free the button.
        m_message->clear();
        m_publishing = false;
        syncShare();
        rebuildList();
        if (ui::Messenger *messenger = ui::messengerOf(this))
            messenger->showText(l10n::catalogueOf(this).announcementsShared(), kAnnouncementsNoticeMs);
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        // The written text is left in the box, so the user can try again.
        m_publishing = false;
        syncShare();
        showPrefixed(&l10n::AppLocalizations::announcementsShareError, e);
    }
}

// The announcement is taken by value because a rebuild during the wait deletes the row whose click
// handler holds the original copy.
QCoro::Task<void> AnnouncementsScreen::switchAnnouncement(Announcement announcement, bool enabled)
{
    const std::optional<qint64> id = announcement.id;
    // An entry without an integer id cannot be addressed, so its switch does nothing.
    if (!id || !m_services.session.hasToken())
        co_return;
    QPointer<AnnouncementsScreen> self(this);
    try {
        const json::Object updated =
            co_await setAnnouncementEnabled(m_services.client, *id, enabled, announcementsCompanyScope(m_services.session));
        if (!self)
            co_return;
        const Announcement read = readAnnouncement(json::Value(updated));
        // Looked up by id, not by position, as the list may have been reloaded or extended during
        // the wait. The id is set here, so entries without one do not match. The reply replaces
        // the whole entry, which means the switch shows the state the server gave, not the one
        // asked for.
        for (Announcement &item : m_announcements)
            if (item.id == id)
                item = read;
        rebuildList();
    } catch (const std::exception &e) {
        // No rebuild is needed: the switch was already put back to the stored state when it was
        // clicked.
        if (self)
            showPrefixed(&l10n::AppLocalizations::announcementsUpdateError, e);
    }
}

void AnnouncementsScreen::syncSpeed()
{
    m_speedStack->setCurrentIndex(m_settingsLoading ? 0 : 1);
    // Keeps the valueChanged handler from treating this setValue as a move by the user and calling
    // back into this method.
    m_syncingSlider = true;
    m_slider->setValue(int(std::lround(m_tickerSpeed)));
    m_syncingSlider = false;
    const QString text = l10n::catalogueOf(this).announcementsSpeed(std::llround(m_tickerSpeed));
    m_speedText->setText(text);
    m_slider->setToolTip(text);
    // Reads the heading from its label, so the heading has to be translated before this runs.
    m_slider->setAccessibleName(m_speedHeading->text() + QStringLiteral(": ") + text);
    m_saveSpeed->setEnabled(!m_savingSpeed);
    m_saveRing->setVisible(m_savingSpeed);
}

void AnnouncementsScreen::syncShare()
{
    m_share->setEnabled(!m_publishing);
    m_shareRing->setVisible(m_publishing);
    // Counts the text as typed, spaces at the ends included, though publishing trims them. Twelve
    // characters read 12/500.
    m_counter->setText(QStringLiteral("%1/%2").arg(m_message->toPlainText().size()).arg(kAnnouncementMaxLength));
}

void AnnouncementsScreen::rebuildList()
{
    m_listStack->setCurrentIndex(m_listLoading ? 0 : 1);
    // takeAt hands over the layout item but not its widget, so both are disposed of here.
    // deleteLater waits for the event loop, so a row is not destroyed while its own click handler
    // may still be running.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    for (const Announcement &item : m_announcements) {
        // Elements that were no object stay in m_announcements but get no row.
        if (!item.isObject)
            continue;
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, ui::kSpacingS, 0, ui::kSpacingS);
        const QString &message = item.message;
        QLabel *text = ui::keyed(ui::label(ui::TextRole::Body, message), QString::fromLatin1(kRowMessage));
        text->setWordWrap(true);
        line->addWidget(text, 1);
        const bool enabled = item.enabled;
        auto *toggle = ui::keyed(new QCheckBox, QString::fromLatin1(kRowSwitch));
        toggle->setChecked(enabled);
        toggle->setAccessibleName(message);
        toggle->setToolTip(l.announcements());
        line->addWidget(toggle, 0, Qt::AlignVCenter);
        // Uses clicked, which setChecked does not emit, so putting the box back does not start
        // another request. With a stored state of on, a click passes false, the box returns to on,
        // and the rebuild after the answer draws it off. The item is captured as a copy, since the
        // list can change before the click.
        connect(toggle, &QCheckBox::clicked, this, [this, toggle, item, enabled](bool checked) {
            // The switch shows the stored state until the backend answers.
            toggle->setChecked(enabled);
            ui::startDetached(this, switchAnnouncement(item, checked), "Error switching an announcement: ");
        });
        m_rows->addWidget(row);
        m_rows->addWidget(announcementsDivider());
    }
}

// Writes to widgets the constructor makes, so it may run only once they exist. The heading is set
// before syncSpeed, which reads it, and the rows are made anew because their tooltips hold
// translated text.
void AnnouncementsScreen::retranslate()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_title->setText(l.announcements());
    m_refresh->setToolTip(l.refresh());
    m_speedHeading->setText(l.announcementsScrollSpeed());
    m_speedExplain->setText(l.announcementsScrollExplain());
    m_saveSpeed->setText(l.save());
    m_messageLabel->setText(l.announcementsMessage());
    m_message->setAccessibleName(l.announcementsMessage());
    m_share->setText(l.announcementsShare());
    syncSpeed();
    syncShare();
    rebuildList();
}

// The icons are drawn in a fixed colour and have to be made again when the theme changes.
void AnnouncementsScreen::restyle()
{
    const ui::ColorScheme &colors = ui::theme().colors();
    m_refresh->setIcon(ui::materialIcon(QStringLiteral("refresh"), colors.onSurface));
    m_saveSpeed->setIcon(ui::materialIcon(QStringLiteral("save"), colors.onPrimary));
    m_share->setIcon(ui::materialIcon(QStringLiteral("campaign"), colors.onPrimary));
    // The message box grows between four and eight lines of its current font: with 16 px lines
    // that is 64 to 128 px, plus the spacing above and below.
    const int line = m_message->fontMetrics().lineSpacing();
    m_message->setMinimumHeight(line * kAnnouncementsMinLines + 2 * ui::kSpacingS);
    m_message->setMaximumHeight(line * kAnnouncementsMaxLines + 2 * ui::kSpacingS);
}

} // namespace company
