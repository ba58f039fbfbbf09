/*
 * Builds the page around a sign-in form from a design: colours, pictures, header, card or side
 * panel, and optional elements at set positions. SignInPageFrame::rebuild() replaces the whole
 * widget tree except the form, which it takes out first and puts back with its focus;
 * updateInPlace() only recolours and retitles when keepsStructure() finds the same tree would
 * result. The choice of panel, band, card and column width comes from signInFrameGeometry(), and a
 * resize that changes it queues a rebuild. Pictures load in the background through one shared
 * SignInPictures, whose widgets draw without them until pictureArrived is emitted.
 */
#include "auth/sign_in_page_frame.h"

#include "api/api_client.h"
#include "core/background_pool.h"
#include "core/http.h"
#include "l10n/catalogue.h"
#include "settings/auth_design_theme.h"
#include "settings/company_site_settings.h"
#include "settings/display_settings.h"
#include "settings/locale_controller.h"
#include "ui/async.h"
#include "ui/rounded_box.h"
#include "ui/widgets/buttons.h"
#include "ui/keys.h"
#include "ui/style.h"
#include "ui/theme.h"

#include <QApplication>
#include <QComboBox>
#include <QCoro/QCoroFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace auth {
namespace {

// A design picture larger than this is not shown.
constexpr qint64 kSignInPictureMaxBytes = 16LL * 1024 * 1024;

using settings::SignInElementPosition;
using settings::SignInLayout;

// A rounded area painted in a colour of the design (card, band, side panel).
class SignInDesignArea : public QWidget {
public:
    SignInDesignArea(QColor color, double radius, QWidget *parent = nullptr)
        : QWidget(parent), m_color(std::move(color)), m_radius(radius)
    {
    }
    QColor color() const { return m_color; }
    void setLook(const QColor &color, double radius)
    {
        // Setting the same look again costs no repaint, so updateInPlace() can call this for each
        // area without comparing first.
        if (color == m_color && radius == m_radius)
            return;
        m_color = color;
        m_radius = radius;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        ui::paintRoundedBox(p, QRectF(rect()), {m_color, QColor(), qreal(m_radius)});
    }

private:
    QColor m_color;
    double m_radius;
};

// The application's theme with the design's colours and corners, and the rules the design adds:
// input corners (at most 16), text buttons in the link colour, outlined and filled buttons with
// the design's radius.
void applySignInDesignTheme(QWidget *frame, const settings::AuthDesignTheme &look,
                            const settings::SignInPageDesign &design, const ui::Theme &base)
{
    // Works on a copy, so the design reaches only this frame and its children and the
    // application's own theme keeps its colours.
    ui::Theme scoped = base;
    scoped.colors = look.colors;
    scoped.cornerRadius = qRound(look.cardRadius);
    scoped.cardBorder = false;
    QString rules = QStringLiteral(
                        "QLineEdit, QPlainTextEdit, QTextEdit, QComboBox { border-radius: %1px; }"
                        "QPushButton[role=\"outlined\"], QPushButton[role=\"filled\"] { border-radius: %2px; }")
                        .arg(qRound(look.inputRadius))
                        .arg(qRound(look.buttonRadius));
    if (look.linkColor)
        rules += QStringLiteral("QPushButton[role=\"text\"] { color: %1; }").arg(ui::styleSheetColor(*look.linkColor));
    // The header: the title in the "heading" colour (else the primary colour), the subtitle in the
    // text colour; in the side panel both white over a picture, else black or white on the primary.
    const QColor heading = design.color(QStringLiteral("heading")).value_or(look.colors.primary);
    // Matches what lies under the panel header: rebuild() puts the design's picture there when it
    // has one, else the plain primary colour.
    const QColor panelInk =
        design.backgroundImage ? QColor(Qt::white) : settings::contrastTextColor(look.colors.primary);
    // Title and subtitle keep the same object names in the panel and in the column. The third rule
    // names the panel as well, which makes it more specific, so it wins over the first two for
    // labels inside the panel.
    rules += QStringLiteral("QLabel#%1 { color: %2; }"
                            "QLabel#%3 { color: %4; }"
                            "QWidget#%5 QLabel#%1, QWidget#%5 QLabel#%3 { color: %6; }")
                 .arg(QLatin1String(SignInPageFrame::kTitle), ui::styleSheetColor(heading),
                      QLatin1String(SignInPageFrame::kSubtitle),
                      ui::styleSheetColor(look.textColor.value_or(look.colors.onSurface)),
                      QLatin1String(SignInPageFrame::kPanel), ui::styleSheetColor(panelInk));
    ui::applyScopedTheme(frame, scoped, rules, look.textColor);
}

// The card's colour: the design's, else the surface (over the full picture, slightly see-through)
// or the base theme's low container.
QColor signInCardColor(const settings::AuthDesignTheme &look, const settings::SignInPageDesign &design,
                       const ui::Theme &base)
{
    QColor cardColor = look.cardColor.value_or(design.layout == SignInLayout::FullImage ? look.colors.surface
                                                                                        : base.colors.surfaceContainerLow);
    // Replaces whatever alpha the colour had, also when the design gave the card colour itself.
    if (design.layout == SignInLayout::FullImage)
        cardColor.setAlphaF(kSignInFullImageCardOpacity);
    return cardColor;
}

// The texts that keep the page's structure when they change: title and subtitle are set on
// their labels (as long as a subtitle shows before and after).
QMap<QString, QMap<QString, QString>> structuralTexts(const settings::SignInPageDesign &design)
{
    // A copy, so the removals leave the design alone. Title and subtitle are dropped in each
    // language; a change to any other text still makes the maps differ and leads to a rebuild.
    QMap<QString, QMap<QString, QString>> texts = design.texts;
    for (auto bucket = texts.begin(); bucket != texts.end(); ++bucket) {
        bucket->remove(QStringLiteral("title"));
        bucket->remove(QStringLiteral("subtitle"));
    }
    return texts;
}

// Keys that take a full row of their own even in a centred group; the other elements there sit
// side by side (see addElements()).
bool signInElementSpansWidth(const QString &key)
{
    return key == u"google" || key == u"remember" || key == u"welcome" || key == u"server";
}

void clearSignInLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        // Widgets are deleted at once, with all their children, so later findChild() calls cannot
        // meet the old page. Anything that must survive has to be moved to another parent before
        // this runs.
        if (QWidget *w = item->widget())
            delete w;
        else if (QLayout *inner = item->layout())
            clearSignInLayout(inner);
        // For a nested layout the item is the layout itself, so this also frees the layout emptied
        // just above.
        delete item;
    }
}

} // namespace

