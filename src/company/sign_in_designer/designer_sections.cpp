/*
 * Builds the controls that edit a sign-in page design and keeps them in step with the shared
 * designer state. A control changes nothing itself: its handler fills in a set of changes, edit()
 * lays them over the current design and hands the result to the state, and the state's change
 * signal brings control back to sync(), which writes the design into the widgets. Most widgets are
 * made once in build(), while element cards and text fields are replaced when what they were built
 * from no longer matches the state. The free functions hold the rules for contrast, reordering and
 * texts, and work on their arguments without touching widgets. The build step has to come before
 * texts, colours or state are applied, since those reach for the widgets it creates.
 */
#include "company/sign_in_designer/designer_sections.h"

#include "company/common/designer_kit.h"

#include "auth/sign_in_page_frame.h"
#include "company/common/page_parts.h"
#include "company/common/picture_painting.h"
#include "l10n/catalogue.h"
#include "settings/auth_design_theme.h"
#include "settings/color_picker_dialog.h"
#include "settings/display_settings.h"
#include "ui/async.h"
#include "ui/keys.h"
#include "ui/rounded_box.h"
#include "ui/style.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/label.h"
#include "ui/widgets/segmented_choice.h"
#include "ui/widgets/tappable_row.h"

#include <QCheckBox>
#include <QComboBox>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

namespace company {

using settings::SignInLayout;
using settings::SignInElementPosition;
using settings::SignInElementStyle;
using L = l10n::AppLocalizations;

namespace {

// The order counts: build() lays out the colour rows in it, and setRoleColor() sorts the stored
// colours by it.
const QStringList kRoles{"primary", "accent", "background", "card", "heading", "text", "link"};
// The elements whose cards get a style drop-down in rebuildElements(); the others offer only
// visibility and position.
const QStringList kStyledElements{"reset", "register", "legal", "support", "telegram"};

// A key without a translation is returned as it is, so a card, its grip and its switch still have
// a name.
QString elementLabel(const L &l, const QString &key)
{
    if (key == u"language") return l.authDesignElementLanguage();
    if (key == u"server") return l.authDesignElementServer();
    if (key == u"welcome") return l.authDesignElementWelcome();
    if (key == u"remember") return l.authDesignElementRemember();
    if (key == u"google") return l.authDesignElementGoogle();
    if (key == u"reset") return l.authDesignElementReset();
    if (key == u"register") return l.authDesignElementRegister();
    if (key == u"legal") return l.authDesignElementLegal();
    if (key == u"support") return l.authDesignElementSupport();
    if (key == u"telegram") return l.authDesignElementTelegram();
    return key;
}

// The last return serves "link" and also anything unknown, so a role added to kRoles needs its own
// line here or its row is labelled as the link colour.
QString roleLabel(const L &l, const QString &role)
{
    if (role == u"primary") return l.authDesignRolePrimary();
    if (role == u"accent") return l.authDesignRoleAccent();
    if (role == u"background") return l.authDesignRoleBackground();
    if (role == u"card") return l.authDesignRoleCard();
    if (role == u"heading") return l.authDesignRoleHeading();
    if (role == u"text") return l.authDesignRoleText();
    return l.authDesignRoleLink();
}

// The welcome text shares its label with the welcome element. The last return stands for
// "register_label" and for any key not listed above it.
QString textFieldLabel(const L &l, const QString &key)
{
    if (key == u"title") return l.authDesignTextTitle();
    if (key == u"subtitle") return l.authDesignTextSubtitle();
    if (key == u"welcome") return l.authDesignElementWelcome();
    if (key == u"login_label") return l.authDesignTextLogin();
    if (key == u"reset_label") return l.authDesignTextReset();
    return l.authDesignTextRegister();
}

// Copies the widget's palette and replaces only WindowText, the role a QLabel draws its text with,
// so the other colours stay as they were.
void setTextColor(QWidget *w, const QColor &color)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, color);
    w->setPalette(pal);
}

// The 56 px thumbnail of a design picture: its icon when unset, the picture once loaded
// (contained or covering), a broken-picture icon when it failed.
class PictureThumbnail : public QWidget {
public:
    // `contain` fits the whole picture into the square, as pictureRow() asks for the logo;
    // otherwise the picture fills the square and its overhang is cut off.
    PictureThumbnail(auth::SignInPictures &pictures, bool contain) : m_pictures(pictures), m_contain(contain)
    {
        setFixedSize(kDesignThumbnailSize, kDesignThumbnailSize);
    }
    void setPicture(std::optional<QString> id)
    {
        m_id = std::move(id);
        update();
    }
    // True only for a picture that is set and has failed; an unset one and one still on its way
    // both give false.
    bool showsBroken() const { return m_id && m_pictures.failed(*m_id); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ui::ColorScheme &c = ui::theme().colors();
        QPainter p(this);
        const QPainterPath shape = smoothRoundedFrame(p, QRectF(rect()), ui::kSpacingS);
        p.fillPath(shape, c.surfaceContainerHighest);
        // Asked for again at each paint. While there is no image yet this is null, and the
        // pictureArrived handler in DesignerSections repaints the thumbnail later.
        const QImage image = m_id ? m_pictures.picture(*m_id) : QImage();
        if (!image.isNull()) {
            p.setClipPath(shape);
            // With a 56 px square, a 200 x 100 picture becomes 56 x 28 when contained and is drawn
            // at (0, 14). When covering it becomes 112 x 56 and starts at x = -28; the clip path
            // set above cuts off the 28 px on either side.
            const QSize scaled =
                image.size().scaled(size(), m_contain ? Qt::KeepAspectRatio : Qt::KeepAspectRatioByExpanding);
            p.drawImage(QRect((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(), scaled.height()),
                        image);
            return;
        }
        // The empty name is the third case: a picture is set but has neither arrived nor failed,
        // and only the plain tile is shown.
        const QString icon = !m_id ? QStringLiteral("image") : showsBroken() ? QStringLiteral("broken_image") : QString();
        if (icon.isEmpty())
            return;
        const QPixmap glyph = ui::materialIcon(icon, c.onSurfaceVariant, ui::kIconSize).pixmap(ui::kIconSize, ui::kIconSize);
        p.drawPixmap((width() - ui::kIconSize) / 2, (height() - ui::kIconSize) / 2, glyph);
    }

private:
    auth::SignInPictures &m_pictures;
    bool m_contain;
    std::optional<QString> m_id;
};

// A layout card: icon, title and description; the current one framed in the primary colour
// with a check mark.
class LayoutCard : public ui::TappableRow {
public:
    LayoutCard(SignInLayout layout) : m_layout(layout)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(ui::kSpacingM, ui::kSpacingM, ui::kSpacingM, ui::kSpacingM);
        row->setSpacing(ui::kSpacingM);
        m_icon = new QLabel;
        row->addWidget(m_icon, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(ui::kSpacingXxs);
        m_title = ui::label(ui::TextRole::BodyStrong);
        m_text = ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Muted);
        m_text->setWordWrap(true);
        texts->addWidget(m_title);
        texts->addWidget(m_text);
        row->addLayout(texts, 1);
        m_check = new QLabel;
        row->addWidget(m_check, 0, Qt::AlignVCenter);
        // The checked state is what marks the current card; paintEvent() reads it to choose the
        // frame's width and colour.
        setCheckable(true);
    }
    // The visible texts sit in child labels, so the button itself needs the title as its
    // accessible name.
    void setTexts(const QString &title, const QString &text)
    {
        m_title->setText(title);
        m_text->setText(text);
        setAccessibleName(title);
    }
    // The icons are pixmaps tinted with the colours of this moment, so this has to run again after
    // a theme change even if the choice is the same; restyle() sees to that by ending in sync().
    void setCurrent(bool current)
    {
        setChecked(current);
        const ui::ColorScheme &c = ui::theme().colors();
        m_icon->setPixmap(ui::materialIcon(designLayoutIcon(m_layout), current ? c.primary : c.onSurfaceVariant, ui::kIconSize)
                              .pixmap(ui::kIconSize, ui::kIconSize));
        m_check->setPixmap(current ? ui::materialIcon(QStringLiteral("check_circle"), c.primary, ui::kIconSize).pixmap(ui::kIconSize, ui::kIconSize)
                                   : QPixmap());
        update();
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // The base row paints first so that the frame lies on top of whatever it draws.
        ui::TappableRow::paintEvent(event);
        const ui::ColorScheme &c = ui::theme().colors();
        QPainter p(this);
        const int border = isChecked() ? 2 * ui::kBorderWidth : ui::kBorderWidth;
        ui::paintRoundedBox(p, QRectF(rect()), {QColor(), isChecked() ? c.primary : c.outline, ui::kRadiusL, qreal(border)});
    }

private:
    SignInLayout m_layout;
    QLabel *m_icon, *m_title, *m_text, *m_check;
};

