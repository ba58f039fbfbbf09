/*
 * Builds the widgets that the designer screens share and runs the restoring of a published
 * version. The action bars keep two copies of their controls, write texts, enabled state and label
 * visibility to both, and let the window width decide which copy is seen. For a restore,
 * runDesignerHistory() fetches the reply, readDesignerHistory() turns it into versions,
 * showDesignerHistorySheet() gives back the chosen entry, and a confirmed action asks, restores
 * and applies it. Theme-coloured icons of the sections and action bars are set in their restyle(),
 * so an owner calls it after construction and again when the theme changes.
 */
#include "company/common/designer_kit.h"

#include "api/error_texts.h"
#include "auth/confirm_identity.h"
#include "auth/session_state.h"
#include "company/common/confirmed_action.h"
#include "company/common/page_parts.h"
#include "core/json_coercion.h"
#include "l10n/catalogue.h"
#include "settings/display_settings.h"
#include "ui/dialogs.h"
#include "ui/keys.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_body.h"
#include "ui/widgets/page_scaffold.h"
#include "ui/widgets/tappable_row.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace company {

namespace {

// The round badge of a version: its icon over the version's own colour.
class VersionBadge : public QWidget {
public:
    // The colours and the icon name are fixed at construction; a badge that should look different
    // is a new badge.
    VersionBadge(QColor color, QColor ink, QString icon) : m_color(std::move(color)), m_ink(std::move(ink)), m_icon(std::move(icon))
    {
        setObjectName(QStringLiteral("designer-version-badge"));
        setFixedSize(ui::kIconSize + ui::kSpacingL, ui::kIconSize + ui::kSpacingL);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_color);
        p.drawEllipse(rect());
        // The glyph is smaller than the disc, and half of the leftover width and height on each
        // side centres it.
        const QPixmap glyph = ui::materialIcon(m_icon, m_ink, ui::kSmallIconSize).pixmap(ui::kSmallIconSize, ui::kSmallIconSize);
        p.drawPixmap((width() - ui::kSmallIconSize) / 2, (height() - ui::kSmallIconSize) / 2, glyph);
    }

private:
    QColor m_color;
    QColor m_ink;
    QString m_icon;
};

} // namespace

DesignerColorDot::DesignerColorDot() { setFixedSize(ui::kIconSize + ui::kSpacingXs, ui::kIconSize + ui::kSpacingXs); }

// An empty `color` is a valid state and brings the glyph back. The widget only stores the value
// and schedules a repaint; paintEvent() chooses what to draw.
void DesignerColorDot::setColor(std::optional<QColor> color)
{
    m_color = std::move(color);
    update();
}

void DesignerColorDot::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The scheme is read at each paint and not stored, so after a theme change a repaint is enough
    // to get the new outline and glyph colours.
    const ui::ColorScheme &c = ui::theme().colors();
    if (m_color) {
        p.setPen(QPen(c.outlineVariant, ui::kBorderWidth));
        p.setBrush(*m_color);
        // A pen is centred on the path it follows, so an ellipse on the bare rect would lose the
        // outer half of its outline to clipping. Moving each side in by 0.5 keeps a one-pixel
        // outline inside: a 28 px dot draws its path from 0.5 to 27.5.
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        return;
    }
    const QPixmap glyph =
        ui::materialIcon(QStringLiteral("auto_awesome"), c.onSurfaceVariant, ui::kSmallIconSize).pixmap(ui::kSmallIconSize, ui::kSmallIconSize);
    p.drawPixmap((width() - ui::kSmallIconSize) / 2, (height() - ui::kSmallIconSize) / 2, glyph);
}

// The chevron is not set here: the header has no icon until the owner calls restyle() or the
// section is first toggled.
DesignerSection::DesignerSection(const char *key, bool open)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, ui::kSpacingM);
    column->setSpacing(ui::kSpacingS);
    m_header = ui::keyed(new QToolButton, QString::fromLatin1(key));
    m_header->setCheckable(true);
    // The initial state is set before `toggled` is connected, so the handler does not run during
    // construction, when `m_content` does not exist yet. The content's first visibility is
    // therefore set by hand further down.
    m_header->setChecked(open);
    m_header->setAutoRaise(true);
    m_header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_header->setFont(ui::font(ui::TextRole::SectionTitle));
    column->addWidget(m_header);
    m_content = new QWidget;
    m_body = new QVBoxLayout(m_content);
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(ui::kSpacingM);
    // Adding the content to the layout gives it this section as parent. That has to come before
    // setVisible(), because showing a widget without a parent opens it as a window of its own.
    column->addWidget(m_content);
    m_content->setVisible(open);
    // The chevron depends on the open state, so each toggle has to redraw the icon as well as show
    // or hide the content.
    QObject::connect(m_header, &QToolButton::toggled, this, [this](bool on) {
        m_content->setVisible(on);
        restyle();
    });
}