bool hasLanguageChoice(const settings::LocaleController &locale) { return locale.allowedLanguages().size() > 1; }

QString signInLanguageLabel(const QString &tag, bool interfaceTraditional)
{
    if (tag == u"zh_Hant")
        return QStringLiteral("繁");
    if (tag == u"ms")
        return QStringLiteral("BM");
    if (tag == u"zh")
        return interfaceTraditional ? QStringLiteral("簡") : QStringLiteral("简");
    // Also the label for any tag not handled above.
    return QStringLiteral("EN");
}

// Returns at once, with a null image while nothing is loaded. The first request for an id starts
// the download, and callers learn of success through pictureArrived. A failed id stays in m_failed
// and is not asked for again by this object.
QImage SignInPictures::picture(const QString &id)
{
    if (!settings::isAuthDesignPictureId(id))
        return {};
    if (const auto found = m_images.constFind(id); found != m_images.cend())
        return *found;
    if (!m_loading.contains(id) && !m_failed.contains(id)) {
        // Marked before load() starts: paint and size-hint code asks repeatedly, and each call
        // would otherwise begin another download of the same picture.
        m_loading.insert(id);
        ui::startDetached(this, load(id), "Sign-in picture failed: ");
    }
    return {};
}

// Takes the id by value because a coroutine keeps a reference parameter as a reference, and the
// caller's string may be gone after the first wait.
QCoro::Task<void> SignInPictures::load(QString id)
{
    QPointer<SignInPictures> self(this);
    QImage image;
    try {
        // A public picture: no token, no site headers.
        net::HttpRequest request;
        request.url = QUrl(settings::authDesignImageUrl(id));
        request.maxBodyBytes = kSignInPictureMaxBytes;
        net::HttpReply reply = co_await api::sendWithNetworkErrors(std::move(request));
        if (reply.status >= 200 && reply.status < 300) {
            // Decoding a large picture would stall the interface, so it runs on the background
            // pool. The lambda owns the moved bytes, and QImage, unlike QPixmap, may be created
            // outside the GUI thread.
            QFuture<QImage> decoding = QtConcurrent::run(core::backgroundPool(), [body = std::move(reply.body)] {
                return QImage::fromData(body);
            });
            image = co_await decoding;
        }
    } catch (const std::exception &) {
        // A picture that cannot be loaded shows nothing.
    }
    // The page may have been closed during the download or decoding; no member may be touched
    // before this check.
    if (!self)
        co_return;
    m_loading.remove(id);
    // One test covers each way to fail: a network error, a status outside 200 to 299, and bytes
    // that are not a picture. No signal is emitted, so the widgets just stay without it.
    if (image.isNull()) {
        m_failed.insert(id);
        co_return;
    }
    m_images.insert(id, image);
    Q_EMIT pictureArrived(id);
}

SignInPictureWidget::SignInPictureWidget(SignInPictures &pictures, QString pictureId, QWidget *parent)
    : QWidget(parent), m_pictures(pictures), m_id(std::move(pictureId))
{
    // The store is shared by the logo and the background, so each widget reacts only to its own
    // id. With this as context, the connection ends when a rebuild deletes the widget.
    connect(&m_pictures, &SignInPictures::pictureArrived, this, [this](const QString &id) {
        if (id == m_id)
            pictureArrived();
    });
}

// Asking also starts the download when the picture has not been requested yet.
bool SignInPictureWidget::hasPicture() const { return !m_pictures.picture(m_id).isNull(); }

