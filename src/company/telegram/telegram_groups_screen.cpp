/*
 * Builds one card per service key and keeps the cards in step with the server. A whole reply goes
 * through applyTelegramGroupsReply() into per-service maps, and showState() draws the cards from
 * those maps. Audience edits change the maps at once and redraw their card, but go to the server
 * with saveAudience(). The actions run through runConfirmedAction() with a host that marks one
 * service as busy. Audience boxes may number thousands, so TelegramAudienceLines works out the
 * line breaks from measured widths and leaves the building of lines to a virtual list.
 */
#include "company/telegram/telegram_groups_screen.h"

#include "api/error_texts.h"
#include "auth/password_field.h"
#include "auth/session_state.h"
#include "company/common/company_admin_helpers.h"
#include "company/common/confirmed_action.h"
#include "company/setup/public_telegram_link_card.h"
#include "company/telegram/telegram_api.h"
#include "company/telegram/telegram_types.h"
#include "core/json_coercion.h"
#include "l10n/catalogue.h"
#include "ui/async.h"
#include "ui/dialogs.h"
#include "ui/keys.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/card.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/info_chip.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_body.h"
#include "ui/widgets/loading_state.h"
#include "ui/widgets/page_reload.h"
#include "ui/widgets/page_scaffold.h"
#include "ui/widgets/virtual_list.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace company {

namespace {

// The names whose width is measured by shaping them; those past them are summed per character with
// this room added.
constexpr qsizetype kTelegramShapedNames = 500;
constexpr int kTelegramShapingRoom = ui::kSpacingXxs;

// 30 gives "30m", 60 gives "1h" and 120 gives "2h". The hours come from an integer division, so
// the label is exact for whole hours.
QString telegramIntervalLabel(int minutes)
{
    return minutes < 60 ? QString::number(minutes) + u'm' : QString::number(minutes / 60) + u'h';
}

// The audience boxes in lines as a flow layout places them (kSpacingM apart, lines kSpacingS
// apart), on a list of lines of which only those in view are built: a reply of thousands of member
// groups costs a screenful of boxes.
class TelegramAudienceLines : public QWidget {
public:
    // `widths`: the width each item's box takes; `lineHeight`: a line's; `build`: the box of an item.
    TelegramAudienceLines(std::vector<int> widths, int lineHeight, std::function<QWidget *(int item)> build)
        : m_widths(std::move(widths)), m_lineHeight(lineHeight), m_build(std::move(build)), m_list(new ui::VirtualList(this))
    {
        // No layout manages the list inside this widget, so the widget itself has to tell its
        // parent's layout that its height depends on its width.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        m_list->setSpacing(ui::kSpacingS);
        m_list->setEstimatedRowHeight(m_lineHeight);
    }

    ui::VirtualList *list() const { return m_list; }