// The header's checked state is the only record of whether the section is open; there is no
// separate flag to keep in step.
bool DesignerSection::isOpen() const { return m_header->isChecked(); }

void DesignerSection::setTitle(const QString &title) { m_header->setText(title); }

void DesignerSection::restyle()
{
    m_header->setIcon(ui::materialIcon(isOpen() ? QStringLiteral("expand_less") : QStringLiteral("expand_more"),
                                       ui::theme().colors().onSurface, ui::kIconSize));
}

// Builds both copies of the controls but leaves open which one is seen: place() has to be called
// once before the choice holds. The bottom bar has no parent until the owner puts it into a
// layout, which must happen before place(), since showing a parentless widget opens a separate
// window. The top and bottom copies share their keys, so a key alone does not tell them apart.
DesignerActionBars::DesignerActionBars(ui::PageScaffold &scaffold, DesignerActionKeys keys, QObject *parent)
    : QObject(parent)
{
    m_topActions = new QWidget;
    auto *top = new QHBoxLayout(m_topActions);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(ui::kSpacingS);
    m_topUnpublished = ui::keyed(ui::label(ui::TextRole::BodyStrong), QString::fromLatin1(keys.unpublished));
    m_topHistory = ui::keyed(ui::textButton(), QString::fromLatin1(keys.history));
    m_topReset = ui::keyed(ui::textButton(), QString::fromLatin1(keys.reset));
    m_topSave = ui::keyed(ui::button(ui::ButtonRole::Outlined), QString::fromLatin1(keys.save));
    m_topPublish = ui::keyed(ui::filledButton(), QString::fromLatin1(keys.publish));
    for (QWidget *w : {static_cast<QWidget *>(m_topUnpublished), static_cast<QWidget *>(m_topHistory),
                       static_cast<QWidget *>(m_topReset), static_cast<QWidget *>(m_topSave),
                       static_cast<QWidget *>(m_topPublish)}) {
        // Fixed sizes keep the actions at their natural width in the page bar; the title is the
        // part that shrinks, see designerTitle().
        w->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        top->addWidget(w);
    }
    scaffold.bar()->addAction(m_topActions);

    m_bottomBar = ui::keyed(new QFrame, QString::fromLatin1(keys.bottomBar));
    auto *bottom = new QVBoxLayout(m_bottomBar);
    bottom->setContentsMargins(ui::kSpacingL, ui::kSpacingS, ui::kSpacingL, ui::kSpacingS);
    bottom->setSpacing(ui::kSpacingXs);
    m_bottomUnpublished = ui::keyed(ui::label(ui::TextRole::BodyStrong), QString::fromLatin1(keys.unpublished));
    bottom->addWidget(m_bottomUnpublished);
    auto *row = new QHBoxLayout;
    row->setSpacing(ui::kSpacingS);
    m_bottomHistory = flatIconButton(QString::fromLatin1(keys.history));
    m_bottomReset = flatIconButton(QString::fromLatin1(keys.reset));
    m_bottomSave = ui::keyed(ui::button(ui::ButtonRole::Outlined), QString::fromLatin1(keys.save));
    m_bottomPublish = ui::keyed(ui::filledButton(), QString::fromLatin1(keys.publish));
    row->addWidget(m_bottomHistory);
    row->addWidget(m_bottomReset);
    for (QPushButton *b : {m_bottomSave, m_bottomPublish}) {
        // With the Ignored policy the length of the text has no say in the width, and the equal
        // stretch of 1 splits what the two icon buttons leave into halves. A long translation of
        // one label therefore neither squeezes the other button nor widens the window.
        b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        row->addWidget(b, 1);
    }
    bottom->addLayout(row);

    // Both copies of an action raise the same signal, so the owner connects once and need not know
    // which bar is showing. The casts give the two button classes a common type for the list.
    for (QAbstractButton *b : {static_cast<QAbstractButton *>(m_topHistory), static_cast<QAbstractButton *>(m_bottomHistory)})
        connect(b, &QAbstractButton::clicked, this, &DesignerActionBars::historyRequested);
    for (QAbstractButton *b : {static_cast<QAbstractButton *>(m_topReset), static_cast<QAbstractButton *>(m_bottomReset)})
        connect(b, &QAbstractButton::clicked, this, &DesignerActionBars::resetRequested);
    for (QAbstractButton *b : {static_cast<QAbstractButton *>(m_topSave), static_cast<QAbstractButton *>(m_bottomSave)})
        connect(b, &QAbstractButton::clicked, this, &DesignerActionBars::saveRequested);
    for (QAbstractButton *b : {static_cast<QAbstractButton *>(m_topPublish), static_cast<QAbstractButton *>(m_bottomPublish)})
        connect(b, &QAbstractButton::clicked, this, &DesignerActionBars::publishRequested);
}