SignInBackgroundImage::SignInBackgroundImage(SignInPictures &pictures, QString pictureId, int overlay, double radius,
                                             QWidget *parent)
    : SignInPictureWidget(pictures, std::move(pictureId), parent), m_overlay(overlay), m_radius(radius)
{
    setObjectName(QString::fromLatin1(SignInPageFrame::kBackground));
    // The result is ignored: the call only starts the download early, and paintEvent() fetches the
    // image again when it draws.
    m_pictures.picture(m_id);
}

void SignInBackgroundImage::setVeil(int overlay, double radius)
{
    if (overlay == m_overlay && radius == m_radius)
        return;
    m_overlay = overlay;
    m_radius = radius;
    update();
}

void SignInBackgroundImage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The clip stays set for the rest of the painting, so the veil at the end gets the same
    // rounded corners as the picture.
    if (m_radius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), m_radius, m_radius);
        p.setClipPath(clip);
    }
    const QImage image = m_pictures.picture(m_id);
    if (!image.isNull() && !rect().isEmpty()) {
        // Cover: scale until both sides are filled, centred, cut at the edges.
        const QSizeF scaled = QSizeF(image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
        const QRectF target((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(),
                            scaled.height());
        p.drawImage(target, image);
    }
    QColor veil(Qt::black);
    // The overlay is a percentage of black: 0 leaves the picture as it is, 40 gives an alpha of
    // 0.4. It is painted even while the picture is missing, which darkens the colour underneath.
    veil.setAlphaF(float(m_overlay) / 100.0f);
    p.fillRect(rect(), veil);
}

SignInLogo::SignInLogo(SignInPictures &pictures, QString pictureId, int height, QWidget *parent)
    : SignInPictureWidget(pictures, std::move(pictureId), parent), m_height(height)
{
    setObjectName(QString::fromLatin1(SignInPageFrame::kLogo));
    setFixedHeight(m_height);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Zero until the picture is there, since its proportions are unknown; pictureArrived() then
    // sets the real width. The height is reserved from the start, so the header below does not
    // jump.
    setFixedWidth(sizeHint().width());
}

void SignInLogo::pictureArrived()
{
    updateGeometry();
    // The fixed width was computed without the picture, so a new size hint alone would not widen
    // the logo.
    setFixedWidth(sizeHint().width());
    update();
}

QSize SignInLogo::sizeHint() const
{
    const QImage image = m_pictures.picture(m_id);
    // The height check also guards the division below.
    if (image.isNull() || image.height() == 0)
        return QSize(0, m_height);
    // The width follows the picture's proportions at the fixed height: 300 x 100 at a height of 64
    // gives 300 * 64 / 100 = 192.
    return QSize(qRound(double(image.width()) * m_height / image.height()), m_height);
}

void SignInLogo::paintEvent(QPaintEvent *)
{
    const QImage image = m_pictures.picture(m_id);
    if (image.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The whole logo stays visible, unlike the background, which fills its area and is cut.
    const QSizeF fitted = QSizeF(image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    p.drawImage(QRectF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(), fitted.height()),
                image);
}

SignInMainButton::SignInMainButton(QWidget *parent) : QPushButton(parent)
{
    ui::setButtonRole(this, ui::ButtonRole::Filled);
}

void SignInMainButton::setLook(const settings::AuthDesignTheme &look)
{
    m_look = look;
    update();
}

void SignInMainButton::paintEvent(QPaintEvent *event)
{
    // Until setLook() has been called the button paints like any other filled button, so it also
    // works outside a designed page.
    if (!m_look) {
        QPushButton::paintEvent(event);
        return;
    }
    const settings::AuthDesignTheme &t = *m_look;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen border(Qt::NoPen);
    // The focus ring takes the place of the design's border; a disabled button gets neither.
    if (hasFocus())
        border = QPen(t.colors.onSurface, 2);
    else if (t.filledButtonBorder && isEnabled())
        border = QPen(*t.filledButtonBorder, 1);
    // The border line lies inside the button, on whole pixels.
    const double inset = border.style() == Qt::NoPen ? 0.0 : border.widthF() / 2;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QColor fill = t.filledButtonBackground;
    QColor ink = t.filledButtonForeground;
    if (!isEnabled()) {
        fill = t.colors.outlineVariant;
        ink = t.colors.onSurfaceVariant;
    } else if (isDown() || underMouse()) {
        // Pressed and hovered: the ink over the fill, lightly.
        QColor veil = ink;
        veil.setAlphaF(isDown() ? 0.16f : 0.08f);
        // The solid fill goes down first without a border; the common drawing below then adds the
        // translucent veil and the border over it in one step.
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(box, t.buttonRadius, t.buttonRadius);
        fill = veil;
    }
    p.setPen(border);
    p.setBrush(fill);
    p.drawRoundedRect(box, t.buttonRadius, t.buttonRadius);
    QFont f = font();
    f.setWeight(QFont::DemiBold);
    p.setFont(f);
    p.setPen(ink);
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}

SignInLanguageMenu::SignInLanguageMenu(settings::LocaleController &locale, QWidget *parent)
    : ui::Screen(parent), m_locale(locale)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(ui::kSpacingXs);
    m_icon = new QLabel;
    row->addWidget(m_icon);
    m_menu = ui::keyed(new QComboBox, QString::fromLatin1(kMenu));
    m_menu->setFrame(false);
    ui::setStyleProperty(m_menu, "role", QStringLiteral("plain"));
    m_menu->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    row->addWidget(m_menu);
    // QComboBox emits activated only for a choice made by the user, so the index set in refresh()
    // does not come back here as a language change.
    connect(m_menu, &QComboBox::activated, this, [this](int index) {
        const QString tag = m_menu->itemData(index).toString();
        if (!tag.isEmpty() && tag != m_locale.currentLanguageTag())
            m_locale.setLanguageTag(tag);
    });
    connect(&m_locale, &ui::Notifier::changed, this, &SignInLanguageMenu::refresh);
    applyTextsAndStyle();
}

void SignInLanguageMenu::refresh()
{
    const bool choice = hasLanguageChoice(m_locale);
    setVisible(choice);
    // With a single language the menu is hidden and its items are left as they are; they are
    // compared again once there is a choice.
    if (!choice)
        return;
    const QSignalBlocker block(m_menu);
    const QStringList &tags = m_locale.allowedLanguages();
    QStringList shown;
    for (int i = 0; i < m_menu->count(); ++i)
        shown << m_menu->itemData(i).toString();
    // Items are replaced only when the list of tags differs. They are added without text because
    // the loop below labels old and new items alike.
    if (shown != tags) {
        m_menu->clear();
        for (const QString &tag : tags)
            m_menu->addItem(QString(), tag);
    }
    // The labels change with the language (Simplified Chinese is written in Traditional characters
    // while the interface is Traditional); the items themselves stay while the list does.
    const bool traditional = m_locale.currentLanguageTag() == u"zh_Hant";
    for (int i = 0; i < tags.size(); ++i)
        m_menu->setItemText(i, signInLanguageLabel(tags.at(i), traditional));
    // A current language missing from the list gives -1, which shows no selection.
    m_menu->setCurrentIndex(m_menu->findData(m_locale.currentLanguageTag()));
}

void SignInLanguageMenu::retranslate()
{
    m_menu->setAccessibleName(l10n::catalogueOf(this).language());
    refresh();
}

void SignInLanguageMenu::restyle()
{
    m_icon->setPixmap(ui::materialIcon(QStringLiteral("language"), ui::theme().colors().primary, ui::kSmallIconSize)
                          .pixmap(ui::kSmallIconSize, ui::kSmallIconSize));
}

// The structural decisions that depend on the width, kept apart from the widgets so that a resize
// or a new design can be compared with what is on screen. A split design gets a side panel from
// kSignInWideWidth upwards and a band below it, never both.
SignInFrameGeometry signInFrameGeometry(const settings::SignInPageDesign &design, int width)
{
    SignInFrameGeometry g;
    g.wide = width >= kSignInWideWidth;
    const bool split = design.layout == SignInLayout::Split;
    g.panel = split && g.wide;
    g.band = split && !g.wide;
    switch (design.layout) {
    case SignInLayout::Minimal: g.card = false; break;
    case SignInLayout::FullImage: g.card = true; break;
    case SignInLayout::Centered:
    // Here the card is up to the design: it appears only when a "card" colour is given. Adding or
    // removing that colour therefore changes the geometry and forces a rebuild.
    case SignInLayout::Split: g.card = design.color(QStringLiteral("card")).has_value(); break;
    }
    g.columnWidth = design.layout == SignInLayout::Minimal ? kSignInMinimalColumnWidth : kSignInColumnWidth;
    return g;
}

int signInLogoHeight(const QString &size, bool inPanel)
{
    // Any size other than "small" and "large" counts as medium, 64 px; the side panel scales the
    // chosen height.
    const int base = size == u"small" ? 40 : size == u"large" ? 96 : 64;
    return inPanel ? qRound(base * kSignInPanelLogoScale) : base;
}

SignInPageFrame::SignInPageFrame(const settings::CompanySiteSettings &site, QString title, QWidget *form,
                                 SignInElementBuilders builders, std::optional<settings::SignInPageDesign> design,
                                 bool showBack, QWidget *parent)
    : ui::Screen(parent), m_site(site), m_title(std::move(title)), m_form(form), m_builders(std::move(builders)),
      m_givenDesign(std::move(design)), m_showBack(showBack), m_pictures(new SignInPictures(this))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // From here on the frame owns the form, also while no page layout holds it.
    if (m_form)
        m_form->setParent(this);
    readDesign();
    // Connected only when the frame starts without a design of its own. If setDesign() supplies
    // one later, readDesign() prefers it, so a site change then rebuilds with that same design.
    if (!m_givenDesign)
        connect(&site, &ui::Notifier::changed, this, [this] {
            readDesign();
            rebuild();
        });
    m_geometry = signInFrameGeometry(m_design, width());
    rebuild();
    applyTextsAndStyle();
}

