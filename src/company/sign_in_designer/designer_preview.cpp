/*
 * Draws a scaled picture of a sign-in page as the current design draft would make it. A real page
 * frame with sample fields lives off screen at the simulated size; it is grabbed into m_shot,
 * which the box paints to fit the room. Edits, the controls and the preview all meet in the shared
 * SignInDesignerState: a change there queues one render, which rebuilds the frame or updates it in
 * place and then grabs it. The controls write to the state and are set back from it after each
 * render.
 */
#include "company/sign_in_designer/designer_preview.h"

#include "auth/legal_links.h"
#include "auth/sign_in_page_frame.h"
#include "company/common/picture_painting.h"
#include "l10n/catalogue.h"
#include "settings/auth_design_theme.h"
#include "settings/company_site_settings.h"
#include "settings/tonal_palette.h"
#include "ui/after_frame.h"
#include "ui/keys.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/info_chip.h"
#include "ui/widgets/label.h"
#include "ui/widgets/segmented_choice.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace company {

using settings::SignInElementStyle;
using L = l10n::AppLocalizations;

namespace {

// The scaled picture of the frame, as wide as the room and as high as the simulated ratio asks.
class PreviewBox : public QWidget {
public:
    // Both arguments are kept as references, so a new grab or a new simulated width counts without
    // being passed in again. They have to live as long as the box paints.
    PreviewBox(const QPixmap &shot, const SignInDesignerState &state) : m_shot(shot), m_state(state)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    bool hasHeightForWidth() const override { return true; }
    // Keeps the ratio of the simulated page: a page simulated 800 wide in a room of 400 gets half
    // of kPreviewHeight. previewWidth() is the divisor and must not be zero.
    int heightForWidth(int w) const override { return qRound(w * kPreviewHeight / m_state.previewWidth()); }
    // The width of 400 is just a starting wish; the height belongs to it by the same ratio.
    QSize sizeHint() const override { return QSize(400, heightForWidth(400)); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ui::ColorScheme &c = ui::theme().colors();
        QPainter p(this);
        const QPainterPath shape = smoothRoundedFrame(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), ui::kSpacingM);
        // The clip applies to the picture alone. Without the restore below, it would also cut the
        // outer half off the outline, which is drawn on the same path.
        p.save();
        p.setClipPath(shape);
        // Until the first grab there is no picture, and the box shows its outline alone.
        if (!m_shot.isNull())
            p.drawPixmap(rect(), m_shot);
        p.restore();
        p.setPen(QPen(c.outline, ui::kBorderWidth));
        p.setBrush(Qt::NoBrush);
        p.drawPath(shape);
    }

private:
    const QPixmap &m_shot;
    const SignInDesignerState &m_state;
};

// The switch has no default, so compilers that check enumerations can point out a page added
// without a label. The return after it serves values outside the enumeration.
QString pageLabel(const L &l, PreviewPage page)
{
    switch (page) {
    case PreviewPage::SignIn: return l.authDesignPageSignIn();
    case PreviewPage::Register: return l.authDesignPageRegister();
    case PreviewPage::Reset: return l.authDesignPageReset();
    case PreviewPage::Verify: return l.authDesignPageVerify();
    case PreviewPage::Join: return l.authDesignPageJoin();
    }
    return QString();
}

} // namespace

// Copies the application's theme and replaces just its colours, derived from the application's
// primary colour at the wanted brightness. A dark preview is thus possible in a light application
// and the other way round.
ui::Theme previewBaseTheme(const ui::Theme &app, ui::Brightness brightness)
{
    ui::Theme base = app;
    base.colors = settings::schemeFromSeed(app.colors.primary, brightness);
    return base;
}