    bool hasHeightForWidth() const override { return true; }
    // Known before any line is built: the box takes its place at once (a page scrolled down to it
    // stays where it is when the box is made again).
    int heightForWidth(int width) const override
    {
        // Once the lines are placed at this width the list's own height counts, since it may have
        // measured real rows; other widths get the computed height below.
        if (width == m_linesWidth && m_list)
            return m_list->heightForWidth(width);
        // Layouts ask again and again: the count of the last width asked is kept.
        if (width != m_countedWidth) {
            // The count cannot go stale for a width, because the item widths do not change after
            // construction.
            m_countedWidth = width;
            m_countedLines = int(lineStarts(width).size());
        }
        // Three lines take three line heights and two gaps. With no items the result is 0, and
        // max() keeps the gap count from going negative.
        return m_countedLines * m_lineHeight + std::max(0, m_countedLines - 1) * ui::kSpacingS;
    }
    QSize sizeHint() const override { return QSize(ui::kFormWidth, heightForWidth(std::max(width(), ui::kFormWidth))); }

protected:
    bool event(QEvent *event) override
    {
        // The lines' list measured its rows: it takes its new height, and so does the box.
        if (event->type() == QEvent::LayoutRequest && m_list) {
            // The list is placed by hand, so its new height has to be set here; updateGeometry()
            // then passes the change on to the layout around this widget.
            m_list->setGeometry(0, 0, width(), m_list->heightForWidth(width()));
            updateGeometry();
            return true;
        }
        return QWidget::event(event);
    }
    void showEvent(QShowEvent *event) override
    {
        QWidget::showEvent(event);
        if (width() <= 0)
            ui::placeNow(this);  // the lines are built at once
        placeLines();
    }
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        placeLines();
    }

private:
    // Runs on every show and resize, and rebuilds the lines just when the width differs from the
    // one they were made for.
    void placeLines()
    {
        // A width of 0 would break the line after every item and hand the list one row per box, so
        // placing waits for a real width.
        if (!m_list || width() <= 0)
            return;
        // Comes before the check for an equal width, so that the list still follows a changed
        // height when the line breaks stay as they are.
        m_list->setGeometry(0, 0, width(), m_list->heightForWidth(width()));
        if (width() == m_linesWidth)
            return;
        m_linesWidth = width();
        m_starts = lineStarts(m_linesWidth);
        const int lines = int(m_starts.size());
        // The item count closes the last line, so line n runs from m_starts[n] up to m_starts[n +
        // 1]. Five items in lines of two give {0, 2, 4, 5}: three lines, the last holding item 4.
        // `lines` is taken before this entry is added, as it is not a line.
        m_starts.push_back(int(m_widths.size()));
        m_list->setRows(lines, [this](int line, QWidget *parent) -> QWidget * {
            if (line + 1 >= int(m_starts.size()))
                return nullptr;
            auto *row = new QWidget(parent);
            auto *boxes = new QHBoxLayout(row);
            boxes->setContentsMargins(0, 0, 0, 0);
            boxes->setSpacing(ui::kSpacingM);
            for (int i = m_starts[size_t(line)]; i < m_starts[size_t(line) + 1]; ++i)
                boxes->addWidget(m_build(i));
            // The stretch takes up the rest of the line, so the boxes keep to its start instead of
            // being spread across it.
            boxes->addStretch();
            return row;
        });
        // The new rows may change the list's height, so the geometry set above is no longer
        // enough.
        m_list->setGeometry(0, 0, width(), m_list->heightForWidth(width()));
        updateGeometry();
    }

    // The first item of each line at `width`.
    std::vector<int> lineStarts(int width) const
    {
        std::vector<int> starts;
        int x = 0;
        for (int i = 0; i < int(m_widths.size()); ++i) {
            const int w = m_widths[size_t(i)];
            // The first item opens a line even if it is wider than the page, so no line is empty.
            // With a gap of 10 and a width of 210, items of 100, 90 and 60 break like this: the
            // second ends at 200 and fits, the third would end at 270 and starts a new line. The
            // result is {0, 2}.
            if (i == 0 || x + ui::kSpacingM + w > width) {
                starts.push_back(i);
                x = w;
            } else {
                x += ui::kSpacingM + w;
            }
        }
        return starts;
    }

    std::vector<int> m_widths;
    int m_lineHeight;
    std::function<QWidget *(int)> m_build;
    // The list is a child: it goes in QWidget's destructor, after this class's part is gone, so a
    // guarded pointer (not a destroyed() handler writing into this object) tells that it is gone.
    QPointer<ui::VirtualList> m_list;
    std::vector<int> m_starts;  // the first item of each line, then the item count
    // -1 means that no lines were placed yet; it can equal no real width, so the first placing
    // goes through.
    int m_linesWidth = -1;
    // Mutable because heightForWidth() is const and yet remembers its last answer.
    mutable int m_countedWidth = -1;
    mutable int m_countedLines = 0;
};

} // namespace

TelegramGroupsScreen::TelegramGroupsScreen(TelegramGroupsServices services, QWidget *parent)
    : ui::Screen(parent), m_services(services)
{
    setObjectName(QString::fromLatin1(kScreen));
    ui::PageScaffold scaffold(this, kTitle);
    m_title = scaffold.bar()->titleLabel();
    m_reload = new ui::PageReload(this, [this] { ui::startDetached(this, load(), "Loading the Telegram groups failed: "); });
    m_body = new ui::LoadingBody(kLoading);
    QVBoxLayout *column = m_body->column();
    m_intro = ui::label(ui::TextRole::Body);
    m_intro->setWordWrap(true);
    column->addWidget(m_intro);
    m_howTo = ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Muted);
    m_howTo->setWordWrap(true);
    column->addWidget(m_howTo);
    // The cards must be in m_cards before texts and styles are applied: retranslate() and
    // showCard() use m_cards[service], which would insert a card of null pointers for a missing
    // key.
    for (const QString &service : telegramServiceKeys())
        buildCard(service, column);
    column->addWidget(new PublicTelegramLinkCard({m_services.session, m_services.client, m_services.site}));
    column->addStretch();
    scaffold.addBody(m_body);
    applyTextsAndStyle();
}