void SignInPageFrame::readDesign()
{
    m_design = m_givenDesign ? *m_givenDesign : settings::readSignInDesign(m_site);
}

void SignInPageFrame::setTitle(const QString &title)
{
    if (title == m_title)
        return;
    // Stored even when the design has its own title: the label then stays as it is, and this title
    // returns once a design without one is applied.
    m_title = title;
    if (auto *label = findChild<QLabel *>(QString::fromLatin1(kTitle)))
        if (!authDesignText(m_design, l10n::catalogueOf(this).localeTag(), QStringLiteral("title")))
            label->setText(m_title);
}

void SignInPageFrame::setDesign(std::optional<settings::SignInPageDesign> design)
{
    const settings::SignInPageDesign before = m_design;
    // Nothing here means going back to the design read from the site settings.
    m_givenDesign = std::move(design);
    readDesign();
    // An identical design at an unchanged geometry leaves the page alone, so repeated calls do not
    // flicker or disturb the form.
    if (m_design == before && m_body && signInFrameGeometry(m_design, width()) == m_geometry)
        return;
    if (m_body && keepsStructure(before))
        updateInPlace();
    else
        rebuild();
}

// Nothing returns to the application's current theme. The card, fonts and icons derive from the
// base, so the page is built again.
void SignInPageFrame::setBaseTheme(std::optional<ui::Theme> base)
{
    m_baseTheme = std::move(base);
    if (m_body)
        rebuild();
}