// Keeps references to the state and the site settings, so both have to outlive the preview. The
// frame is built last, once the controls and their texts are there.
DesignerPreview::DesignerPreview(SignInDesignerState &state, const settings::CompanySiteSettings &site, QWidget *parent)
    : ui::Screen(parent), m_state(state), m_site(site)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::kSpacingS);
    auto *controls = new QHBoxLayout;
    controls->setSpacing(ui::kSpacingS);
    m_page = ui::keyed(new QComboBox, QString::fromLatin1(kPage));
    controls->addWidget(m_page);
    m_width = ui::keyed(new ui::SegmentedChoice, QString::fromLatin1(kWidth));
    m_width->setFitsLabels(true);
    controls->addWidget(m_width, 1);
    m_brightness = ui::keyed(new QToolButton, QString::fromLatin1(kBrightness));
    m_brightness->setAutoRaise(true);
    m_brightness->setIconSize(QSize(ui::kIconSize, ui::kIconSize));
    m_brightness->setFocusPolicy(Qt::StrongFocus);
    controls->addWidget(m_brightness);
    column->addLayout(controls);
    // The box gets m_shot itself, not a copy: grabShot() assigns to that member, and the next
    // paint shows it.
    m_box = ui::keyed(new PreviewBox(m_shot, m_state), QString::fromLatin1(kFrame));
    column->addWidget(m_box);

    // activated() is sent for a choice by the user, not for setCurrentIndex(), so setting the box
    // from the state does not come back here. The page is taken from the item's data, which makes
    // it independent of the order of the entries.
    connect(m_page, &QComboBox::activated, this, [this](int index) {
        if (index >= 0)
            m_state.setPreviewPage(PreviewPage(m_page->itemData(index).toInt()));
    });
    connect(m_width, &ui::SegmentedChoice::changed, this, [this](const QVariant &value) { m_state.setPreviewWidth(value.toDouble()); });
    // Flips the brightness in the state; the new icon and picture follow from the render that this
    // change queues.
    connect(m_brightness, &QToolButton::clicked, this, [this] {
        m_state.setPreviewBrightness(m_state.previewBrightness() == ui::Brightness::Light ? ui::Brightness::Dark
                                                                                          : ui::Brightness::Light);
    });
    // The one path from a change to a new picture. The handlers above write to the state and do no
    // drawing themselves.
    connect(&m_state, &ui::Notifier::changed, this, &DesignerPreview::scheduleRender);
    // There is no frame yet, so retranslate() skips its rebuild and the first frame is built once,
    // by the next line.
    applyTextsAndStyle();
    rebuildFrame();
}

// The frame is a child and would be deleted by the base class anyway, but only after this class's
// members are gone. Its builders read m_state and m_base through `this`, so it goes first.
DesignerPreview::~DesignerPreview() { delete m_frame; }

void DesignerPreview::retranslate()
{
    const L &l = l10n::catalogueOf(this);
    {
        // Emptying and refilling the box changes its current entry several times; the blocker
        // keeps those steps from being announced.
        const QSignalBlocker block(m_page);
        m_page->clear();
        for (PreviewPage page : {PreviewPage::SignIn, PreviewPage::Register, PreviewPage::Reset, PreviewPage::Verify, PreviewPage::Join})
            m_page->addItem(pageLabel(l, page), int(page));
        // clear() lost the selection, so the entry is found again by the page number stored with
        // it.
        m_page->setCurrentIndex(m_page->findData(int(m_state.previewPage())));
    }
    // The labels are translated, so the options are set anew, and the selection is then taken from
    // the state.
    m_width->setOptions({{kPreviewPhoneWidth, QStringLiteral("smartphone"), l.authDesignWidthPhone()},
                         {kPreviewTabletWidth, QStringLiteral("tablet"), l.authDesignWidthTablet()},
                         {kPreviewDesktopWidth, QStringLiteral("desktop_windows"), l.authDesignWidthDesktop()}});
    m_width->setSelected(m_state.previewWidth());
    m_brightness->setToolTip(l.authDesignLightOrDark());
    m_brightness->setAccessibleName(l.authDesignLightOrDark());
    // The sample texts were put into the frame in the old language; a new frame is needed to
    // replace them.
    if (m_frame)
        rebuildFrame();
}

// The icon shows what a click leads to: a light preview carries "dark_mode". The picture is left
// to the queued render, where renderNow() notices a changed primary colour and rebuilds the frame.
void DesignerPreview::restyle()
{
    const bool light = m_state.previewBrightness() == ui::Brightness::Light;
    m_brightness->setIcon(ui::materialIcon(light ? QStringLiteral("dark_mode") : QStringLiteral("light_mode"),
                                           ui::theme().colors().onSurfaceVariant, ui::kIconSize));
    scheduleRender();
}