// Ends the tickets taken from m_mount, so a load() still waiting for its reply finds its ticket
// false and returns without touching the destroyed screen.
TelegramGroupsScreen::~TelegramGroupsScreen() { m_mount.unmount(); }

// Creates the lasting widgets of one card and collects their pointers in a record for m_cards.
// Status, texts and visibility are left to retranslate() and showCard().
void TelegramGroupsScreen::buildCard(const QString &service, QVBoxLayout *column)
{
    Card c;
    auto *card = new ui::Card;
    c.card = ui::keyed(card, cardKey(service));
    QVBoxLayout *body = card->body();
    body->setSpacing(ui::kSpacingS);
    auto *head = new QHBoxLayout;
    c.title = ui::label(ui::TextRole::SectionTitle);
    c.chip = ui::keyed(new ui::InfoChip, chipKey(service));
    c.chip->setChipSize(ui::AppChipSize::Regular);
    head->addWidget(c.title, 1);
    head->addWidget(c.chip, 0, Qt::AlignRight | Qt::AlignVCenter);
    body->addLayout(head);
    c.details = ui::keyed(ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Muted), detailsKey(service));
    c.details->setWordWrap(true);
    body->addWidget(c.details);
    c.error = ui::keyed(ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Error), errorKey(service));
    c.error->setWordWrap(true);
    body->addWidget(c.error);
    c.tokenLabel = ui::label(ui::TextRole::BodySmall);
    body->addWidget(c.tokenLabel);
    c.token = new auth::PasswordField(nullptr, auth::PasswordField::kDotMaskCharacter);
    ui::keyed(c.token->input(), tokenKey(service));
    // The new hint is added to those the password field has already set; assigning it alone would
    // drop them.
    c.token->input()->setInputMethodHints(c.token->input()->inputMethodHints() | Qt::ImhNoAutoUppercase);
    body->addWidget(c.token);
    c.tokenNote = ui::keyed(ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Muted), tokenNoteKey(service));
    c.tokenNote->setWordWrap(true);
    body->addWidget(c.tokenNote);
    c.chatLabel = ui::label(ui::TextRole::BodySmall);
    body->addWidget(c.chatLabel);
    c.chat = ui::keyed(new QLineEdit, chatKey(service));
    c.chat->setMinimumHeight(ui::kControlHeight);
    c.chat->setPlaceholderText(QStringLiteral("-1001234567890"));
    c.chat->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    body->addWidget(c.chat);
    auto *actions = new QHBoxLayout;
    actions->setSpacing(ui::kSpacingS);
    c.save = ui::keyed(ui::filledButton(), saveKey(service));
    c.save->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The ring is a child of the button but in no layout, so showCard() has to centre it by hand.
    c.saveRing = new ui::BusyRing(ui::kSmallIconSize, c.save);
    c.saveRing->hide();
    c.remove = ui::keyed(ui::textButton(), removeKey(service));
    actions->addWidget(c.save);
    actions->addWidget(c.remove);
    actions->addStretch();
    body->addLayout(actions);
    // Stays empty until showCard() finds the group configured and puts the interval and audience
    // sections here.
    c.sections = new QVBoxLayout;
    c.sections->setContentsMargins(0, 0, 0, 0);
    body->addLayout(c.sections);
    // The service key is captured by value: the click comes long after the `service` reference of
    // this call has gone.
    connect(c.save, &QPushButton::clicked, this,
            [this, service] { ui::startDetached(this, saveGroup(service), "Saving a Telegram group failed: "); });
    connect(c.remove, &QPushButton::clicked, this,
            [this, service] { ui::startDetached(this, removeGroup(service), "Removing a Telegram group failed: "); });
    column->addWidget(card);
    // Stores a copy of the record, so a pointer set in `c` after this line would not reach the
    // map.
    m_cards.insert(service, c);
}