// The column of element cards; while a card's grip is dragged, a line shows where it would land.
class ElementList : public QWidget {
public:
    ElementList()
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(ui::kSpacingS);
    }
    // The slot for a drop at `y`: before the first card whose middle lies below it, else the end.
    int slotAt(int y) const
    {
        // Slots count the gaps between the cards, with the dragged card still in its place. With
        // middles at 20, 60 and 100, y = 70 gives slot 2 and y = 130 gives slot 3, the end.
        // moveDesignElement() makes up for the dragged card leaving its old place.
        int slot = 0;
        for (QWidget *card : cards()) {
            if (y < card->geometry().center().y())
                return slot;
            ++slot;
        }
        return slot;
    }
    // -1 hides the line.
    void showDropSlot(int slot)
    {
        // Every mouse move during a drag ends up here, so an unchanged slot must not cause a
        // repaint.
        if (slot == m_dropSlot)
            return;
        m_dropSlot = slot;
        update();
    }
    int dropSlot() const { return m_dropSlot; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_dropSlot < 0)
            return;
        const QList<QWidget *> shown = cards();
        // Between two cards the line is centred in the gap: half the layout spacing above the card
        // that the dropped one would precede. The half matches the kSpacingS spacing set in the
        // constructor, so both have to change together.
        int y = 0;
        if (shown.isEmpty())
            y = 0;
        else if (m_dropSlot < shown.size())
            y = shown[m_dropSlot]->geometry().top() - ui::kSpacingS / 2;
        else
            y = shown.last()->geometry().bottom() + ui::kSpacingS / 2;
        QPainter p(this);
        p.fillRect(QRect(0, y - ui::kBorderWidth, width(), 2 * ui::kBorderWidth), ui::theme().colors().primary);
    }

private:
    // Child order is the order in which rebuildElements() added the cards, which is the order of
    // the design. The "elementIndex" property tells a card from other children, and the cast drops
    // the layout, which is a child object too.
    QList<QWidget *> cards() const
    {
        QList<QWidget *> found;
        for (QObject *child : children()) {
            auto *card = qobject_cast<QWidget *>(child);
            if (card && card->property("elementIndex").isValid() && !card->isHidden())
                found << card;
        }
        return found;
    }

    // -1 means that no drag is showing a place.
    int m_dropSlot = -1;
};

