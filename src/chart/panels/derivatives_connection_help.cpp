/*
 * Builds the compact header button of a derivatives panel and the DNS advice dialog it opens. A
 * click resolves the application name and opens the dialog, which is first limited to the size of
 * the button's window and then handed to the navigator. The dialog builds its widgets once,
 * without text; the texts and the icon are filled in separately, so that a change of language or
 * theme can repeat that step without building anything again. The button follows the same split
 * through two callbacks.
 */
#include "chart/panels/derivatives_connection_help.h"

#include "l10n/catalogue.h"
#include "ui/dialogs.h"
#include "ui/keys.h"
#include "ui/layout_scale.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace chart {
namespace {

constexpr int kHelpButtonIconPx = 14;
constexpr double kHelpButtonFontPx = 10;
constexpr int kHelpTitleGap = 10;
constexpr int kHelpFirstGap = ui::kSpacingL;   // after the first paragraph
constexpr int kHelpOtherGap = ui::kSpacingM;   // between the others
// The dialog frame's own margins and a gap to the window's edges.
constexpr int kHelpWindowInset = 2 * ui::kSpacingXl + 2 * ui::kSpacingL;
// Also the floor for the dialog's maximum height, despite its name.
constexpr int kHelpMinWidth = 200;

QLabel *helpParagraph()
{
    QLabel *label = ui::label(ui::TextRole::Body);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

} // namespace

QString binanceHelpButtonKey(const QString &panelId)
{
    return QStringLiteral("price-") + panelId + QStringLiteral("-binance-help");
}

BinanceHelpDialog::BinanceHelpDialog(QString appDisplayName, QWidget *parent)
    : ui::Screen(parent), m_appName(std::move(appDisplayName))
{
    ui::keyed(this, QString::fromLatin1(kBinanceHelpDialogKey));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);  // the dialog frame has its own
    outer->setSpacing(ui::kSpacingL);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(kHelpTitleGap);
    m_icon = new QLabel;
    m_icon->setFixedSize(ui::kIconSize, ui::kIconSize);
    m_title = ui::label(ui::TextRole::SectionTitle);
    m_title->setWordWrap(true);
    // Top alignment keeps the icon beside the title's first line when the title wraps.
    titleRow->addWidget(m_icon, 0, Qt::AlignTop);
    titleRow->addWidget(m_title, 1);
    outer->addLayout(titleRow);

    auto *column = new QWidget;
    column->setMaximumWidth(kBinanceHelpMaxWidth);
    auto *text = new QVBoxLayout(column);
    text->setContentsMargins(0, 0, 0, 0);
    text->setSpacing(0);
    m_intro = helpParagraph();
    m_android = ui::keyed(helpParagraph(), QString::fromLatin1(kBinanceAndroidDnsKey));
    m_manual = helpParagraph();
    m_return = helpParagraph();
    text->addWidget(m_intro);
    text->addSpacing(kHelpFirstGap);
    text->addWidget(m_android);
    text->addSpacing(kHelpOtherGap);
    text->addWidget(m_manual);
    text->addSpacing(kHelpOtherGap);
    text->addWidget(m_return);
    // Takes up spare height, so the paragraphs keep their fixed gaps instead of spreading apart.
    text->addStretch(1);

    auto *scroll = new QScrollArea;
    ui::setStyleProperty(scroll, "role", QStringLiteral("plain"));
    // The column follows the viewport's width, so the paragraphs wrap again on a narrow dialog;
    // with the horizontal bar off, text can only overflow downwards.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(column);
    outer->addWidget(scroll, 1);

    m_close = ui::keyed(ui::textButton(), QString::fromLatin1(kBinanceHelpCloseKey));
    connect(m_close, &QPushButton::clicked, this, [this] { ui::popDialog(this, std::nullopt); });
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    actions->addWidget(m_close);
    outer->addLayout(actions);

    // Must stay last: the texts and the icon go into the member widgets, which have to exist by
    // then.
    applyTextsAndStyle();
}