void TelegramGroupsScreen::retranslate()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_title->setText(l.telegramGroups());
    m_intro->setText(l.tgGroupsIntro());
    m_howTo->setText(l.tgGroupsHowTo());
    for (const QString &service : telegramServiceKeys()) {
        Card &c = m_cards[service];
        c.title->setText(telegramServiceTitle(l, service));
        c.tokenLabel->setText(l.tgBotToken());
        c.token->input()->setAccessibleName(l.tgBotToken());
        c.chatLabel->setText(l.tgChatId());
        c.chat->setAccessibleName(l.tgChatId());
        c.remove->setText(l.tgRemove());
        // The ring takes the label's place while the card's request runs: the width stays.
        c.save->setText(l.tgSaveAndCheck());
        // The hint has to be read while the button shows its label. showState() below may blank
        // the text for a running request, and a width measured then would be too small for the
        // label.
        c.save->setMinimumWidth(c.save->sizeHint().width());
    }
    // Chips, notes and the rebuilt sections take their texts in showCard(), so a change of
    // language reaches them through this call.
    showState();
}

void TelegramGroupsScreen::restyle()
{
    m_memberGroupWidths.clear();  // the boxes' font may have changed
    // The chips take their colours from the theme here, and the audience lines are made again from
    // freshly measured widths.
    showState();
}

// Replaces what the screen knows about every service, not just the one that was acted on: unsaved
// chat ids, tokens and audience choices on the other cards are overwritten too. It does not redraw
// the cards' status or sections; showState() has to follow, as in load().
void TelegramGroupsScreen::applyTelegramGroupsReply(const TelegramGroups &reply)
{
    for (const QString &service : telegramServiceKeys()) {
        // A service missing from the reply gets a default group, so its old data does not linger.
        const TelegramGroup group = reply.groups.value(service);
        Card &c = m_cards[service];
        c.chat->setText(group.chatId);
        c.token->input()->clear();
        m_audienceAll[service] = group.audienceAll;
        m_audienceGroupIds[service] = QSet<qint64>(group.audienceIds.begin(), group.audienceIds.end());
        m_groupsByService[service] = group;
    }
    m_memberGroups.clear();
    for (const TelegramMemberGroup &member : reply.memberGroups)
        m_memberGroups.append(MemberGroupBox{member.id, member.name});
    // The width cache is checked by count alone. If a group is renamed and the count stays the
    // same, the old widths would still pass as valid without this.
    m_memberGroupWidths.clear();
}

// Returns null for an unknown service and for a card without sections, since the list lives inside
// the section box and goes with it.
ui::VirtualList *TelegramGroupsScreen::audienceRows(const QString &service) const
{
    const auto at = m_cards.constFind(service);
    return at == m_cards.constEnd() || !at->sectionBox ? nullptr : at->audience;
}

// The cache counts as valid while it has one entry per member group, so code that changes the
// names or the font must clear it, as applyTelegramGroupsReply() and restyle() do. The returned
// reference is to the cache itself and its contents change with the next measuring.
const std::vector<int> &TelegramGroupsScreen::memberGroupWidths(QWidget *within)
{
    // The box of a group is its text's width plus what a box adds to its text, read from one box
    // polished where the boxes go. Shaping a text costs microseconds: past the first names a text's
    // width is the sum of its characters' advances (kept per character), with a little room for
    // what shaping would add, so that thousands of groups are measured in a few milliseconds.
    if (m_memberGroupWidths.size() == size_t(m_memberGroups.size()))
        return m_memberGroupWidths;
    // The probe is made a child of `within` so that it takes on the style and font the real boxes
    // will have there; ensurePolished() applies them before anything is measured.
    auto *probe = new QCheckBox(QStringLiteral("M"), within);
    probe->ensurePolished();
    const QFontMetrics metrics = probe->fontMetrics();
    // If the probe wants 40 pixels and its "M" takes 12, a box adds 28, and a name 80 pixels wide
    // needs a box of 108.
    const int extra = probe->sizeHint().width() - metrics.horizontalAdvance(probe->text());
    delete probe;
    QHash<char16_t, int> advances;
    // Works on UTF-16 units and measures each distinct one once: "abba" costs two measurements and
    // two lookups. Shaping can make a text differ from this sum, hence the added room.
    const auto estimate = [&](const QString &text) {
        int width = 0;
        for (const QChar c : text) {
            auto at = advances.constFind(c.unicode());
            if (at == advances.constEnd())
                at = advances.insert(c.unicode(), metrics.horizontalAdvance(c));
            width += *at;
        }
        return width + kTelegramShapingRoom;
    };
    m_memberGroupWidths.clear();
    m_memberGroupWidths.reserve(size_t(m_memberGroups.size()));
    for (qsizetype i = 0; i < m_memberGroups.size(); ++i) {
        const QString &name = m_memberGroups[i].name;
        // Indexes 0 to 499 are shaped exactly and the estimate begins with index 500. The order
        // matches m_memberGroups, which buildAudience() relies on.
        m_memberGroupWidths.push_back(extra + (i < kTelegramShapedNames ? metrics.horizontalAdvance(name) : estimate(name)));
    }
    return m_memberGroupWidths;
}

