#include "auth/sign_in_page_frame.h"

#include "l10n/catalogue.h"
#include "settings/auth_design_theme.h"
#include "settings/company_site_settings.h"
#include "settings/display_settings.h"
#include "ui/widgets/buttons.h"
#include "ui/keys.h"
#include "ui/style.h"
#include "ui/theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace auth {
namespace {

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

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_color);
        p.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
    }

private:
    QColor m_color;
    double m_radius;
};

bool signInElementSpansWidth(const QString &key)
{
    return key == u"google" || key == u"remember" || key == u"welcome" || key == u"server";
}

void clearSignInLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget())
            delete w;
        else if (QLayout *inner = item->layout())
            clearSignInLayout(inner);
        delete item;
    }
}

} // namespace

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
    case SignInLayout::Split: g.card = design.color(QStringLiteral("card")).has_value(); break;
    }
    g.columnWidth = design.layout == SignInLayout::Minimal ? kSignInMinimalColumnWidth : kSignInColumnWidth;
    return g;
}

int signInLogoHeight(const QString &size, bool inPanel)
{
    const int base = size == u"small" ? 40 : size == u"large" ? 96 : 64;
    return inPanel ? qRound(base * kSignInPanelLogoScale) : base;
}

QString authDesignTextBucket(const QString &localeTag)
{
    if (localeTag.startsWith(u"zh")) {
        if (localeTag.contains(u"Hant") || localeTag.endsWith(u"TW") || localeTag.endsWith(u"HK"))
            return QStringLiteral("zh_Hant");
        return QStringLiteral("zh");
    }
    const qsizetype cut = [&] {
        const qsizetype dash = localeTag.indexOf(u'-');
        const qsizetype underscore = localeTag.indexOf(u'_');
        if (dash < 0)
            return underscore;
        return underscore < 0 ? dash : qMin(dash, underscore);
    }();
    return cut < 0 ? localeTag : localeTag.left(cut);
}

std::optional<QString> authDesignText(const settings::SignInPageDesign &design, const QString &localeTag,
                                      const QString &key)
{
    const QString bucket = authDesignTextBucket(localeTag);
    std::optional<QString> text;
    const auto own = design.texts.constFind(bucket);
    if (own != design.texts.cend() && own->contains(key))
        text = own->value(key);
    if (!text) {
        const auto english = design.texts.constFind(QStringLiteral("en"));
        if (english != design.texts.cend() && english->contains(key))
            text = english->value(key);
    }
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    return text;
}

SignInPageFrame::SignInPageFrame(const settings::CompanySiteSettings &site, QString title, QWidget *form,
                                 SignInElementBuilders builders, std::optional<settings::SignInPageDesign> design,
                                 bool showBack, QWidget *parent)
    : ui::Screen(parent), m_site(site), m_title(std::move(title)), m_form(form), m_builders(std::move(builders)),
      m_givenDesign(std::move(design)), m_showBack(showBack)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    if (m_form)
        m_form->setParent(this);
    readDesign();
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
    m_title = title;
    if (auto *label = findChild<QLabel *>(QString::fromLatin1(kTitle)))
        if (!authDesignText(m_design, l10n::catalogueOf(this).localeTag(), QStringLiteral("title")))
            label->setText(m_title);
}

void SignInPageFrame::setDesign(std::optional<settings::SignInPageDesign> design)
{
    m_givenDesign = std::move(design);
    readDesign();
    rebuild();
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
    if (signInFrameGeometry(m_design, width()) == m_geometry || m_rebuildQueued)
        return;
    // Never rebuild from inside a layout pass.
    m_rebuildQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_rebuildQueued = false;
        if (signInFrameGeometry(m_design, width()) != m_geometry)
            rebuild();
    });
}

QColor SignInPageFrame::pageColor() const
{
    return settings::authDesignThemeData(m_design, ui::theme().current()).pageBackground;
}

void SignInPageFrame::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), pageColor());
}

QWidget *SignInPageFrame::buildHeader(bool inPanel)
{
    const QString tag = l10n::catalogueOf(this).localeTag();
    const settings::AuthDesignTheme theme = settings::authDesignThemeData(m_design, ui::theme().current());
    auto *header = new QWidget;
    auto *column = new QVBoxLayout(header);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (m_design.logo) {
        auto *logo = ui::keyed(new QLabel, QString::fromLatin1(kLogo));
        logo->setFixedHeight(signInLogoHeight(m_design.logoSize, inPanel));
        logo->setAccessibleName(m_site.companyNameSetting().value_or(QString()));
        column->addWidget(logo, 0, Qt::AlignHCenter);
        column->addSpacing(inPanel ? ui::kSpacingXl : ui::kSpacingL);
    }
    auto *title = ui::keyed(new QLabel, QString::fromLatin1(kTitle));
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    title->setAlignment(Qt::AlignCenter);
    title->setText(authDesignText(m_design, tag, QStringLiteral("title")).value_or(m_title));
    const double titlePx = inPanel ? 32.0
                           : m_design.layout == SignInLayout::Minimal ? ui::textStyle(ui::TextRole::Title).px
                                                                       : ui::textStyle(ui::TextRole::Headline).px;
    title->setFont(ui::theme().font(titlePx, QFont::Bold));
    QColor titleColor = theme.colors.primary;
    if (inPanel)
        titleColor = m_design.backgroundImage ? QColor(Qt::white) : settings::contrastTextColor(theme.colors.primary);
    else if (auto heading = m_design.color(QStringLiteral("heading")))
        titleColor = *heading;
    QPalette pal = title->palette();
    pal.setColor(QPalette::WindowText, titleColor);
    title->setPalette(pal);
    column->addWidget(title);
    if (const auto subtitleText = authDesignText(m_design, tag, QStringLiteral("subtitle"))) {
        column->addSpacing(inPanel ? ui::kSpacingM : ui::kSpacingS);
        auto *subtitle = ui::keyed(new QLabel(*subtitleText), QString::fromLatin1(kSubtitle));
        subtitle->setTextFormat(Qt::PlainText);
        subtitle->setWordWrap(true);
        subtitle->setAlignment(Qt::AlignCenter);
        subtitle->setFont(ui::theme().font(inPanel ? ui::textStyle(ui::TextRole::SectionTitle).px
                                                   : ui::textStyle(ui::TextRole::SectionTitle).px));
        QPalette sp = subtitle->palette();
        sp.setColor(QPalette::WindowText, inPanel ? titleColor : theme.textColor.value_or(theme.colors.onSurface));
        subtitle->setPalette(sp);
        column->addWidget(subtitle);
    }
    return header;
}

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
        row->insertWidget(row->count() - 1, w);
    }
}