ui::Theme SignInPageFrame::baseTheme() const { return m_baseTheme.value_or(ui::theme().current()); }

// Tells whether the existing widgets can show the new design. It must reject each difference
// updateInPlace() does not handle; a new design property that adds, removes or moves widgets needs
// a check here.
bool SignInPageFrame::keepsStructure(const settings::SignInPageDesign &before) const
{
    const settings::SignInPageDesign &now = m_design;
    // Another picture counts as a structural change because setVeil() adjusts only overlay and
    // radius, not the picture a widget was created with.
    if (now.layout != before.layout || now.logo != before.logo || now.logoSize != before.logoSize
        || now.backgroundImage.has_value() != before.backgroundImage.has_value()
        || now.backgroundImage != before.backgroundImage || now.elements != before.elements)
        return false;
    if (signInFrameGeometry(now, width()) != m_geometry)
        return false;
    // The panel's ink depends on whether a picture lies under it, which the check above keeps.
    if (structuralTexts(now) != structuralTexts(before))
        return false;
    const QString tag = l10n::catalogueOf(this).localeTag();
    // The subtitle label exists only when there is a subtitle, so gaining or losing one needs a
    // rebuild, while a changed wording does not.
    return authDesignText(now, tag, QStringLiteral("subtitle")).has_value()
        == authDesignText(before, tag, QStringLiteral("subtitle")).has_value();
}

// Repeats, on the existing widgets, the colours, radii and texts that rebuild() gives new ones.
// The two must stay in step, or a page would look different depending on which path it came
// through.
void SignInPageFrame::updateInPlace()
{
    const ui::Theme base = baseTheme();
    m_look = settings::authDesignThemeData(m_design, base);
    const settings::AuthDesignTheme &theme = m_look;
    applySignInDesignTheme(this, theme, m_design, base);
    // Looked up as a plain QWidget by name because SignInDesignArea has no Q_OBJECT for
    // findChild() to match. The cast relies on these three names being given only to
    // SignInDesignArea widgets, as rebuild() does.
    const auto area = [this](const char *key) { return static_cast<SignInDesignArea *>(findChild<QWidget *>(QString::fromLatin1(key))); };
    if (SignInDesignArea *card = area(kCard))
        card->setLook(signInCardColor(theme, m_design, base), theme.cardRadius);
    if (SignInDesignArea *band = area(kBand))
        band->setLook(theme.colors.primary, m_design.radius);
    if (SignInDesignArea *panel = area(kPanel))
        panel->setLook(theme.colors.primary, 0);
    for (SignInBackgroundImage *picture : findChildren<SignInBackgroundImage *>()) {
        // Only the band has rounded corners that the picture must follow; in the side panel and
        // behind the full page it is square.
        const bool inBand = picture->parentWidget() && picture->parentWidget()->objectName() == QLatin1String(kBand);
        picture->setVeil(m_design.overlay, inBand ? m_design.radius : 0);
    }
    if (m_form)
        for (SignInMainButton *button : m_form->findChildren<SignInMainButton *>())
            button->setLook(theme);
    if (auto *back = findChild<QPushButton *>(QString::fromLatin1(kBackButton)))
        back->setIcon(ui::materialIcon(QStringLiteral("arrow_back"), theme.textColor.value_or(theme.colors.onSurface),
                                       ui::kIconSize));
    const QString tag = l10n::catalogueOf(this).localeTag();
    if (auto *title = findChild<QLabel *>(QString::fromLatin1(kTitle)))
        title->setText(authDesignText(m_design, tag, QStringLiteral("title")).value_or(m_title));
    if (auto *subtitle = findChild<QLabel *>(QString::fromLatin1(kSubtitle)))
        subtitle->setText(authDesignText(m_design, tag, QStringLiteral("subtitle")).value_or(QString()));
    update();
}

void SignInPageFrame::retranslate()
{
    // Design texts and element labels depend on the language: build the page again.
    if (m_body)
        rebuild();
}

void SignInPageFrame::restyle()
{
    // Fonts and design colours follow the theme: build the page again.
    if (m_body)
        rebuild();
}