void TelegramGroupsScreen::showState()
{
    m_body->setLoading(m_loading);
    for (const QString &service : telegramServiceKeys())
        showCard(service);
}

// Brings one card in line with the stored group, the pending audience choices and the busy
// service. It can be called at any time after the card is built, and it leaves the token and chat
// fields alone, so typing is not lost by a redraw.
void TelegramGroupsScreen::showCard(const QString &service)
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const ui::ColorScheme &colors = ui::theme().colors();
    Card &c = m_cards[service];
    const TelegramGroup group = m_groupsByService.value(service);
    const bool configured = group.configured;
    // This concerns the one card whose request runs and drives its ring and buttons.
    // buildSections() and actionHost() ask instead whether any service is busy.
    const bool busy = m_busyService == service;
    switch (group.status) {
    case TelegramGroupStatus::Ready:
        c.chip->setLabel(l.tgChipReady());
        c.chip->setColor(colors.primary);
        c.chip->setIcon(QStringLiteral("check"));
        break;
    case TelegramGroupStatus::NeedsRights:
        c.chip->setLabel(l.tgChipNeedsRights());
        c.chip->setColor(colors.tertiary);
        // Clears the check mark that an earlier Ready status may have left on the same chip.
        c.chip->setIcon(QString());
        break;
    case TelegramGroupStatus::CheckFailed:
        c.chip->setLabel(l.tgChipCheckFailed());
        c.chip->setColor(colors.error);
        c.chip->setIcon(QString());
        break;
    case TelegramGroupStatus::NotSetUp:
        c.chip->setLabel(l.tgChipNotSetUp());
        c.chip->setColor(colors.outline);
        c.chip->setIcon(QString());
        break;
    }
    QStringList details;
    if (!group.chatTitle.isEmpty())
        details << group.chatTitle;
    if (!group.botUsername.isEmpty())
        details << QStringLiteral("@") + group.botUsername;
    c.details->setText(details.join(QStringLiteral(" · ")));
    c.details->setVisible(!details.isEmpty());
    c.error->setText(group.lastError);
    c.error->setVisible(!group.lastError.isEmpty());
    c.tokenNote->setText(configured ? l.tgBotTokenSaved() : l.tgBotTokenHint());
    c.save->setText(busy ? QString() : l.tgSaveAndCheck());
    c.save->setEnabled(!busy);
    c.saveRing->setVisible(busy);
    // The ring is centred from the current sizes: in a button 120 wide a ring of 20 is moved to x
    // = 50.
    if (busy)
        c.saveRing->move((c.save->width() - c.saveRing->width()) / 2, (c.save->height() - c.saveRing->height()) / 2);
    c.remove->setVisible(configured);
    c.remove->setEnabled(!busy);
    // The interval and audience sections follow the reply and the edits: built again each time.
    QString focusKey;
    // The sections are about to be replaced, so the key of a focused widget inside them is noted
    // first; otherwise someone working by keyboard would lose their place with each ticked box.
    if (c.sectionBox) {
        if (QWidget *focused = focusWidget(); focused && c.sectionBox->isAncestorOf(focused))
            focusKey = focused->objectName();
        c.sectionBox->hide();
        c.sectionBox->setParent(nullptr);
        // This call may come from a click on a box inside this very section, so the section is
        // taken out at once but deleted later, when that signal has returned. A direct delete
        // would destroy the sender while it is still emitting.
        c.sectionBox->deleteLater();
        c.sectionBox = nullptr;
        // Points into the section just given up and must not outlive it.
        c.audience = nullptr;
    }
    if (configured) {
        c.sectionBox = buildSections(service);
        c.sections->addWidget(c.sectionBox);
        c.sectionBox->show();
        // The search comes after show() because the audience lines are built when they are shown;
        // before that their boxes do not exist. A widget that is now disabled does not get the
        // focus back.
        if (!focusKey.isEmpty())
            if (QWidget *again = c.sectionBox->findChild<QWidget *>(focusKey); again && again->isEnabled())
                again->setFocus(Qt::OtherFocusReason);
    }
}