// The grip of an element card: dragging it moves the card to where the mouse lets go (the list
// shows the place meanwhile; Escape cancels); Up and Down move the card by keyboard.
class DragHandle : public QToolButton {
public:
    // `index` is the card's place when it was built and is never updated; it stays right because a
    // changed element list replaces the cards and their grips. `moveTo` takes a slot in the sense
    // of ElementList::slotAt(), not a final index.
    DragHandle(int index, std::function<void(int slot)> moveTo) : m_index(index), m_moveTo(std::move(moveTo))
    {
        setAutoRaise(true);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::OpenHandCursor);
        setIconSize(QSize(ui::kIconSize, ui::kIconSize));
        // The colour is fixed at construction, which is why restyle() forces the cards to be built
        // again.
        setIcon(ui::materialIcon(QStringLiteral("drag_indicator"), ui::theme().colors().onSurfaceVariant, ui::kIconSize));
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        // A left press is kept from QToolButton, so the grip does not act as an ordinary button.
        // Only the press point is noted here; the drag begins once the mouse has moved far enough.
        if (event->button() != Qt::LeftButton)
            return QToolButton::mousePressEvent(event);
        m_pressAt = event->position().toPoint();
        m_pressed = true;
        m_dragging = false;
        // With the focus on the grip, keyPressEvent() receives the Escape that cancels a drag.
        setFocus(Qt::MouseFocusReason);
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!m_pressed || !(event->buttons() & Qt::LeftButton))
            return;
        // Small jitters during a click do not count as a drag. Once dragging, the distance is no
        // longer checked, so going back to the press point keeps the drag alive.
        if (!m_dragging && (event->position().toPoint() - m_pressAt).manhattanLength() < QApplication::startDragDistance())
            return;
        ElementList *elements = list();
        if (!elements)
            return;
        if (!m_dragging) {
            m_dragging = true;
            setCursor(Qt::ClosedHandCursor);
        }
        // The event position is relative to the grip while slotAt() expects list coordinates.
        // mapTo() requires the target to be an ancestor, which list() guarantees.
        elements->showDropSlot(elements->slotAt(mapTo(elements, event->position().toPoint()).y()));
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // After Escape m_pressed is already false, so letting go of the button then takes this way
        // out and moves nothing.
        if (event->button() != Qt::LeftButton || !m_pressed)
            return QToolButton::mouseReleaseEvent(event);
        m_pressed = false;
        // A press and release without a drag leaves the order alone; it has only given the grip
        // the focus.
        if (!m_dragging)
            return;
        m_dragging = false;
        setCursor(Qt::OpenHandCursor);
        ElementList *elements = list();
        if (!elements)
            return;
        // The slot is worked out from the release position rather than from the last line shown,
        // so the final movement counts. The line is cleared before the move, while the list still
        // holds the cards it was measured against.
        const int slot = elements->slotAt(mapTo(elements, event->position().toPoint()).y());
        elements->showDropSlot(-1);
        // The move rebuilds the cards; this grip leaves once the event is handled.
        m_moveTo(slot);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (m_dragging && event->key() == Qt::Key_Escape) {
            m_dragging = false;
            // Clearing m_pressed as well makes later mouse moves do nothing until a new press;
            // otherwise the drag would start again with the button still held down.
            m_pressed = false;
            setCursor(Qt::OpenHandCursor);
            if (ElementList *elements = list())
                elements->showDropSlot(-1);
        } else if (event->key() == Qt::Key_Up && m_index > 0) {
            // The slot before the previous card. On the first card the condition fails and the key
            // goes on to QToolButton.
            m_moveTo(m_index - 1);
        } else if (event->key() == Qt::Key_Down) {
            // The slot after the next card, counted with this card still in place: card 1 asks for
            // slot 3 and ends at index 2. On the last card the slot is clamped, the order comes
            // out the same and dropElement() drops the edit.
            m_moveTo(m_index + 2);
        } else {
            QToolButton::keyPressEvent(event);
        }
    }

private:
    ElementList *list() const
    {
        // ElementList does not declare Q_OBJECT, so dynamic_cast finds it where qobject_cast could
        // not. A card taken out of the list by rebuildElements() has no such ancestor any more,
        // hence the null checks in the callers.
        for (QWidget *w = parentWidget(); w; w = w->parentWidget())
            if (auto *found = dynamic_cast<ElementList *>(w))
                return found;
        return nullptr;
    }

    int m_index;
    std::function<void(int)> m_moveTo;
    QPoint m_pressAt;
    bool m_pressed = false;
    bool m_dragging = false;
};

} // namespace

QString designLayoutIcon(SignInLayout layout)
{
    // There is no default case, so a compiler that checks switches over enums can point out a new
    // layout. The return after the switch covers values outside the enum.
    switch (layout) {
    case SignInLayout::Centered: return QStringLiteral("portrait");
    case SignInLayout::Split: return QStringLiteral("vertical_split");
    case SignInLayout::FullImage: return QStringLiteral("wallpaper");
    case SignInLayout::Minimal: return QStringLiteral("short_text");
    }
    return QStringLiteral("portrait");
}

// Returns the keys of the roles that are too faint, plus "button" for the button label; an empty
// list means that nothing was found. `base` supplies the colours the design leaves open, so the
// same design can give different results over a light and a dark theme.
QStringList designContrastProblems(const settings::SignInPageDesign &design, const ui::Theme &base)
{
    const settings::AuthDesignTheme theme = settings::authDesignThemeData(design, base);
    // Texts are measured against the card they stand on: the chosen card colour, or the surface of
    // the resulting theme if none is chosen.
    const QColor card = design.color(QStringLiteral("card")).value_or(theme.colors.surface);
    QStringList problems;
    // Only colours set in the design are tested; a role left at its standard is skipped.
    for (const QString role : {QStringLiteral("text"), QStringLiteral("heading"), QStringLiteral("link")})
        if (const std::optional<QColor> color = design.color(role))
            if (settings::contrastRatio(*color, card) < kDesignContrastMinimum)
                problems << role;
    // The button is tested even if no primary colour was chosen, using the resulting theme, but
    // only in the filled style, where the label lies on the primary colour.
    if (design.buttonStyle == u"filled" &&
        settings::contrastRatio(theme.colors.onPrimary, theme.colors.primary) < kDesignContrastMinimum)
        problems << QStringLiteral("button");
    return problems;
}

QList<settings::SignInPageElement> moveDesignElement(QList<settings::SignInPageElement> elements, int from, int slot)
{
    // An index outside the list returns the list unchanged, which callers see as no move.
    if (from < 0 || from >= elements.size())
        return elements;
    // Slots run from 0 to size() inclusive, size() being the place after the last element.
    // Clamping also absorbs the index + 2 that the Down key sends from the last card.
    slot = std::clamp(slot, 0, int(elements.size()));
    const settings::SignInPageElement moved = elements.takeAt(from);
    // Taking the element out shifts everything behind it down by one, so a slot beyond `from` is
    // lowered by one. In [a, b, c, d], moving b (1) to slot 3 leaves [a, c, d] and inserts at 2,
    // giving [a, c, b, d]. Slots 1 and 2 both leave b where it was.
    elements.insert(slot > from ? slot - 1 : slot, moved);
    return elements;
}

QMap<QString, QMap<QString, QString>> withDesignText(QMap<QString, QMap<QString, QString>> texts, const QString &language,
                                                      const QString &key, const QString &value)
{
    // operator[] adds a bucket for a language that has none yet, so even a blank value can leave
    // an empty bucket behind. `texts` is a copy, and the caller's map is untouched.
    QMap<QString, QString> &bucket = texts[language];
    // Blank text removes the entry, so a cleared field counts as not set rather than as an empty
    // text. Other values are stored as typed, including spaces at the ends.
    if (value.trimmed().isEmpty())
        bucket.remove(key);
    else
        bucket.insert(key, value);
    return texts;
}

const QList<DesignTextField> &designTextFields()
{
    // Each entry holds the key, the maximum length and the number of lines; more than one line
    // makes rebuildTexts() use a multi-line editor. The fields appear in this order.
    static const QList<DesignTextField> fields{{"title", 60, 1},       {"subtitle", 140, 1},    {"welcome", 400, 4},
                                               {"login_label", 30, 1}, {"reset_label", 40, 1}, {"register_label", 40, 1}};
    return fields;
}