void SignInPageFrame::resizeEvent(QResizeEvent *event)
{
    ui::Screen::resizeEvent(event);
    // An overlaid bar belongs to no layout, so its width has to follow the window by hand.
    placeTopBar();
    // While a rebuild is queued, further resize events add no second one, so dragging the window
    // edge across the limit builds the page once per turn of the event loop.
    if (signInFrameGeometry(m_design, width()) == m_geometry || m_rebuildQueued)
        return;
    // Never rebuild from inside a layout pass.
    m_rebuildQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_rebuildQueued = false;
        // Checked again because the width may have gone back in the meantime, in which case the
        // page on screen is still right.
        if (signInFrameGeometry(m_design, width()) != m_geometry)
            rebuild();
    });
}

QColor SignInPageFrame::pageColor() const
{
    return m_look.pageBackground;
}

void SignInPageFrame::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), pageColor());
}

// Builds logo, title and optional subtitle as a widget without a parent; the layout it is added to
// takes ownership. A page has exactly one header, in the panel or in the column, so the object
// names stay unique.
QWidget *SignInPageFrame::buildHeader(bool inPanel)
{
    const QString tag = l10n::catalogueOf(this).localeTag();
    auto *header = new QWidget;
    auto *column = new QVBoxLayout(header);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (m_design.logo) {
        auto *logo = new SignInLogo(*m_pictures, *m_design.logo, signInLogoHeight(m_design.logoSize, inPanel));
        logo->setAccessibleName(m_site.siteSetting(QStringLiteral("company_name")).value_or(QString()));
        column->addWidget(logo, 0, Qt::AlignHCenter);
        column->addSpacing(inPanel ? ui::kSpacingXl : ui::kSpacingL);
    }
    auto *title = ui::keyed(new QLabel, QString::fromLatin1(kTitle));
    // Design texts are shown literally: markup such as <b> in a title appears as typed.
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    title->setAlignment(Qt::AlignCenter);
    title->setText(authDesignText(m_design, tag, QStringLiteral("title")).value_or(m_title));
    const double titlePx = inPanel ? 32.0
                           : m_design.layout == SignInLayout::Minimal ? ui::textStyle(ui::TextRole::Title).px
                                                                       : ui::textStyle(ui::TextRole::Headline).px;
    title->setFont(ui::theme().font(titlePx, QFont::Bold));
    // Its colour is a rule of the page's style (applySignInDesignTheme).
    column->addWidget(title);
    if (const auto subtitleText = authDesignText(m_design, tag, QStringLiteral("subtitle"))) {
        column->addSpacing(inPanel ? ui::kSpacingM : ui::kSpacingS);
        auto *subtitle = ui::keyed(new QLabel(*subtitleText), QString::fromLatin1(kSubtitle));
        subtitle->setTextFormat(Qt::PlainText);
        subtitle->setWordWrap(true);
        subtitle->setAlignment(Qt::AlignCenter);
        subtitle->setFont(ui::theme().font(inPanel ? ui::textStyle(ui::TextRole::SectionTitle).px
                                                   : ui::textStyle(ui::TextRole::SectionTitle).px));
        column->addWidget(subtitle);
    }
    return header;
}

QWidget *SignInPageFrame::buildTopBar(const settings::AuthDesignTheme &theme)
{
    // No title, no shadow, no tint: the back button and the elements at the top, then 16 px.
    auto *bar = ui::keyed(new QWidget, QString::fromLatin1(kTopBar));
    bar->setFixedHeight(ui::kTopBarHeight);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(ui::kSpacingXs, 0, 0, 0);
    row->setSpacing(ui::kSpacingS);
    if (m_showBack) {
        auto *back = ui::keyed(ui::textButton(), QString::fromLatin1(kBackButton));
        back->setIcon(ui::materialIcon(QStringLiteral("arrow_back"), theme.textColor.value_or(theme.colors.onSurface),
                                       ui::kIconSize));
        back->setAccessibleName(l10n::catalogueOf(this).back());
        connect(back, &QPushButton::clicked, this, &SignInPageFrame::backRequested);
        row->addWidget(back);
    }
    row->addStretch();
    auto *topColumn = new QVBoxLayout;
    // addElements() fills a vertical layout, so a temporary one collects the elements. Uncentred,
    // each comes as a single widget without nested rows, which is why the loop below can look at
    // widgets alone.
    addElements(topColumn, SignInElementPosition::Top, false);
    while (QLayoutItem *item = topColumn->takeAt(0)) {
        if (item->widget())
            row->addWidget(item->widget());
        // Frees only the layout item; the widget has already moved to the bar's row.
        delete item;
    }
    delete topColumn;
    row->addSpacing(ui::kSpacingL);
    return bar;
}

void SignInPageFrame::placeTopBar()
{
    // In the other layouts the outer layout places the bar, and setting its geometry here would
    // work against it.
    if (!m_topBar || !m_barOverBody)
        return;
    m_topBar->setGeometry(0, 0, width(), ui::kTopBarHeight);
    m_topBar->raise();
}