void DesignerActionBars::setTexts(const DesignerActionTexts &texts)
{
    for (QLabel *label : {m_topUnpublished, m_bottomUnpublished})
        label->setText(texts.unpublished);
    // Kept apart from the buttons because in icon mode the top buttons hold an empty text, from
    // which the wording could not be read back.
    m_historyText = texts.history;
    m_resetText = texts.reset;
    m_topHistory->setText(m_topIconsOnly ? QString() : texts.history);
    m_topReset->setText(m_topIconsOnly ? QString() : texts.reset);
    // In icon mode the tooltip stands in for the missing text; in text mode it is cleared, as it
    // would only repeat the label. The accessible name is set in both modes, so a screen reader
    // can name a button that shows only an icon.
    for (auto [button, text] : {std::pair{m_topHistory, texts.history}, std::pair{m_topReset, texts.reset}}) {
        button->setToolTip(m_topIconsOnly ? text : QString());
        button->setAccessibleName(text);
    }
    m_bottomHistory->setToolTip(texts.history);
    m_bottomHistory->setAccessibleName(texts.history);
    m_bottomReset->setToolTip(texts.reset);
    m_bottomReset->setAccessibleName(texts.reset);
    for (QPushButton *b : {m_topSave, m_bottomSave})
        b->setText(texts.save);
    for (QPushButton *b : {m_topPublish, m_bottomPublish})
        b->setText(texts.publish);
}

// Switches the mode by running the current texts through setTexts() again. The flag has to be set
// first, because both setTexts() and restyle() read it.
void DesignerActionBars::setTopIconButtons(bool iconsOnly)
{
    m_topIconsOnly = iconsOnly;
    for (QPushButton *b : {m_topHistory, m_topReset})
        b->setIconSize(iconsOnly ? QSize(ui::kIconSize, ui::kIconSize) : QSize(ui::kSmallIconSize, ui::kSmallIconSize));
    // History and Reset come from the stored strings, the other three from the top widgets, which
    // show their text in both modes.
    setTexts({m_topUnpublished->text(), m_historyText, m_resetText, m_topSave->text(), m_topPublish->text()});
    restyle();
}

// The colours are baked into the icons and palettes at this moment, so a theme change has no
// effect on them until this runs again.
void DesignerActionBars::restyle()
{
    const ui::ColorScheme &c = ui::theme().colors();
    for (QLabel *label : {m_topUnpublished, m_bottomUnpublished}) {
        // Changes one role in a copy of the label's own palette, so its other colours stay as they
        // were.
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, c.tertiary);
        label->setPalette(pal);
    }
    m_topHistory->setIcon(ui::materialIcon(QStringLiteral("history"), c.primary, m_topIconsOnly ? ui::kIconSize : ui::kSmallIconSize));
    if (m_topIconsOnly)
        m_topReset->setIcon(ui::materialIcon(QStringLiteral("restart_alt"), c.primary, ui::kIconSize));
    m_bottomHistory->setIcon(ui::materialIcon(QStringLiteral("history"), c.onSurfaceVariant, ui::kIconSize));
    m_bottomReset->setIcon(ui::materialIcon(QStringLiteral("restart_alt"), c.onSurfaceVariant, ui::kIconSize));
}

// Meant to be called on every resize: it does nothing unless the width crosses the limit. A width
// of 720 selects the page bar, 719 the bottom bar.
void DesignerActionBars::place(int width)
{
    const bool topBar = width >= kDesignerTopBarActionsWidth;
    // `m_inTopBar` starts as false, so without `m_placed` a first call with a width of 600 would
    // look like no change and return before either bar was hidden.
    if (m_placed && topBar == m_inTopBar)
        return;
    m_placed = true;
    m_inTopBar = topBar;
    m_topActions->setVisible(topBar);
    m_bottomBar->setVisible(!topBar);
}