DesignerSections::DesignerSections(SignInDesignerState &state, QWidget *parent)
    : ui::Screen(parent), m_state(state), m_pictures(new auth::SignInPictures(this))
{
    // The thumbnails made here keep a reference to m_pictures, so that object is created in the
    // initialiser list before this call.
    build();
    connect(&m_state, &ui::Notifier::changed, this, &DesignerSections::sync);
    // An arriving picture changes nothing in the design, so repainting the thumbnails is enough
    // and sync() is not needed.
    connect(m_pictures, &auth::SignInPictures::pictureArrived, this, [this] {
        for (QWidget *thumbnail : m_thumbnails)
            thumbnail->update();
    });
    applyTextsAndStyle();
}

// The one way by which the controls here change the design. The changes are laid over the design
// as it is now, so a handler sets only the fields it means to change.
void DesignerSections::edit(const settings::SignInPageDesignChanges &changes)
{
    m_state.updateDesign(m_state.design().copyWith(changes));
}

void DesignerSections::build()
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // build() and retranslate() address the sections by index, so a new or moved section needs its
    // number changed in both.
    const char *keys[] = {kLayoutSection, kThemeSection, kElementsSection, kTextSection};
    for (int i = 0; i < 4; ++i) {
        auto *section = new DesignerSection(keys[i], i < 3);
        m_sections << section;
        column->addWidget(section);
    }

    // Layout and pictures.
    QVBoxLayout *layout = m_sections[0]->body();
    // The cards are matched by position, not by kind: the titles and texts in retranslate() and
    // the `layouts` array in sync() must list the layouts in this same order.
    for (SignInLayout kind : {SignInLayout::Centered, SignInLayout::Split, SignInLayout::FullImage, SignInLayout::Minimal}) {
        auto *card = ui::keyed(new LayoutCard(kind), QString::fromLatin1(kLayoutPrefix) + settings::signInLayoutKey(kind));
        connect(card, &QAbstractButton::clicked, this, [this, kind] {
            settings::SignInPageDesignChanges changes;
            changes.layout = kind;
            edit(changes);
        });
        m_layoutCards << card;
        layout->addWidget(card);
    }
    layout->addWidget(pictureRow(QStringLiteral("logo")));
    m_logoSizeLabel = ui::keyed(ui::label(ui::TextRole::BodyStrong), QString::fromLatin1(kLogoSizeLabel));
    layout->addWidget(m_logoSizeLabel);
    m_logoSize = ui::keyed(new ui::SegmentedChoice, QString::fromLatin1(kLogoSize));
    m_logoSize->setFitsLabels(true);
    layout->addWidget(m_logoSize);
    connect(m_logoSize, &ui::SegmentedChoice::changed, this, [this](const QVariant &value) {
        settings::SignInPageDesignChanges changes;
        changes.logoSize = value.toString();
        edit(changes);
    });
    layout->addWidget(pictureRow(QStringLiteral("background")));
    m_backgroundUnused = ui::keyed(ui::label(ui::TextRole::BodySmall), QString::fromLatin1(kBackgroundUnused));
    m_backgroundUnused->setWordWrap(true);
    layout->addWidget(m_backgroundUnused);
    m_overlayLabel = ui::keyed(ui::label(ui::TextRole::Body), QString::fromLatin1(kOverlayLabel));
    layout->addWidget(m_overlayLabel);
    m_overlay = ui::keyed(new QSlider(Qt::Horizontal), QString::fromLatin1(kOverlay));
    // The slider counts steps, not values: position 3 stands for 3 * kDesignOverlayStep. The
    // handler below multiplies by the step and sync() divides by it, so the user can pick only
    // whole steps.
    m_overlay->setRange(0, kDesignOverlayMax / kDesignOverlayStep);
    m_overlay->setPageStep(1);
    layout->addWidget(m_overlay);
    // valueChanged also fires when code moves the slider, which is why sync() blocks its signals
    // while setting it.
    connect(m_overlay, &QSlider::valueChanged, this, [this](int steps) {
        settings::SignInPageDesignChanges changes;
        changes.overlay = steps * kDesignOverlayStep;
        edit(changes);
    });

    // Theme.
    QVBoxLayout *theme = m_sections[1]->body();
    m_modeLabel = ui::label(ui::TextRole::BodyStrong);
    theme->addWidget(m_modeLabel);
    m_mode = ui::keyed(new ui::SegmentedChoice, QString::fromLatin1(kMode));
    m_mode->setFitsLabels(true);
    theme->addWidget(m_mode);
    connect(m_mode, &ui::SegmentedChoice::changed, this, [this](const QVariant &value) {
        settings::SignInPageDesignChanges changes;
        changes.mode = value.toString();
        edit(changes);
    });
    for (const QString &role : kRoles)
        theme->addWidget(colorRow(role));
    m_contrast = ui::keyed(ui::label(ui::TextRole::BodySmall), QString::fromLatin1(kContrast));
    m_contrast->setWordWrap(true);
    theme->addWidget(m_contrast);
    m_buttonStyleLabel = ui::label(ui::TextRole::BodyStrong);
    theme->addWidget(m_buttonStyleLabel);
    m_buttonStyle = ui::keyed(new ui::SegmentedChoice, QString::fromLatin1(kButtonStyle));
    m_buttonStyle->setFitsLabels(true);
    theme->addWidget(m_buttonStyle);
    connect(m_buttonStyle, &ui::SegmentedChoice::changed, this, [this](const QVariant &value) {
        settings::SignInPageDesignChanges changes;
        changes.buttonStyle = value.toString();
        edit(changes);
    });
    m_radiusLabel = ui::keyed(ui::label(ui::TextRole::Body), QString::fromLatin1(kRadiusLabel));
    theme->addWidget(m_radiusLabel);
    m_radius = ui::keyed(new QSlider(Qt::Horizontal), QString::fromLatin1(kRadius));
    // Counts steps in the same way as the overlay slider; the handler turns them into a double
    // because the design holds the radius as one.
    m_radius->setRange(0, kDesignRadiusMax / kDesignRadiusStep);
    m_radius->setPageStep(1);
    theme->addWidget(m_radius);
    connect(m_radius, &QSlider::valueChanged, this, [this](int steps) {
        settings::SignInPageDesignChanges changes;
        changes.radius = double(steps * kDesignRadiusStep);
        edit(changes);
    });

    // Elements.
    QVBoxLayout *elements = m_sections[2]->body();
    m_elementsHelp = ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Muted);
    m_elementsHelp->setWordWrap(true);
    elements->addWidget(m_elementsHelp);
    m_googleWarning = ui::keyed(ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Error), QString::fromLatin1(kGoogleWarning));
    m_googleWarning->setWordWrap(true);
    elements->addWidget(m_googleWarning);
    // Stays empty here; the first sync() that finds elements other than m_builtElements fills it.
    m_elementList = new ElementList;
    elements->addWidget(m_elementList);

    // Text.
    QVBoxLayout *text = m_sections[3]->body();
    m_textHelp = ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Muted);
    m_textHelp->setWordWrap(true);
    text->addWidget(m_textHelp);
    m_language = ui::keyed(new ui::SegmentedChoice, QString::fromLatin1(kLanguage));
    m_language->setFitsLabels(true);
    text->addWidget(m_language);
    // The language being edited belongs to the designer state and not to the design, so it
    // bypasses edit() and does not alter the draft.
    connect(m_language, &ui::SegmentedChoice::changed, this,
            [this](const QVariant &value) { m_state.setTextLanguage(value.toString()); });
    // The container lasts as long as the page, while rebuildTexts() replaces its content for each
    // language.
    m_textFields = new QWidget;
    auto *fields = new QVBoxLayout(m_textFields);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setSpacing(ui::kSpacingM);
    text->addWidget(m_textFields);
}