// Makes the sections from the stored state without changing that state. Its controls are fixed as
// enabled or disabled at this moment, so a change of the busy service needs a new build, which
// showCard() provides.
QWidget *TelegramGroupsScreen::buildSections(const QString &service)
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const TelegramGroup group = m_groupsByService.value(service);
    const bool idle = !m_busyService.has_value();
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, ui::kSpacingS, 0, 0);
    column->setSpacing(ui::kSpacingS);
    if (service == QLatin1String("trend_summaries")) {
        column->addWidget(ui::label(ui::TextRole::BodyStrong, l.tgIntervalHeading()));
        auto *chips = new QWidget;
        auto *flow = new ui::FlowLayout(chips, ui::kSpacingS, ui::kSpacingS);
        flow->setContentsMargins(0, 0, 0, 0);
        const int selected = group.summaryInterval;
        for (int minutes : kTelegramIntervals) {
            auto *chip = ui::keyed(new QToolButton, intervalKey(minutes));
            ui::setStyleProperty(chip, "role", QStringLiteral("chip"));
            chip->setCheckable(true);
            // A click checks the chip by itself before anything is saved. The next rebuild sets it
            // from the stored interval again, so a failed save does not leave the wrong chip
            // marked.
            chip->setChecked(minutes == selected);
            chip->setText(telegramIntervalLabel(minutes));
            chip->setFocusPolicy(Qt::StrongFocus);
            // The current interval cannot be chosen again, and while a request runs for any
            // service no chip can be used.
            chip->setEnabled(idle && minutes != selected);
            connect(chip, &QToolButton::clicked, this, [this, service, minutes] {
                ui::startDetached(this, saveInterval(service, minutes), "Saving the summary interval failed: ");
            });
            flow->addWidget(chip);
        }
        column->addWidget(chips);
        QLabel *note = ui::label(ui::TextRole::BodySmall, l.tgIntervalNote(), ui::Tone::Muted);
        note->setWordWrap(true);
        column->addWidget(note);
    }
    column->addWidget(ui::label(ui::TextRole::BodyStrong, l.tgAudienceHeading()));
    // `column` is already installed on `box`, so its parentWidget() gives buildAudience() a parent
    // for its measuring probes.
    buildAudience(service, column);
    QPushButton *save = ui::keyed(ui::textButton(l.save()), audienceSaveKey(service));
    save->setEnabled(idle);
    connect(save, &QPushButton::clicked, this,
            [this, service] { ui::startDetached(this, saveAudience(service), "Saving who can join failed: "); });
    column->addWidget(save, 0, Qt::AlignLeft);
    return box;
}