// Sets both labels whichever bar is showing. The one in the hidden bar stays unseen with its
// parent and is already right when place() swaps the bars.
void DesignerActionBars::setUnpublished(bool on)
{
    m_topUnpublished->setVisible(on);
    m_bottomUnpublished->setVisible(on);
}

// Both copies get the same state, so nothing has to be set again when a resize swaps the bars.
void DesignerActionBars::setEnabled(bool idle, bool sendable)
{
    for (QWidget *w : {static_cast<QWidget *>(m_topHistory), static_cast<QWidget *>(m_topReset),
                       static_cast<QWidget *>(m_bottomHistory), static_cast<QWidget *>(m_bottomReset)})
        w->setEnabled(idle);
    for (QWidget *w : {static_cast<QWidget *>(m_topSave), static_cast<QWidget *>(m_topPublish),
                       static_cast<QWidget *>(m_bottomSave), static_cast<QWidget *>(m_bottomPublish)})
        w->setEnabled(sendable);
}

// Not a coroutine itself: it fills in the question and hands back the task of askActionQuestion(),
// which the caller awaits.
QCoro::Task<bool> confirmDesignerAction(QWidget *screen, QString question, const char *confirmKey, const char *cancelKey)
{
    ActionQuestion ask;
    ask.text = std::move(question);
    ask.confirm = l10n::catalogueOf(screen).confirm();
    ask.confirmKey = confirmKey;
    ask.cancelKey = cancelKey;
    return askActionQuestion(screen, std::move(ask));
}

// Tolerates a malformed reply: without a "versions" array the list stays empty, and entries that
// are not objects are skipped. With three entries of which one is a string, two versions remain,
// and a missing "limit" then becomes 2.
DesignerHistory readDesignerHistory(const json::Object &reply)
{
    DesignerHistory history;
    if (const json::Array *items = json::array(json::find(reply, QStringLiteral("versions"))))
        for (const json::Value &item : *items)
            if (item.is_object())
                history.versions << item.as_object();
    const json::Value *limit = json::find(reply, QStringLiteral("limit"));
    if (limit && limit->is_number())
        history.limit = limit->is_double() ? qint64(limit->as_double()) : limit->to_number<qint64>();
    else
        history.limit = history.versions.size();
    return history;
}