// `kind` is "logo" or "background". It ends the object names and is the key of every map filled
// here, through which retranslate() and sync() find the widgets again; the icons follow in
// restyle().
QWidget *DesignerSections::pictureRow(const QString &kind)
{
    auto *row = ui::keyed(new QWidget, QString::fromLatin1(kPicturePrefix) + kind);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(ui::kSpacingM);
    auto *thumbnail = new PictureThumbnail(*m_pictures, kind == u"logo");
    m_thumbnails.insert(kind, thumbnail);
    line->addWidget(thumbnail);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(ui::kSpacingXxs);
    m_pictureTitles.insert(kind, ui::label(ui::TextRole::BodyStrong));
    m_pictureHints.insert(kind, ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Muted));
    m_pictureHints[kind]->setWordWrap(true);
    texts->addWidget(m_pictureTitles[kind]);
    texts->addWidget(m_pictureHints[kind]);
    line->addLayout(texts, 1);
    QToolButton *remove = flatIconButton(QString::fromLatin1(kRemovePrefix) + kind);
    QToolButton *upload = flatIconButton(QString::fromLatin1(kUploadPrefix) + kind);
    m_removes.insert(kind, remove);
    m_uploads.insert(kind, upload);
    line->addWidget(remove);
    line->addWidget(upload);
    connect(remove, &QToolButton::clicked, this, [this, kind] {
        // sync() disables the button during a save as well; this check stops a click that arrives
        // before the button has been updated.
        if (m_state.saving())
            return;
        settings::SignInPageDesignChanges changes;
        // Assigning an empty optional is what asks for the picture to be removed. Leaving the
        // field alone would mean no change.
        if (kind == u"logo")
            changes.logo = std::optional<QString>();
        else
            changes.backgroundImage = std::optional<QString>();
        edit(changes);
    });
    // Nothing is chosen or uploaded here; whoever listens to the signal does that, and the new
    // picture shows up through the state and sync().
    connect(upload, &QToolButton::clicked, this, [this, kind] { Q_EMIT uploadRequested(kind); });
    return row;
}

// The row's parts are not kept in members. sync() and retranslate() look them up by the object
// names "dot", "value" and "name" and by the clear button's key, so those names must not change on
// one side only.
QWidget *DesignerSections::colorRow(const QString &role)
{
    QHBoxLayout *line = nullptr;
    ui::TappableRow *row = designerColorRow(QString::fromLatin1(kColorPrefix) + role, &line);
    QToolButton *clear = flatIconButton(QString::fromLatin1(kColorClearPrefix) + role);
    line->addWidget(clear);
    connect(clear, &QToolButton::clicked, this, [this, role] { setRoleColor(role, std::nullopt); });
    connect(row, &QAbstractButton::clicked, this, [this, role] {
        // The dialog starts from the role's own colour, or from the application's primary colour
        // if the role is at its standard.
        const QColor initial = m_state.design().color(role).value_or(ui::theme().colors().primary);
        // The lambda captures nothing and takes everything as parameters: a coroutine copies its
        // parameters into its own frame, while captures would live in the closure, which is gone
        // once the click handler returns and the dialog is still open.
        auto picking = [](DesignerSections *self, QString role, QColor initial) -> QCoro::Task<void> {
            // The page can be destroyed while the dialog is open, so after the wait it is reached
            // only through this pointer.
            QPointer<DesignerSections> guard(self);
            const std::optional<settings::Argb> chosen = co_await settings::pickColor(self, initial.rgba());
            // Without a choice the design stays as it is. The alpha bits are forced on so that the
            // stored colour is opaque: 0x80FF0000 becomes 0xFFFF0000.
            if (guard && chosen)
                guard->setRoleColor(role, QColor::fromRgb(QRgb(*chosen) | 0xFF000000u));
        };
        ui::startDetached(this, picking(this, role, initial), "Choosing a sign-in colour failed: ");
    });
    m_colorRows.insert(role, row);
    return row;
}

void DesignerSections::setRoleColor(const QString &role, std::optional<QColor> color)
{
    QList<std::pair<QString, QColor>> colors = m_state.design().colors;
    // The old entry goes first in every case. With no new colour this is the whole job and the
    // role returns to its standard; with one, it prevents a second entry for the role.
    colors.removeIf([&role](const std::pair<QString, QColor> &entry) { return entry.first == role; });
    if (color) {
        // Kept in role order.
        int at = 0;
        // With accent (1) and text (5) stored, card (3) passes accent, stops at text and is
        // inserted between them, so the order in which colours were picked does not show in the
        // list. A role missing from kRoles has index -1 and is passed over.
        while (at < colors.size() && kRoles.indexOf(colors[at].first) < kRoles.indexOf(role))
            ++at;
        colors.insert(at, {role, *color});
    }
    settings::SignInPageDesignChanges changes;
    changes.colors = colors;
    edit(changes);
}

void DesignerSections::dropElement(int from, int slot)
{
    settings::SignInPageDesignChanges changes;
    changes.elements = moveDesignElement(m_state.design().elements, from, slot);
    // Dropping a card into the gap before or after itself yields the same list; the comparison
    // keeps that from counting as an edit.
    if (*changes.elements != m_state.design().elements)
        edit(changes);
}