// Measures the boxes first and leaves making them to a callback that runs as lines are needed. The
// widget is added to `column` here; the return value is the same widget.
QWidget *TelegramGroupsScreen::buildAudience(const QString &service, QVBoxLayout *column)
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const bool idle = !m_busyService.has_value();
    const bool all = m_audienceAll.value(service, true);
    // "All members" first, then a box per member group.
    auto *allProbe = new QCheckBox(l.tgAudienceAll(), column->parentWidget());
    allProbe->ensurePolished();
    // Entry 0 is the box for all members, and entry n belongs to m_memberGroups[n - 1], so item 3
    // is the member group at index 2. The callback below counts in the same way.
    std::vector<int> widths{allProbe->sizeHint().width()};
    const int lineHeight = allProbe->sizeHint().height();
    delete allProbe;
    const std::vector<int> &groups = memberGroupWidths(column->parentWidget());
    widths.insert(widths.end(), groups.begin(), groups.end());
    // The list keeps this callback and may run it later. `idle` and `all` are frozen copies, while
    // names and ticked ids are read from the screen when a box is made; a change of either flag
    // therefore needs new sections.
    auto *lines = new TelegramAudienceLines(std::move(widths), lineHeight, [this, service, idle, all](int item) -> QWidget * {
        if (item == 0) {
            auto *allBox = ui::keyed(new QCheckBox(l10n::catalogueOf(this).tgAudienceAll()), audienceAllKey(service));
            allBox->setChecked(all);
            allBox->setEnabled(idle);
            // clicked() comes from the user and not from setChecked(), so setting up a box does
            // not change the stored choice. Redrawing the card then ticks and disables the group
            // boxes to match.
            connect(allBox, &QCheckBox::clicked, this, [this, service](bool on) {
                m_audienceAll[service] = on;
                showCard(service);
            });
            return allBox;
        }
        // The member list may have been replaced by a shorter one since these lines were laid out.
        // An empty widget stands in, because the result goes straight into a layout.
        if (item > m_memberGroups.size())
            return new QWidget;
        const MemberGroupBox &member = m_memberGroups[item - 1];
        auto *groupBox = new QCheckBox(member.name);
        const std::optional<qint64> id = member.id;
        if (id)
            ui::keyed(groupBox, audienceKey(service, *id));
        // With all members chosen every group shows as ticked, but the stored ids stay untouched,
        // so unticking that choice brings back the earlier selection.
        groupBox->setChecked(all || (id && m_audienceGroupIds[service].contains(*id)));
        // A group without an id is listed but cannot be ticked, since there is nothing to store or
        // send for it.
        groupBox->setEnabled(idle && !all && id);
        if (id) {
            connect(groupBox, &QCheckBox::clicked, this, [this, service, id = *id](bool on) {
                if (on)
                    m_audienceGroupIds[service].insert(id);
                else
                    m_audienceGroupIds[service].remove(id);
                showCard(service);
            });
        }
        return groupBox;
    });
    // Lets audienceRows() find the list; showCard() resets it when the section goes.
    m_cards[service].audience = lines->list();
    column->addWidget(lines);
    return lines;
}

// Fetches the groups and shows them. The ticket is checked again after the wait, on success and on
// failure alike, because the screen may have been destroyed meanwhile.
QCoro::Task<void> TelegramGroupsScreen::load()
{
    const ui::Generation::Ticket ticket = m_mount.ticket();
    if (!ticket)
        co_return;
    // Without a token no request is made, yet loading still ends below, so the page shows its
    // cards instead of waiting for ever.
    if (m_services.session.hasToken()) {
        try {
            // The temporary TelegramApi lives until the whole co_await expression is finished, so
            // its client reference stays usable while the request is under way.
            const json::Object reply = co_await TelegramApi(m_services.client).fetchTelegramGroups();
            if (!ticket)
                co_return;
            applyTelegramGroupsReply(readTelegramGroupsReply(reply));
        } catch (const std::exception &e) {
            if (!ticket)
                co_return;
            // The stored groups are left as they were, so a failed reload still shows the data of
            // the last good one.
            showMessageSnackBar(this, api::localizedErrorMessage(l10n::catalogueOf(this), e));
        }
    }
    m_loading = false;
    showState();
}

ActionHost TelegramGroupsScreen::actionHost(const QString &service)
{
    ActionHost host(this, m_mount, m_services.session, m_services.client);
    // Answers for the whole screen, so a request for one service also counts as busy for the
    // others. The reply replaces the data of all cards, and two at once could overwrite each
    // other.
    host.busy = [this] { return m_busyService.has_value(); };
    host.setBusy = [this, service](bool on) {
        // Both turns redraw every card: the ring shows on this service's card, and the sections of
        // the other cards are disabled or enabled with it.
        m_busyService = on ? std::optional<QString>(service) : std::nullopt;
        showState();
    };
    host.message = ActionMessage::ReplaceCurrent;
    return host;
}