// Gathers changes into one render: three edits before the deferred call runs find the flag set
// after the first, and the frame is drawn once with all of them.
void DesignerPreview::scheduleRender()
{
    if (m_renderQueued)
        return;
    m_renderQueued = true;
    ui::afterFrame(this, [this] {
        // Cleared before the render, so a change made during it queues another one instead of
        // being lost.
        m_renderQueued = false;
        renderNow();
    });
}

// Replaces the frame with a new one for the state's page and brightness. Content comes in three
// parts: title, form and the builders of the other elements. It does not grab the picture; that is
// done by renderNow() or by an arriving picture.
void DesignerPreview::rebuildFrame()
{
    const L &l = l10n::catalogueOf(this);
    const QString tag = l.localeTag();
    const PreviewPage page = m_state.previewPage();
    const settings::SignInPageDesign &design = m_state.design();
    // The theme is stored along with the primary colour and brightness it came from. renderNow()
    // compares these two with the current ones to decide whether the frame still fits, so they
    // have to be set together.
    m_base = previewBaseTheme(ui::theme().current(), m_state.previewBrightness());
    m_baseSeed = ui::theme().colors().primary;
    m_baseBrightness = m_state.previewBrightness();
    // The builders run whenever the frame builds its page: they read the draft of that moment.
    const auto designText = [this](const char *key, const QString &fallback) {
        return settings::authDesignText(m_state.design(), l10n::catalogueOf(this).localeTag(), QString::fromLatin1(key))
            .value_or(fallback);
    };
    QString title;
    QStringList fields;
    QString button;
    // The sign-in page takes its title from the site settings and its button text from the draft,
    // each with a sample as fallback. The other pages use their own translated name for both, so
    // edits of the draft's login label do not touch them.
    switch (page) {
    case PreviewPage::SignIn:
        title = m_site.siteSetting(QStringLiteral("company_name")).value_or(l.authDesignSampleCompany());
        fields = {l.authDesignSampleEmail(), l.authDesignSamplePassword()};
        button = designText("login_label", l.authDesignSampleLogin());
        break;
    case PreviewPage::Register:
        title = l.authDesignPageRegister();
        fields = {l.authDesignSampleEmail(), l.authDesignSampleName()};
        button = title;
        break;
    case PreviewPage::Reset:
        title = l.authDesignPageReset();
        fields = {l.authDesignSampleEmail()};
        button = title;
        break;
    case PreviewPage::Verify:
        title = l.authDesignPageVerify();
        fields = {QStringLiteral("000000")};
        button = title;
        break;
    case PreviewPage::Join:
        title = l.authDesignPageJoin();
        fields = {l.authDesignSampleEmail()};
        button = title;
        break;
    }
    auto *form = new QWidget;
    auto *formColumn = new QVBoxLayout(form);
    formColumn->setContentsMargins(0, 0, 0, 0);
    formColumn->setSpacing(ui::kSpacingM);
    for (const QString &field : fields) {
        auto *edit = new QLineEdit;
        edit->setPlaceholderText(field);
        // The samples take no keyboard focus, so Tab cannot wander into the hidden frame and no
        // focus mark gets into the picture.
        edit->setFocusPolicy(Qt::NoFocus);
        formColumn->addWidget(edit);
    }
    auto *main = new auth::SignInMainButton;
    main->setText(button);
    main->setFocusPolicy(Qt::NoFocus);
    formColumn->addWidget(main);

    // Builders are stored under an element's name and run later, possibly more than once. For that
    // reason they look the catalogue up again and read m_base through `this` instead of holding on
    // to this function's locals.
    auth::SignInElementBuilders builders;
    // The action given to the sample links and buttons: they look real and do nothing.
    const auto nothing = [] {};
    builders.insert(QStringLiteral("language"), [this](SignInElementStyle) -> QWidget * {
        const L &l = l10n::catalogueOf(this);
        auto *chip = new ui::InfoChip(l.authDesignSampleEnglish(), m_base.colors.primary);
        // Marks the chip as a sample, so that renderNow() can find it among the frame's chips and
        // recolour it after an edit.
        chip->setProperty(kSampleChip, true);
        chip->setIcon(QStringLiteral("language"));
        chip->setTextColor(sampleTextColor());
        return chip;
    });
    // The text helper is captured by copy, because the builder outlives this function. With no
    // welcome text in the draft the builder returns null rather than an empty label.
    builders.insert(QStringLiteral("welcome"), [designText](SignInElementStyle) -> QWidget * {
        const QString text = designText("welcome", QString());
        if (text.isEmpty())
            return nullptr;
        QLabel *label = ui::label(ui::TextRole::Body, text);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignCenter);
        return label;
    });
    builders.insert(QStringLiteral("legal"), [this, nothing](SignInElementStyle style) -> QWidget * {
        const L &l = l10n::catalogueOf(this);
        auto *row = new QWidget;
        auto *flow = new ui::FlowLayout(row);
        flow->setContentsMargins(0, 0, 0, 0);
        flow->setSpacing(0);
        for (const QString &text : {l.authDesignSamplePrivacy(), l.authDesignSampleTerms(), l.authDesignSampleDeletion()})
            flow->addWidget(auth::buildSignInActionElement(style, text, nothing));
        return row;
    });
    builders.insert(QStringLiteral("support"), [this, nothing](SignInElementStyle style) -> QWidget * {
        const L &l = l10n::catalogueOf(this);
        return auth::buildSignInActionElement(style, l.authDesignSampleSupport(), nothing);
    });
    builders.insert(QStringLiteral("telegram"), [this, nothing](SignInElementStyle style) -> QWidget * {
        const L &l = l10n::catalogueOf(this);
        return auth::buildSignInActionElement(style, l.authDesignSampleTelegram(), nothing);
    });
    // These elements are offered on the sign-in page alone; for the other pages the frame gets no
    // builder under their names.
    if (page == PreviewPage::SignIn) {
        builders.insert(QStringLiteral("server"), [this](SignInElementStyle) -> QWidget * {
        const L &l = l10n::catalogueOf(this);
            auto *chip = new ui::InfoChip(l.authDesignSampleServer(), m_base.colors.primary);
            chip->setProperty(kSampleChip, true);
            chip->setTextColor(sampleTextColor());
            return chip;
        });
        builders.insert(QStringLiteral("remember"), [this](SignInElementStyle) -> QWidget * {
        const L &l = l10n::catalogueOf(this);
            auto *box = new QCheckBox(l.authDesignSampleRemember());
            box->setChecked(true);
            box->setFocusPolicy(Qt::NoFocus);
            return box;
        });
        builders.insert(QStringLiteral("google"), [this](SignInElementStyle) -> QWidget * {
        const L &l = l10n::catalogueOf(this);
            QPushButton *google = ui::button(ui::ButtonRole::Outlined, l.authDesignSampleGoogle());
            google->setIcon(ui::materialIcon(QStringLiteral("g_mobiledata"), m_base.colors.primary, ui::kIconSize));
            return google;
        });
        // The draft's own label wins, and the page's translated name stands in when it has none;
        // "register" below works the same way.
        builders.insert(QStringLiteral("reset"), [this, designText, nothing](SignInElementStyle style) -> QWidget * {
        const L &l = l10n::catalogueOf(this);
            return auth::buildSignInActionElement(style, designText("reset_label", l.authDesignPageReset()), nothing);
        });
        builders.insert(QStringLiteral("register"), [this, designText, nothing](SignInElementStyle style) -> QWidget * {
        const L &l = l10n::catalogueOf(this);
            return auth::buildSignInActionElement(style, designText("register_label", l.authDesignPageRegister()), nothing);
        });
    }
    Q_UNUSED(tag);
    // Deleting the old frame also ends its connections, so a picture that it was still waiting for
    // can no longer cause a grab.
    delete m_frame;
    m_frame = new auth::SignInPageFrame(m_site, title, form, builders, design, page != PreviewPage::SignIn, this);
    m_frame->setBaseTheme(m_base);
    m_framePage = page;
    // The frame stays a child for ownership but becomes a window of its own, so its size is not
    // bound to the preview's. The next attribute keeps that window off the screen although show()
    // is called. Both have to be set before show().
    m_frame->setWindowFlag(Qt::Window);
    m_frame->setAttribute(Qt::WA_DontShowOnScreen);
    m_frame->setFocusPolicy(Qt::NoFocus);
    // Pictures may arrive long after the render that asked for them. The grab waits one more step,
    // so that the frame can take the new picture in first.
    connect(&m_frame->pictures(), &auth::SignInPictures::pictureArrived, this, [this] { ui::afterFrame(this, [this] { grabShot(); }); });
    // The frame has the full simulated size, so its layout is that of a real page this wide;
    // scaling happens when the box paints.
    m_frame->resize(int(m_state.previewWidth()), kPreviewHeight);
    m_frame->show();
}