// Each Load button closes the sheet with its row's index, which is turned back into that row's
// entry afterwards. `sheet` is taken by value so that its rows live in the coroutine and can still
// be read once the user has chosen.
QCoro::Task<std::optional<json::Object>> showDesignerHistorySheet(QWidget *screen, DesignerHistorySheet sheet)
{
    const ui::ColorScheme &c = ui::theme().colors();
    auto *content = new QWidget;
    auto *outer = new QVBoxLayout(content);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *listContent = new QWidget;
    auto *column = new QVBoxLayout(listContent);
    column->setContentsMargins(ui::kSpacingL, 0, ui::kSpacingL, ui::kSpacingL);
    column->setSpacing(ui::kSpacingM);
    column->addWidget(ui::label(ui::TextRole::SectionTitle, sheet.heading));
    QLabel *kept = ui::label(ui::TextRole::Body, sheet.kept, ui::Tone::Muted);
    kept->setWordWrap(true);
    column->addWidget(kept);
    if (sheet.rows.isEmpty()) {
        QLabel *none = ui::label(ui::TextRole::Body, sheet.none);
        none->setAlignment(Qt::AlignCenter);
        column->addWidget(none);
    }
    for (int index = 0; index < sheet.rows.size(); ++index) {
        const DesignerVersionRow &version = sheet.rows[index];
        auto *row = ui::keyed(new QWidget, QString::fromLatin1(sheet.versionPrefix) + version.number);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(ui::kSpacingM);
        // A badge without its own ink gets a colour that contrasts with its fill.
        line->addWidget(new VersionBadge(version.badge, version.badgeInk.value_or(settings::contrastTextColor(version.badge)),
                                         version.icon));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(ui::kSpacingXxs);
        // The heading is shown as rich text, so the title and the live label are both escaped;
        // otherwise a "<" or "&" in them would be read as markup. Passing both values to one arg()
        // call fills the places in a single pass, so a "%2" inside a value is not replaced.
        QString title = sheet.versionTitle(version.number).toHtmlEscaped();
        if (version.live)
            title += QStringLiteral("&nbsp;&nbsp;<span style=\"color:%1; font-weight:600\">%2</span>")
                         .arg(c.primary.name(), sheet.liveNow.toHtmlEscaped());
        QLabel *heading = ui::label(ui::TextRole::BodyStrong, title);
        // Set explicitly because automatic detection could take a title without the span for plain
        // text and show its escapes, such as "&amp;", literally.
        heading->setTextFormat(Qt::RichText);
        texts->addWidget(heading);
        for (const QString &text : version.lines) {
            QLabel *detail = ui::label(ui::TextRole::BodySmall, text, ui::Tone::Muted);
            // These lines are not escaped, so plain text is what makes any markup in them appear
            // as typed.
            detail->setTextFormat(Qt::PlainText);
            texts->addWidget(detail);
        }
        line->addLayout(texts, 1);
        QPushButton *load = ui::keyed(ui::textButton(sheet.load), QString::fromLatin1(sheet.loadPrefix) + version.number);
        load->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // `index` is captured by value, as the loop variable changes and is gone by the time of a
        // click. With `row` as the context object, the connection ends when the row is destroyed.
        QObject::connect(load, &QPushButton::clicked, row, [row, index] { ui::popDialog(row, QVariant(index)); });
        line->addWidget(load);
        column->addWidget(row);
    }
    column->addStretch();
    QScrollArea *scroll = ui::keyed(ui::plainScrollArea(listContent), QString::fromLatin1(sheet.listKey));
    outer->addWidget(scroll);
    // Taken from the window's height when the sheet opens: a window 1000 px high allows 800 px. A
    // later resize does not change the limit.
    content->setMaximumHeight(int(screen->window()->height() * 0.8));
    const ui::RouteResult picked = co_await ui::showBottomSheet(screen, content);
    // Closing the sheet without a choice ends here; the check below covers a result that is not a
    // valid row index.
    if (!picked)
        co_return std::nullopt;
    bool ok = false;
    const int index = picked->toInt(&ok);
    if (!ok || index < 0 || index >= sheet.rows.size())
        co_return std::nullopt;
    co_return sheet.rows[index].entry;
}

QLabel *designerTitle(ui::PageScaffold &scaffold)
{
    QLabel *title = scaffold.bar()->titleLabel();
    // The Ignored policy leaves the text's width out of the layout's reckoning, so a long title
    // can shrink to nothing before the actions are squeezed. The vertical policy is kept as it
    // was.
    title->setSizePolicy(QSizePolicy::Ignored, title->sizePolicy().verticalPolicy());
    title->setMinimumWidth(0);
    return title;
}

ui::LoadingBody *designerLoadingBody(const char *loadingKey, const char *errorKey, QLabel *&error)
{
    auto *body = new ui::LoadingBody(loadingKey);
    error = ui::keyed(ui::label(ui::TextRole::Body), QString::fromLatin1(errorKey));
    error->setWordWrap(true);
    error->setAlignment(Qt::AlignCenter);
    error->setTextFormat(Qt::PlainText);
    // The stretches above and below the error label keep it vertically centred.
    body->column()->addStretch();
    body->column()->addWidget(error);
    body->column()->addStretch();
    return body;
}

// `loading` wins over `failure`, so a retry shows the ring even while the last error is still
// held; its text stays in the label until the next failure replaces it. An empty string in
// `failure` still counts as a failure. The editor is not added to the body here or in
// designerLoadingBody().
void showDesignerLoad(ui::LoadingBody *body, QLabel *error, QWidget *editor, bool loading, const std::optional<QString> &failure)
{
    if (loading) {
        body->setLoading(true);
    } else if (failure) {
        body->setLoading(false);
        error->setText(*failure);
    } else {
        body->setCurrentWidget(editor);
    }
}