// Not a coroutine itself: it returns the task of runConfirmedAction(). The callbacks therefore
// capture `service` by value, as this function's own parameter is gone once it returns.
QCoro::Task<void> TelegramGroupsScreen::saveGroup(QString service)
{
    ConfirmedAction action;
    action.call = [this, service](const auth::IdentityConfirmation *) -> QCoro::Task<json::Object> {
        // The fields are read when the request is made and not when the action is put together.
        const Card &c = m_cards[service];
        json::Object body = telegramGroupBody(c.token->text(), c.chat->text());
        co_return co_await TelegramApi(m_services.client).saveTelegramGroup(service, std::move(body));
    };
    action.apply = [this, service](json::Object reply) {
        applyTelegramGroupsReply(readTelegramGroupsReply(reply));
        const l10n::AppLocalizations &l = l10n::catalogueOf(this);
        // Has to follow the apply above, which stores the new status. A save can succeed while the
        // group is still not ready, for instance with rights missing, and then gets the other
        // message.
        const bool ready = m_groupsByService.value(service).status == TelegramGroupStatus::Ready;
        return ready ? l.tgGroupReady() : l.tgGroupNotReady();
    };
    return runConfirmedAction(actionHost(service), std::move(action));
}

QCoro::Task<void> TelegramGroupsScreen::removeGroup(QString service)
{
    ConfirmedAction action;
    // The question takes the key as a plain char pointer, so the bytes are captured in the
    // callback that hands the pointer out; a temporary would be gone before the dialog used it.
    const QByteArray confirmKey = removeConfirmKey(service).toLatin1();
    action.ask = [this, service, confirmKey] {
        const l10n::AppLocalizations &l = l10n::catalogueOf(this);
        ActionQuestion question;
        question.text = l.tgRemoveQuestion(telegramServiceTitle(l, service));
        question.confirm = l.tgRemove();
        question.confirmKey = confirmKey.constData();
        question.dialogKey = kRemoveDialog;
        return askActionQuestion(this, std::move(question));
    };
    action.call = [this, service](const auth::IdentityConfirmation *) -> QCoro::Task<json::Object> {
        co_return co_await TelegramApi(m_services.client).deleteTelegramGroup(service);
    };
    action.apply = [this](json::Object reply) {
        applyTelegramGroupsReply(readTelegramGroupsReply(reply));
        return QString();
    };
    return runConfirmedAction(actionHost(service), std::move(action));
}

// Takes the choice as it stands at the click; the check and the request use the same copies, so
// later edits cannot come between them.
QCoro::Task<void> TelegramGroupsScreen::saveAudience(QString service)
{
    const bool all = m_audienceAll.value(service, true);
    QList<qint64> ids(m_audienceGroupIds[service].begin(), m_audienceGroupIds[service].end());
    // A QSet has no fixed order, so sorting makes the same choice give the same request.
    std::sort(ids.begin(), ids.end());
    ConfirmedAction action;
    action.check = [this, all, ids] {
        // No groups without "all members" would let nobody join, so it is refused with a message
        // before any request. With `all` set an empty list is accepted.
        if (!all && ids.isEmpty()) {
            showMessageSnackBar(this, l10n::catalogueOf(this).companyTelegramAudienceRequired());
            return false;
        }
        return true;
    };
    action.call = [this, service, all, ids](const auth::IdentityConfirmation *) -> QCoro::Task<json::Object> {
        co_return co_await TelegramApi(m_services.client).saveTelegramAudience(service, all, ids);
    };
    action.apply = [this](json::Object reply) {
        applyTelegramGroupsReply(readTelegramGroupsReply(reply));
        return l10n::catalogueOf(this).tgAudienceSaved();
    };
    return runConfirmedAction(actionHost(service), std::move(action));
}

// The stored interval is not changed ahead of the reply; the new one arrives with
// applyTelegramGroupsReply() and moves the marked chip at the next redraw.
QCoro::Task<void> TelegramGroupsScreen::saveInterval(QString service, int minutes)
{
    ConfirmedAction action;
    action.call = [this, service, minutes](const auth::IdentityConfirmation *) -> QCoro::Task<json::Object> {
        co_return co_await TelegramApi(m_services.client).saveTelegramInterval(service, minutes);
    };
    action.apply = [this](json::Object reply) {
        applyTelegramGroupsReply(readTelegramGroupsReply(reply));
        return l10n::catalogueOf(this).tgIntervalSaved();
    };
    return runConfirmedAction(actionHost(service), std::move(action));
}

} // namespace company