void DesignerSections::retranslate()
{
    const L &l = l10n::catalogueOf(this);
    m_sections[0]->setTitle(l.authDesignLayoutSection());
    m_sections[1]->setTitle(l.authDesignThemeSection());
    m_sections[2]->setTitle(l.authDesignElementsSection());
    m_sections[3]->setTitle(l.authDesignTextSection());
    // In the order in which build() created the cards, as are the texts below; the loop pairs them
    // by index.
    const QStringList titles{l.authDesignLayoutCentered(), l.authDesignLayoutSplit(), l.authDesignLayoutFullImage(),
                             l.authDesignLayoutMinimal()};
    const QStringList texts{l.authDesignLayoutCenteredText(), l.authDesignLayoutSplitText(), l.authDesignLayoutFullImageText(),
                            l.authDesignLayoutMinimalText()};
    for (int i = 0; i < m_layoutCards.size(); ++i)
        static_cast<LayoutCard *>(m_layoutCards[i])->setTexts(titles[i], texts[i]);
    m_pictureTitles[QStringLiteral("logo")]->setText(l.authDesignLogo());
    m_pictureHints[QStringLiteral("logo")]->setText(l.authDesignLogoHint());
    m_pictureTitles[QStringLiteral("background")]->setText(l.authDesignBackground());
    m_pictureHints[QStringLiteral("background")]->setText(l.authDesignBackgroundHint());
    for (QToolButton *b : m_removes) {
        b->setToolTip(l.authDesignRemove());
        b->setAccessibleName(l.authDesignRemove());
    }
    for (QToolButton *b : m_uploads) {
        b->setToolTip(l.authDesignUpload());
        b->setAccessibleName(l.authDesignUpload());
    }
    m_logoSizeLabel->setText(l.authDesignLogoSize());
    // The first part of each option is the value stored in the design and must not be translated;
    // only the last is shown to the user.
    m_logoSize->setOptions({{QStringLiteral("small"), QString(), l.authDesignSmall()},
                            {QStringLiteral("medium"), QString(), l.authDesignMedium()},
                            {QStringLiteral("large"), QString(), l.authDesignLarge()}});
    m_backgroundUnused->setText(l.authDesignBackgroundUnused());
    m_modeLabel->setText(l.authDesignLightOrDark());
    m_mode->setOptions({{QStringLiteral("system"), QString(), l.authDesignModeSystem()},
                        {QStringLiteral("light"), QString(), l.authDesignModeLight()},
                        {QStringLiteral("dark"), QString(), l.authDesignModeDark()}});
    for (auto it = m_colorRows.begin(); it != m_colorRows.end(); ++it) {
        it.value()->findChild<QLabel *>(QStringLiteral("name"))->setText(roleLabel(l, it.key()));
        auto *clear = it.value()->findChild<QToolButton *>(QString::fromLatin1(kColorClearPrefix) + it.key());
        clear->setToolTip(l.authDesignStandard());
        clear->setAccessibleName(l.authDesignStandard());
    }
    m_buttonStyleLabel->setText(l.authDesignButtonStyle());
    m_buttonStyle->setOptions({{QStringLiteral("filled"), QString(), l.authDesignFilled()},
                               {QStringLiteral("outline"), QString(), l.authDesignOutline()},
                               {QStringLiteral("tonal"), QString(), l.authDesignSoft()}});
    m_elementsHelp->setText(l.authDesignElementsHelp());
    m_textHelp->setText(l.authDesignTextHelp());
    m_language->setOptions({{QStringLiteral("en"), QString(), l.authDesignLanguageEn()},
                            {QStringLiteral("ms"), QString(), l.authDesignLanguageMs()},
                            {QStringLiteral("zh"), QString(), l.authDesignLanguageZh()},
                            {QStringLiteral("zh_Hant"), QString(), l.authDesignLanguageZhHant()}});
    // The labels in element cards and text fields are set only when they are built. Forgetting
    // what was built makes the sync() below build them again in the new language.
    m_builtElements.clear();
    m_builtTextLanguage.clear();
    sync();
}

void DesignerSections::restyle()
{
    const ui::ColorScheme &c = ui::theme().colors();
    for (DesignerSection *section : m_sections)
        section->restyle();
    // Icons are rendered in a fixed colour, so a new theme needs new ones.
    for (QToolButton *b : m_removes)
        b->setIcon(ui::materialIcon(QStringLiteral("delete"), c.onSurfaceVariant, ui::kIconSize));
    for (QToolButton *b : m_uploads)
        b->setIcon(ui::materialIcon(QStringLiteral("upload"), c.primary, ui::kIconSize));
    for (auto it = m_colorRows.begin(); it != m_colorRows.end(); ++it)
        it.value()->findChild<QToolButton *>(QString::fromLatin1(kColorClearPrefix) + it.key())
            ->setIcon(ui::materialIcon(QStringLiteral("close"), c.onSurfaceVariant, ui::kSmallIconSize));
    setTextColor(m_backgroundUnused, c.tertiary);
    setTextColor(m_contrast, c.error);
    // The cards are built again because their grips hold tinted icons. m_builtTextLanguage is left
    // alone, so the text fields survive a theme change together with their cursor.
    m_builtElements.clear();
    sync();
}