void SignInPageFrame::rebuild()
{
    m_geometry = signInFrameGeometry(m_design, width());
    // The form survives the rebuild; so does the focus inside it.
    QPointer<QWidget> focused = QApplication::focusWidget();
    if (focused && !(m_form && m_form->isAncestorOf(focused)))
        focused = nullptr;
    const settings::AuthDesignTheme theme = settings::authDesignThemeData(m_design, ui::theme().current());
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
        auto *panelColumn = new QVBoxLayout(panel);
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
    scroll->setWidgetResizable(true);
    auto *page = new QWidget;
    page->setAutoFillBackground(false);
    auto *pageColumn = new QVBoxLayout(page);
    pageColumn->setContentsMargins(ui::kSpacingXl, ui::kSpacingXl, ui::kSpacingXl, ui::kSpacingXl);
    pageColumn->setSpacing(0);

    // The top bar: back button, then the elements at the top.
    auto *topBar = new QHBoxLayout;
    if (m_showBack) {
        auto *back = ui::keyed(ui::textButton(), QString::fromLatin1(kBackButton));
        back->setIcon(ui::materialIcon(QStringLiteral("arrow_back"), theme.colors.onSurface, ui::kIconSize));
        back->setAccessibleName(l10n::catalogueOf(this).back());
        connect(back, &QPushButton::clicked, this, &SignInPageFrame::backRequested);
        topBar->addWidget(back);
    }
    topBar->addStretch();
    {
        auto *topColumn = new QVBoxLayout;
        addElements(topColumn, SignInElementPosition::Top, false);
        auto *topRow = new QHBoxLayout;
        while (QLayoutItem *item = topColumn->takeAt(0)) {
            if (item->widget())
                topRow->addWidget(item->widget());
            delete item;
        }
        delete topColumn;
        topBar->addLayout(topRow);
        topBar->addSpacing(ui::kSpacingL);
    }
    pageColumn->addLayout(topBar);
    pageColumn->addStretch();

    // The form column.
    auto *column = new QWidget;
    column->setMaximumWidth(m_geometry.columnWidth);
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    if (!m_geometry.panel) {
        columnLayout->addWidget(buildHeader(false));
        columnLayout->addSpacing(kSignInAfterHeaderGap);
    }
    addElements(columnLayout, SignInElementPosition::AboveForm, false);
    columnLayout->addSpacing(ui::kSpacingM);
    if (m_form) {
        columnLayout->addWidget(m_form);
        m_form->show();
    }
    columnLayout->addSpacing(ui::kSpacingS);
    addElements(columnLayout, SignInElementPosition::BelowButton, true);

    QWidget *columnHolder = column;
    if (m_geometry.card) {
        QColor cardColor = theme.cardColor.value_or(m_design.layout == SignInLayout::FullImage
                                                        ? theme.colors.surface
                                                        : ui::theme().colors().surfaceContainerLow);
        if (m_design.layout == SignInLayout::FullImage)
            cardColor.setAlphaF(kSignInFullImageCardOpacity);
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
        stackLayout->addWidget(band);
        stackLayout->addSpacing(ui::kSpacingL);
    }
    stackLayout->addWidget(columnHolder);
    stack->setMaximumWidth(m_geometry.columnWidth + (m_geometry.card ? 2 * ui::kSpacingXl : 0));
    stack->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *centring = new QHBoxLayout;
    centring->addStretch(1);
    centring->addWidget(stack, 1000);
    centring->addStretch(1);
    pageColumn->addLayout(centring);
    pageColumn->addSpacing(ui::kSpacingM);
    {
        auto *footer = new QVBoxLayout;
        addElements(footer, SignInElementPosition::Footer, true);
        pageColumn->addLayout(footer);
    }
    pageColumn->addStretch();
    scroll->setWidget(page);
    bodyRow->addWidget(scroll, m_geometry.panel ? kSignInColumnStretch : 1);
    outer->addWidget(body);
    if (focused)
        focused->setFocus(Qt::OtherFocusReason);
    update();
}

} // namespace auth