// The width ignores the layout's natural width, as wrapping text has no single one: it is 520 or
// the maximum width if smaller. The height is the layout's own, cut at the maximum, and the scroll
// area absorbs the difference.
QSize BinanceHelpDialog::sizeHint() const
{
    const QSize natural = QWidget::sizeHint();
    return {std::min(kBinanceHelpMaxWidth, maximumWidth()), std::min(natural.height(), maximumHeight())};
}

void BinanceHelpDialog::retranslate()
{
    const l10n::AppLocalizations &texts = l10n::catalogueOf(this);
    m_title->setText(texts.binanceHelpTitle());
    m_intro->setText(texts.binanceHelpIntro(m_appName));
    m_android->setText(texts.binanceHelpAndroid(QString::fromLatin1(kDnsOverTlsHostA), QString::fromLatin1(kDnsOverTlsHostB)));
    m_manual->setText(texts.binanceHelpManual(QString::fromLatin1(kDnsAddressA), QString::fromLatin1(kDnsAddressB)));
    m_return->setText(texts.binanceHelpReturn());
    m_close->setText(texts.binanceHelpClose());
}

void BinanceHelpDialog::restyle()
{
    // A pixmap keeps the colour it was drawn with, so it is drawn again for each theme.
    m_icon->setPixmap(ui::materialIcon(QStringLiteral("dns"), ui::theme().colors().primary, ui::kIconSize)
                          .pixmap(ui::kIconSize, ui::kIconSize));
}

ui::Future<ui::RouteResult> openBinanceHelpDialog(QWidget *context, const QString &appDisplayName)
{
    auto *dialog = new BinanceHelpDialog(appDisplayName);
    // On a narrow window the dialog takes the window's width less a margin and its text scrolls.
    if (QWidget *window = context ? context->window() : nullptr) {
        // The floor keeps the maximum from turning negative when the window is smaller than the
        // inset. Without a context both maximums keep Qt's very large default.
        dialog->setMaximumWidth(std::max(kHelpMinWidth, window->width() - kHelpWindowInset));
        dialog->setMaximumHeight(std::max(kHelpMinWidth, window->height() - kHelpWindowInset));
    }
    // Has to follow the maximum, which it reads. If the window leaves 900 px the minimum is 520;
    // if it leaves 400 the minimum is 400 too, so it never exceeds the maximum.
    dialog->setMinimumWidth(std::min(kBinanceHelpMaxWidth, dialog->maximumWidth()));
    ui::DialogOptions options;
    options.barrierDismissible = true;
    options.objectName = QStringLiteral("price-binance-connection-route");
    return ui::showDialog(context, dialog, options);
}

QPushButton *buildBinanceHelpButton(const QString &panelId, std::function<QString()> appDisplayName, QWidget *parent)
{
    QPushButton *button = ui::keyed(ui::textButton(), binanceHelpButtonKey(panelId));
    button->setParent(parent);
    ui::setStyleProperty(button, "density", QStringLiteral("compact"));
    button->setIconSize(QSize(kHelpButtonIconPx, kHelpButtonIconPx));
    // The size hint is the upper limit, so a header layout cannot stretch the button.
    button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    auto restyle = [button] {
        QFont font = button->font();
        // Only the pixel size changes, the rest of the font stays; it is rounded because Qt takes
        // whole pixels here.
        font.setPixelSize(qRound(ui::scaledFontSize(button, kHelpButtonFontPx)));
        button->setFont(font);
        button->setIcon(ui::materialIcon(QStringLiteral("wifi_off"), ui::theme().colors().primary, kHelpButtonIconPx));
    };
    auto retranslate = [button] { button->setText(l10n::catalogueOf(button).binanceHelpFixConnection()); };
    ui::followLanguageAndTheme(button, retranslate, restyle);
    // The button is also the connection's context object, so the captured pointer is not used
    // after the button is gone. The name is asked for at each click; a missing callback or an
    // empty answer falls back to the fixed name.
    QObject::connect(button, &QPushButton::clicked, button, [button, appDisplayName = std::move(appDisplayName)] {
        const QString name = appDisplayName ? appDisplayName() : QString();
        openBinanceHelpDialog(button, name.isEmpty() ? QStringLiteral("Quorvane") : name);
    });
    return button;
}

} // namespace chart