// Adds the design's visible elements for one position, in the design's order. An element without a
// builder, or whose builder returns null, is skipped, so a page offers only what its builders
// provide.
void SignInPageFrame::addElements(QVBoxLayout *column, SignInElementPosition position, bool centred)
{
    QHBoxLayout *row = nullptr;
    for (const settings::SignInPageElement &element : m_design.elements) {
        if (!element.visible || element.position != position)
            continue;
        const auto builder = m_builders.constFind(element.key);
        if (builder == m_builders.cend())
            continue;
        QWidget *w = (*builder)(element.style);
        if (!w)
            continue;
        // The element needs its own object name below; without the holder that would overwrite the
        // name the control already has.
        if (!w->objectName().isEmpty()) {
            // The control keeps its own key; the element is the row that holds it.
            auto *holder = new QWidget;
            auto *holderRow = new QHBoxLayout(holder);
            holderRow->setContentsMargins(0, 0, 0, 0);
            holderRow->addWidget(w);
            w = holder;
        }
        w->setObjectName(QString::fromLatin1(kElementPrefix) + element.key);
        if (signInElementSpansWidth(element.key) || !centred) {
            // Ends the shared row: with two small elements, a wide one and a third small one, the
            // first two share a row, the wide one follows, and the third starts a new row. This
            // keeps the design's order.
            row = nullptr;
            column->addWidget(w);
            continue;
        }
        if (!row) {
            row = new QHBoxLayout;
            row->setSpacing(ui::kSpacingS);
            row->addStretch();
            row->addStretch();
            column->addLayout(row);
        }
        // Inserts before the closing stretch: with only the two stretches the first element goes
        // to index 1, the next to index 2, so the group stays centred between them.
        row->insertWidget(row->count() - 1, w);
    }
}