// Writes the whole state into the controls and may run at any time, also after each typed
// character. It must not cause edits of its own, and it replaces cards and text fields only when
// it has to, so that the control in use is not lost.
void DesignerSections::sync()
{
    const L &l = l10n::catalogueOf(this);
    const settings::SignInPageDesign &design = m_state.design();
    const bool saving = m_state.saving();
    // Has to match the order of the cards in build(), since they are compared by index.
    const SignInLayout layouts[] = {SignInLayout::Centered, SignInLayout::Split, SignInLayout::FullImage, SignInLayout::Minimal};
    for (int i = 0; i < m_layoutCards.size(); ++i)
        static_cast<LayoutCard *>(m_layoutCards[i])->setCurrent(design.layout == layouts[i]);

    static_cast<PictureThumbnail *>(m_thumbnails[QStringLiteral("logo")])->setPicture(design.logo);
    static_cast<PictureThumbnail *>(m_thumbnails[QStringLiteral("background")])->setPicture(design.backgroundImage);
    m_removes[QStringLiteral("logo")]->setVisible(design.logo.has_value());
    m_removes[QStringLiteral("background")]->setVisible(design.backgroundImage.has_value());
    for (QToolButton *b : m_removes)
        b->setEnabled(!saving);
    for (QToolButton *b : m_uploads)
        b->setEnabled(!saving);
    m_logoSizeLabel->setVisible(design.logo.has_value());
    m_logoSize->setVisible(design.logo.has_value());
    m_logoSize->setSelected(design.logoSize);
    const bool background = design.backgroundImage.has_value();
    // The hint appears when a background is set but the layout is Centered or Minimal. The picture
    // itself stays in the design, so switching the layout does not lose it.
    m_backgroundUnused->setVisible(background && design.layout != SignInLayout::Split && design.layout != SignInLayout::FullImage);
    m_overlayLabel->setVisible(background);
    m_overlay->setVisible(background);
    m_overlayLabel->setText(l.authDesignDarken(QString::number(design.overlay)));
    {
        // Without the blocker, setValue() would report a change and the handler would write the
        // rounded value back: an overlay lying between two steps would be altered merely by being
        // shown.
        const QSignalBlocker block(m_overlay);
        m_overlay->setValue(qRound(design.overlay / double(kDesignOverlayStep)));
    }

    m_mode->setSelected(design.mode);
    for (auto it = m_colorRows.begin(); it != m_colorRows.end(); ++it) {
        const std::optional<QColor> color = design.color(it.key());
        // The cast is unchecked and relies on designerColorRow() giving the name "dot" only to a
        // DesignerColorDot.
        static_cast<DesignerColorDot *>(it.value()->findChild<QWidget *>(QStringLiteral("dot")))->setColor(color);
        it.value()->findChild<QLabel *>(QStringLiteral("value"))->setText(color ? settings::hexColorText(*color) : l.authDesignStandard());
        it.value()->findChild<QToolButton *>(QString::fromLatin1(kColorClearPrefix) + it.key())->setVisible(color.has_value());
    }
    // Measured over the theme the application shows now, which is also why restyle() has to end in
    // sync().
    const QStringList problems = designContrastProblems(design, ui::theme().current());
    m_contrast->setVisible(!problems.isEmpty());
    m_contrast->setText(l.authDesignHardToRead(problems.join(QStringLiteral(", "))));
    m_buttonStyle->setSelected(design.buttonStyle);
    m_radiusLabel->setText(l.authDesignCornerRounding(QString::number(qRound(design.radius))));
    {
        // The same protection as for the overlay: a radius between two steps is shown at the
        // nearest one but not written back.
        const QSignalBlocker block(m_radius);
        m_radius->setValue(qRound(design.radius / kDesignRadiusStep));
    }

    const qint64 googleOnly = m_state.googleOnlyMembers();
    // The warning needs both: the Google button hidden, and at least one member counted by
    // googleOnlyMembers().
    m_googleWarning->setVisible(!design.googleButtonElement().visible && googleOnly > 0);
    m_googleWarning->setText(l.authDesignGoogleWarning(QString::number(googleOnly)));
    // Comparing with the elements built last leaves the cards alone when something else changes,
    // so an edit elsewhere does not close a drop-down or take the focus from a card.
    if (design.elements != m_builtElements)
        rebuildElements();

    m_language->setSelected(m_state.textLanguage());
    // Compares the language and not the texts: each typed character changes the texts, and a
    // rebuild would then take the field away from under the cursor.
    if (m_state.textLanguage() != m_builtTextLanguage)
        rebuildTexts();
}