// The three parts carry fixed object names, by which the owner can find them and fill them in: the
// labels start without text and the dot without a colour. `lineOut` may be null when no further
// controls are needed.
ui::TappableRow *designerColorRow(const QString &key, QHBoxLayout **lineOut)
{
    auto *row = ui::keyed(new ui::TappableRow, key);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(ui::kSpacingXs, ui::kSpacingXs, ui::kSpacingXs, ui::kSpacingXs);
    line->setSpacing(ui::kSpacingM);
    auto *dot = new DesignerColorDot;
    dot->setObjectName(QStringLiteral("dot"));
    line->addWidget(dot);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(ui::kSpacingXxs);
    QLabel *name = ui::label(ui::TextRole::Body);
    name->setObjectName(QStringLiteral("name"));
    QLabel *value = ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Muted);
    value->setObjectName(QStringLiteral("value"));
    texts->addWidget(name);
    texts->addWidget(value);
    line->addLayout(texts, 1);
    if (lineOut)
        *lineOut = line;
    return row;
}

// Takes `host` and `flow` by value, because the caller's copies may be gone while this waits for
// the network or the user. `mounted` is tested after the fetch and after the sheet, before the
// screen is touched again.
QCoro::Task<void> runDesignerHistory(ActionHost host, DesignerHistoryFlow flow)
{
    const ui::Generation::Ticket mounted = host.mount->ticket();
    // `busy` is optional; without it no other action is taken to be running.
    if (!mounted || !host.session->hasToken() || (host.busy && host.busy()))
        co_return;
    json::Object reply;
    try {
        reply = co_await flow.fetch();
        if (!mounted)
            co_return;
    } catch (const std::exception &e) {
        // A failure that arrives after the screen has gone is dropped, as there is nowhere left to
        // show it.
        if (mounted)
            showActionMessage(host, api::localizedErrorMessage(l10n::catalogueOf(host.screen), e));
        co_return;
    }
    const DesignerHistory history = readDesignerHistory(reply);
    const l10n::AppLocalizations &l = l10n::catalogueOf(host.screen);
    // Filled by position, so the order must match the struct: neighbouring fields share a type,
    // and swapping two of them would still compile. The title function holds `l` by reference,
    // which suits its use: it is called only while the rows are built, before the sheet is
    // awaited.
    DesignerHistorySheet sheet{flow.keys.list, flow.keys.versionPrefix, flow.keys.loadPrefix, l.authDesignVersionsHeading(),
                               l.authDesignVersionsKept(QString::number(history.limit)), l.authDesignNoVersions(),
                               [&l](const QString &number) { return l.authDesignVersion(number); }, l.authDesignLiveNow(),
                               l.authDesignLoad(), {}};
    for (const json::Object &version : history.versions) {
        DesignerVersionRow row;
        row.number = json::compactText(json::find(version, QStringLiteral("version")));
        const json::Value *live = json::find(version, QStringLiteral("live"));
        // Only a JSON true marks the live version; a 1 or the text "true" does not.
        row.live = live && live->is_bool() && live->as_bool();
        // `number` and `live` are already filled in for the callback, while `entry` is assigned
        // after it. The callback reads from `version`, and anything it put into `entry` would be
        // overwritten.
        flow.describe(version, row);
        row.entry = version;
        sheet.rows << std::move(row);
    }
    const std::optional<json::Object> picked = co_await showDesignerHistorySheet(host.screen, std::move(sheet));
    if (!mounted || !picked)
        co_return;
    // Read from the picked entry, since the rows were moved into the sheet.
    const QString number = json::compactText(json::find(*picked, QStringLiteral("version")));
    const std::optional<qint64> id = json::integer(json::find(*picked, QStringLiteral("id")));
    ConfirmedAction action;
    // Copied out because `host` is moved away at the end, while the lambdas still need the screen.
    QWidget *screen = host.screen;
    // The question is asked even when the version has no integer id, but the answer then counts as
    // no. `call` dereferences `id` and relies on that, so it must not run after a false answer.
    // The captures live in the lambda object and not in the coroutine's frame, and `id` is read
    // after the wait, so the object has to outlive the task.
    action.ask = [screen, number, id, keys = flow.keys]() -> QCoro::Task<bool> {
        const bool confirmed = co_await confirmDesignerAction(screen, l10n::catalogueOf(screen).authDesignRestoreQuestion(number),
                                                              keys.confirm, keys.cancel);
        co_return confirmed && id;
    };
    action.call = [restore = flow.restore, id](const auth::IdentityConfirmation *) { return restore(*id); };
    // Hands the restored reply to the owner first, then returns the message that names the
    // restored version.
    action.apply = [apply = flow.apply, screen, number](json::Object restored) {
        apply(std::move(restored));
        return l10n::catalogueOf(screen).authDesignRestored(number);
    };
    co_await runConfirmedAction(std::move(host), std::move(action));
}

} // namespace company