// Lays the draft over m_base and takes the text colour from the result: the design's own if it
// sets one, else the onSurface colour of the combined scheme. It depends on m_base being current,
// which rebuildFrame() sees to.
QColor DesignerPreview::sampleTextColor() const
{
    // The preview's own colours (the design over the preview's theme), never the application's:
    // a light preview in a dark application would otherwise write light text on a pale pill.
    const settings::AuthDesignTheme look = settings::authDesignThemeData(m_state.design(), m_base);
    return look.textColor.value_or(look.colors.onSurface);
}

void DesignerPreview::grabShot()
{
    // Without a frame the last picture stays as it is.
    if (!m_frame)
        return;
    // The frame is never shown on screen, so nothing lays it out before the grab: a picture that
    // arrived changed the logo's width, and its row would still place it at its old width (off
    // centre) until the next rebuild. The pending layout requests go first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    m_shot = m_frame->grab(QRect(QPoint(0, 0), m_frame->size()));
    // A different simulated width changes the ratio and so the height of the box: the layout has
    // to ask for it again, and update() then repaints even when the size stays the same.
    m_box->updateGeometry();
    m_box->update();
}

// Brings frame, picture and controls in line with the state. After the branch below m_frame is
// never null, since a missing frame is one of the reasons to rebuild.
void DesignerPreview::renderNow()
{
    ++m_renders;
    const QSize size(int(m_state.previewWidth()), kPreviewHeight);
    // A new page or brightness builds new samples; an edit hands the frame the new design.
    if (!m_frame || m_framePage != m_state.previewPage() || m_baseSeed != ui::theme().colors().primary
        || m_baseBrightness != m_state.previewBrightness()) {
        // Sets the size and the design itself, so the steps of the other branch are not needed
        // here.
        rebuildFrame();
    } else {
        // The cheap path for edits of the draft or the width: the frame and its sample form stay,
        // and what depends on the draft is set again.
        m_frame->resize(size);
        m_frame->setDesign(m_state.design());
        // An edit of the colours updates the page in place: the sample chips follow it.
        for (ui::InfoChip *chip : m_frame->findChildren<ui::InfoChip *>())
            if (chip->property(kSampleChip).toBool())
                chip->setTextColor(sampleTextColor());
        // The company name may have changed since the frame was built. Titles of the other pages
        // depend on the language alone, and a new language rebuilds the frame.
        if (m_state.previewPage() == PreviewPage::SignIn)
            m_frame->setTitle(m_site.siteSetting(QStringLiteral("company_name")).value_or(l10n::catalogueOf(this).authDesignSampleCompany()));
        // The main button belongs to the form built here and not to the design, so its label from
        // the draft has to be carried over by hand, with the same fallback as in rebuildFrame().
        if (auto *main = m_frame->findChild<auth::SignInMainButton *>(); main && m_state.previewPage() == PreviewPage::SignIn)
            main->setText(settings::authDesignText(m_state.design(), l10n::catalogueOf(this).localeTag(), QStringLiteral("login_label"))
                              .value_or(l10n::catalogueOf(this).authDesignSampleLogin()));
    }
    // Works out the new positions now; otherwise the grab that follows could still catch the old
    // arrangement.
    if (QLayout *layout = m_frame->layout())
        layout->activate();
    // Gives an immediate picture; the deferred grab below replaces it with the settled one.
    grabShot();
    // A frame shown for the first time, or rebuilding for a new width, paints in the next frame.
    ui::afterFrame(this, [this] { grabShot(); });
    // A change of brightness arrives through the state and not through restyle(), so the icon is
    // set here as well.
    const bool light = m_state.previewBrightness() == ui::Brightness::Light;
    m_brightness->setIcon(ui::materialIcon(light ? QStringLiteral("dark_mode") : QStringLiteral("light_mode"),
                                           ui::theme().colors().onSurfaceVariant, ui::kIconSize));
    {
        // The state can be changed from outside these controls, so they are set back to it after
        // each render, the page box without sending signals.
        const QSignalBlocker block(m_page);
        m_page->setCurrentIndex(m_page->findData(int(m_state.previewPage())));
    }
    m_width->setSelected(m_state.previewWidth());
}

} // namespace company