void SignInPageFrame::rebuild()
{
    // Recorded first, as the building below and later comparisons in resizeEvent() and setDesign()
    // rely on it matching the page on screen.
    m_geometry = signInFrameGeometry(m_design, width());
    // The form survives the rebuild; so does the focus inside it, also while the window is not
    // active yet (the window's own focus widget, not the application's).
    QPointer<QWidget> focused = window()->focusWidget();
    // Focus outside the form sits on a widget that is about to be deleted, so there is nothing to
    // restore.
    if (focused && !(m_form && m_form->isAncestorOf(focused)))
        focused = nullptr;
    ++m_builds;
    const ui::Theme base = baseTheme();
    // Set before any widget is made: the references below point into m_look, and pageColor()
    // paints from it.
    m_look = settings::authDesignThemeData(m_design, base);
    const settings::AuthDesignTheme &theme = m_look;
    applySignInDesignTheme(this, theme, m_design, base);
    // The form is a child of the old body; without this move clearSignInLayout() would delete it
    // along with whatever the user has typed.
    if (m_form)
        m_form->setParent(this);  // kept: the body below is replaced
    if (m_form)
        m_form->hide();
    auto *outer = static_cast<QVBoxLayout *>(layout());
    clearSignInLayout(outer);
    m_body = nullptr;
    setObjectName(QString::fromLatin1(kLayoutPrefix) + settings::signInLayoutKey(m_design.layout));

    auto *body = new QWidget;
    m_body = body;
    auto *bodyRow = new QHBoxLayout(body);
    bodyRow->setContentsMargins(0, 0, 0, 0);
    bodyRow->setSpacing(0);

    if (m_geometry.panel) {
        auto *panel = ui::keyed(new SignInDesignArea(theme.colors.primary, 0), QString::fromLatin1(kPanel));
        QWidget *panelContent = panel;
        if (m_design.backgroundImage) {
            auto *fill = new QVBoxLayout(panel);
            // The picture fills the panel and becomes the parent of the header, so the header is
            // drawn on top of it.
            fill->setContentsMargins(0, 0, 0, 0);
            panelContent = new SignInBackgroundImage(*m_pictures, *m_design.backgroundImage, m_design.overlay);
            fill->addWidget(panelContent);
        }
        auto *panelColumn = new QVBoxLayout(panelContent);
        panelColumn->setContentsMargins(kSignInPanelMargin, kSignInPanelMargin, kSignInPanelMargin, kSignInPanelMargin);
        panelColumn->addStretch();
        panelColumn->addWidget(buildHeader(true));
        panelColumn->addStretch();
        bodyRow->addWidget(panel, kSignInPanelStretch);
    }

    // The page column: centred, scrolling, with a margin on every side.
    auto *scroll = new QScrollArea;
    scroll->setProperty("role", QStringLiteral("plain"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The page grows with the viewport, which lets its stretches centre the content vertically;
    // when the content is taller, it scrolls instead.
    scroll->setWidgetResizable(true);
    auto *page = new QWidget;
    page->setAutoFillBackground(false);
    auto *pageColumn = new QVBoxLayout(page);
    pageColumn->setContentsMargins(ui::kSpacingXl, ui::kSpacingXl, ui::kSpacingXl, ui::kSpacingXl);
    pageColumn->setSpacing(0);

    // The top bar lies over the body where the body reaches the top of the window (the side
    // panel, the full picture); the page column keeps clear of it either way.
    const bool barOverBody = m_geometry.panel || m_design.layout == SignInLayout::FullImage;
    if (barOverBody)
        pageColumn->setContentsMargins(ui::kSpacingXl, ui::kSpacingXl + ui::kTopBarHeight, ui::kSpacingXl, ui::kSpacingXl);
    pageColumn->addStretch();

    // The form column.
    auto *column = new QWidget;
    column->setMaximumWidth(m_geometry.columnWidth);
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    // With a side panel the header is already there; a second one would duplicate the object names
    // that updateInPlace() and setTitle() look up.
    if (!m_geometry.panel) {
        columnLayout->addWidget(buildHeader(false));
        columnLayout->addSpacing(kSignInAfterHeaderGap);
    }
    addElements(columnLayout, SignInElementPosition::AboveForm, false);
    columnLayout->addSpacing(ui::kSpacingM);
    if (m_form) {
        columnLayout->addWidget(m_form);
        // Undoes the hide() from the start of the rebuild; a form hidden explicitly would not
        // reappear together with its new parent.
        m_form->show();
        for (SignInMainButton *button : m_form->findChildren<SignInMainButton *>())
            button->setLook(theme);
    }
    columnLayout->addSpacing(ui::kSpacingS);
    addElements(columnLayout, SignInElementPosition::BelowButton, true);

    QWidget *columnHolder = column;
    if (m_geometry.card) {
        const QColor cardColor = signInCardColor(theme, m_design, base);
        auto *card = ui::keyed(new SignInDesignArea(cardColor, theme.cardRadius), QString::fromLatin1(kCard));
        auto *cardLayout = new QVBoxLayout(card);
        cardLayout->setContentsMargins(ui::kSpacingXl, ui::kSpacingXl, ui::kSpacingXl, ui::kSpacingXl);
        cardLayout->addWidget(column);
        columnHolder = card;
    }
    // Band and column, centred, as wide as the column allows.
    auto *stack = new QWidget;
    auto *stackLayout = new QVBoxLayout(stack);
    stackLayout->setContentsMargins(0, 0, 0, 0);
    stackLayout->setSpacing(0);
    if (m_geometry.band) {
        auto *band = ui::keyed(new SignInDesignArea(theme.colors.primary, m_design.radius), QString::fromLatin1(kBand));
        band->setFixedHeight(kSignInBandHeight);
        if (m_design.backgroundImage) {
            auto *fill = new QVBoxLayout(band);
            fill->setContentsMargins(0, 0, 0, 0);
            fill->addWidget(new SignInBackgroundImage(*m_pictures, *m_design.backgroundImage, m_design.overlay,
                                                      m_design.radius));
        }
        stackLayout->addWidget(band);
        stackLayout->addSpacing(ui::kSpacingL);
    }
    stackLayout->addWidget(columnHolder);
    // The card's padding is added to the limit, so the form column may grow equally wide with and
    // without a card.
    stack->setMaximumWidth(m_geometry.columnWidth + (m_geometry.card ? 2 * ui::kSpacingXl : 0));
    stack->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *centring = new QHBoxLayout;
    centring->addStretch(1);
    // The stack takes nearly all the width, 1000 of 1002 parts, until its maximum stops it; the
    // rest is then shared equally by the two stretches, which centres it.
    centring->addWidget(stack, 1000);
    centring->addStretch(1);
    pageColumn->addLayout(centring);
    pageColumn->addSpacing(ui::kSpacingM);
    {
        auto *footer = new QVBoxLayout;
        // Outside the stack, so footer elements lie below the card and may be wider than the form
        // column.
        addElements(footer, SignInElementPosition::Footer, true);
        pageColumn->addLayout(footer);
    }
    pageColumn->addStretch();
    scroll->setWidget(page);
    bodyRow->addWidget(scroll, m_geometry.panel ? kSignInColumnStretch : 1);
    if (m_design.layout == SignInLayout::FullImage && m_design.backgroundImage) {
        // The whole page lies over the picture.
        auto *background = new SignInBackgroundImage(*m_pictures, *m_design.backgroundImage, m_design.overlay);
        auto *fill = new QVBoxLayout(background);
        fill->setContentsMargins(0, 0, 0, 0);
        fill->addWidget(body);
        // The outer layout now receives the picture with the page inside it, while m_body still
        // points to the page itself.
        body = background;
    }
    // A bar that lay over the body was in no layout, so clearSignInLayout() did not remove it.
    delete m_topBar;
    m_topBar = buildTopBar(theme);
    // Must be set before placeTopBar(), which does nothing while it is false.
    m_barOverBody = barOverBody;
    if (barOverBody) {
        m_topBar->setParent(this);
        outer->addWidget(body);
        placeTopBar();
        // Outside a layout, a child added to a visible parent stays hidden until it is shown.
        m_topBar->show();
    } else {
        outer->addWidget(m_topBar);
        outer->addWidget(body);
    }
    if (focused) {
        focused->setFocus(Qt::OtherFocusReason);
        // The new page is shown on the next turn of the event loop: focus again once it is.
        QTimer::singleShot(0, focused, [focused] {
            // The QPointer guards against the field having been deleted meanwhile; the comparison
            // avoids setting a focus that is already in place.
            if (focused && focused->window()->focusWidget() != focused)
                focused->setFocus(Qt::OtherFocusReason);
        });
    }
    update();
}

} // namespace auth