void DesignerSections::rebuildElements()
{
    const L &l = l10n::catalogueOf(this);
    const settings::SignInPageDesign &design = m_state.design();
    // Records what the cards are about to show, so the next sync() with the same elements leaves
    // them standing.
    m_builtElements = design.elements;
    QWidget *focused = focusWidget();
    // The focused control is about to be replaced. Its object name contains the element's key and
    // not its index, so its successor can be found even after the card has moved.
    const QString focusKey = focused && m_elementList->isAncestorOf(focused) ? focused->objectName() : QString();
    // A card's own switch or drop-down may be the sender of this change: the old cards leave the
    // list now and are destroyed once the event that changed them has been handled.
    for (QWidget *child : m_elementList->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        child->hide();
        // Losing its parent also takes the card out of the layout and out of ElementList::cards(),
        // so old cards no longer count when a drop slot is worked out.
        child->setParent(nullptr);
        child->deleteLater();
    }
    auto *list = static_cast<QVBoxLayout *>(m_elementList->layout());
    for (int index = 0; index < design.elements.size(); ++index) {
        const settings::SignInPageElement element = design.elements[index];
        const QString &key = element.key;
        auto *card = ui::keyed(new QWidget, QString::fromLatin1(kElementPrefix) + key);
        // Marks the widget as a card for ElementList::cards(), which skips children without this
        // property.
        card->setProperty("elementIndex", index);
        auto *column = new QVBoxLayout(card);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(ui::kSpacingXs);
        auto *top = new QHBoxLayout;
        top->setSpacing(ui::kSpacingS);
        // The captured index is valid for exactly as long as this set of cards, because a changed
        // order builds new ones.
        auto *handle = new DragHandle(index, [this, index](int slot) { dropElement(index, slot); });
        handle->setObjectName(QString::fromLatin1(kHandlePrefix) + key);
        handle->setToolTip(elementLabel(l, key));
        handle->setAccessibleName(elementLabel(l, key));
        top->addWidget(handle);
        top->addWidget(ui::label(ui::TextRole::Body, elementLabel(l, key)), 1);
        auto *show = ui::keyed(new QCheckBox, QString::fromLatin1(kShowPrefix) + key);
        // Set before toggled is connected below, so that building the card does not count as an
        // edit.
        show->setChecked(element.visible);
        show->setAccessibleName(elementLabel(l, key));
        // The reset element cannot be switched off by the user; the note added below says so.
        show->setEnabled(key != u"reset");
        top->addWidget(show);
        column->addLayout(top);
        // Looks the element up by key in the design as it is at the time of the click, so changes
        // made since the card was built are kept. The changed list then leads to a rebuild, which
        // adds or removes the drop-downs of this card.
        connect(show, &QCheckBox::toggled, this, [this, key](bool on) {
            QList<settings::SignInPageElement> elements = m_state.design().elements;
            for (settings::SignInPageElement &e : elements)
                if (e.key == key)
                    e = e.copyWith(on);
            settings::SignInPageDesignChanges changes;
            changes.elements = elements;
            edit(changes);
        });
        if (key == u"reset") {
            QLabel *always = ui::label(ui::TextRole::BodySmall, l.authDesignAlwaysShown(), ui::Tone::Muted);
            always->setContentsMargins(ui::kIconSize + ui::kSpacingL, 0, 0, 0);
            column->addWidget(always);
        }
        // A hidden element has no drop-downs, but its position and style remain in the design and
        // return when it is shown again.
        if (element.visible) {
            auto *choices = new QHBoxLayout;
            choices->setContentsMargins(ui::kIconSize + ui::kSpacingL, 0, 0, 0);
            choices->setSpacing(ui::kSpacingS);
            auto *position = ui::keyed(new QComboBox, QString::fromLatin1(kPositionPrefix) + key);
            const QList<std::pair<SignInElementPosition, QString>> positions{
                {SignInElementPosition::Top, l.authDesignPositionTop()},
                {SignInElementPosition::AboveForm, l.authDesignPositionAboveForm()},
                {SignInElementPosition::BelowButton, l.authDesignPositionBelowButton()},
                {SignInElementPosition::Footer, l.authDesignPositionFooter()}};
            // The enum value travels as item data, so the order of the entries is free to differ
            // from the numbering of the enum.
            for (const auto &[value, text] : positions)
                position->addItem(text, int(value));
            position->setCurrentIndex(position->findData(int(element.position)));
            choices->addWidget(position);
            // activated is sent only for a choice by the user, so the setCurrentIndex() above
            // causes no edit.
            connect(position, &QComboBox::activated, this, [this, key, position](int index) {
                if (index < 0)
                    return;
                QList<settings::SignInPageElement> elements = m_state.design().elements;
                // copyWith() takes visibility, position and style in that order, and std::nullopt
                // keeps what is there.
                for (settings::SignInPageElement &e : elements)
                    if (e.key == key)
                        e = e.copyWith(std::nullopt, SignInElementPosition(position->itemData(index).toInt()));
                settings::SignInPageDesignChanges changes;
                changes.elements = elements;
                edit(changes);
            });
            if (kStyledElements.contains(key)) {
                auto *style = ui::keyed(new QComboBox, QString::fromLatin1(kStylePrefix) + key);
                style->addItem(l.authDesignStyleLink(), int(SignInElementStyle::Link));
                style->addItem(l.authDesignStyleButton(), int(SignInElementStyle::Button));
                if (key != u"legal")
                    style->addItem(l.authDesignStylePlainText(), int(SignInElementStyle::Text));
                // findData() gives -1 if the stored style is not on offer, for example Text on
                // "legal", which has no such entry. The drop-down then shows its first entry,
                // Link, while the design keeps its value until the user picks one.
                style->setCurrentIndex(std::max(0, style->findData(int(element.style))));
                choices->addWidget(style);
                connect(style, &QComboBox::activated, this, [this, key, style](int index) {
                    if (index < 0)
                        return;
                    QList<settings::SignInPageElement> elements = m_state.design().elements;
                    for (settings::SignInPageElement &e : elements)
                        if (e.key == key)
                            e = e.copyWith(std::nullopt, std::nullopt, SignInElementStyle(style->itemData(index).toInt()));
                    settings::SignInPageDesignChanges changes;
                    changes.elements = elements;
                    edit(changes);
                });
            }
            choices->addStretch();
            column->addLayout(choices);
        }
        list->addWidget(card);
    }
    // Lets a card be moved several places by pressing Up or Down repeatedly, since the grip keeps
    // the focus after each rebuild. A control that no longer exists, such as a drop-down of a card
    // now hidden, is simply not found.
    if (!focusKey.isEmpty())
        if (auto *again = m_elementList->findChild<QWidget *>(focusKey))
            again->setFocus();
}

void DesignerSections::rebuildTexts()
{
    const L &l = l10n::catalogueOf(this);
    const QString language = m_state.textLanguage();
    m_builtTextLanguage = language;
    // As with the cards, the old fields are only detached here and deleted later from the event
    // loop.
    for (QWidget *child : m_textFields->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        child->hide();
        child->setParent(nullptr);
        child->deleteLater();
    }
    auto *fields = static_cast<QVBoxLayout *>(m_textFields->layout());
    // value() returns an empty map for a language without texts and, unlike operator[], does not
    // add one to the design.
    const QMap<QString, QString> bucket = m_state.design().texts.value(language);
    for (const DesignTextField &field : designTextFields()) {
        const QString key = QString::fromLatin1(field.key);
        // The language is part of the name, so the title field for Malay ends in "ms_title" and
        // cannot be mistaken for that of another language.
        const QString objectName = QString::fromLatin1(kTextPrefix) + language + u'_' + key;
        auto *box = new QWidget;
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(ui::kSpacingXxs);
        column->addWidget(ui::label(ui::TextRole::BodySmall, textFieldLabel(l, key), ui::Tone::Muted));
        // The language is captured when the field is built, so its text goes into that language's
        // bucket whatever is selected later. Inside the branches below a local `edit` hides the
        // method of that name, and this lambda is how they reach it.
        const auto changed = [this, language, key](const QString &value) {
            settings::SignInPageDesignChanges changes;
            changes.texts = withDesignText(m_state.design().texts, language, key, value);
            edit(changes);
        };
        if (field.lines > 1) {
            auto *edit = ui::keyed(new QPlainTextEdit(bucket.value(key)), objectName);
            edit->setTabChangesFocus(true);
            edit->setFixedHeight(edit->fontMetrics().lineSpacing() * field.lines + ui::kSpacingL);
            connect(edit, &QPlainTextEdit::textChanged, this, [edit, changed, max = field.maxLength] {
                QString text = edit->toPlainText();
                // QPlainTextEdit has no length limit of its own, so surplus text is cut after the
                // fact: a paste that brings the welcome text to 450 characters is cut to 400. The
                // length counts UTF-16 units, so most emoji take up two or more.
                if (text.size() > max) {
                    text.truncate(max);
                    // setPlainText() would send textChanged again and run this handler inside
                    // itself; blocked, the shortened text is reported once, at the end. It also
                    // puts the cursor at the start, hence the move to the end.
                    const QSignalBlocker block(edit);
                    edit->setPlainText(text);
                    edit->moveCursor(QTextCursor::End);
                }
                changed(text);
            });
            column->addWidget(edit);
        } else {
            auto *edit = ui::keyed(new QLineEdit(bucket.value(key)), objectName);
            edit->setMaxLength(field.maxLength);
            edit->setAccessibleName(textFieldLabel(l, key));
            // textEdited reports only what the user types, and QLineEdit enforces the limit
            // itself, so this case needs neither a blocker nor any cutting.
            connect(edit, &QLineEdit::textEdited, this, changed);
            column->addWidget(edit);
        }
        fields->addWidget(box);
    }
}

} // namespace company
