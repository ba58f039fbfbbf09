/*
 * Shows the icon of the company's app with the company site and app ID, and lets the user upload,
 * replace or remove the icon. The load and the apply steps of both actions write m_info and
 * m_icon, and showState turns these and the two flags into what the widgets show, so a change to
 * them needs a showState afterwards. Uploading and removing describe their steps in a
 * ConfirmedAction and leave the running to runConfirmedAction. The load holds a ticket from
 * m_mount and looks at it again after each wait, because the screen may have been unmounted
 * meanwhile.
 */
#include "company/setup/company_app_icon_screen.h"

#include "api/error_texts.h"
#include "auth/session_state.h"
#include "company/common/company_admin_helpers.h"
#include "company/common/picture_painting.h"
#include "company/setup/company_setup_api.h"
#include "core/json_coercion.h"
#include "l10n/catalogue.h"
#include "platform/services.h"
#include "ui/async.h"
#include "ui/keys.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_body.h"
#include "ui/widgets/page_reload.h"
#include "ui/widgets/page_scaffold.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace company {

namespace {

// The 128 px rounded square: the icon scaled to cover it, or "No app icon yet".
class AppIconPreview : public QWidget {
public:
    AppIconPreview() { setFixedSize(kAppIconPreviewSize, kAppIconPreviewSize); }
    void setPicture(const std::optional<QByteArray> &bytes, const QString &emptyText)
    {
        // Bytes that do not decode give a null image, so they are painted like a missing icon,
        // with the empty text.
        m_image = bytes ? QImage::fromData(*bytes) : QImage();
        m_emptyText = emptyText;
        // The empty text is painted and is no label, so assistive tools learn of it through the
        // accessible name.
        setAccessibleName(m_image.isNull() ? emptyText : QString());
        update();
    }
    bool showsPicture() const { return !m_image.isNull(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ui::ColorScheme &c = ui::theme().colors();
        QPainter p(this);
        // The half-pixel inset puts the outline on the centres of the edge pixels: in the 128 px
        // square it runs from 0.5 to 127.5, and a line one pixel wide is not cut off by the
        // widget's edge.
        const QPainterPath shape = smoothRoundedFrame(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kAppIconPreviewRadius);
        p.fillPath(shape, c.surfaceContainerHighest);
        if (!m_image.isNull()) {
            // The clip has to end before the border is drawn, or it would cut away the outer half
            // of that line.
            p.save();
            p.setClipPath(shape);
            // Expanding fills the square and lets the longer side run over. A 512 x 256 picture
            // becomes 256 x 128 and is drawn from x = (128 - 256) / 2 = -64, so the clip takes 64
            // px off on the left and on the right.
            const QSize covered = m_image.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
            const QRect target((width() - covered.width()) / 2, (height() - covered.height()) / 2, covered.width(), covered.height());
            p.drawImage(target, m_image);
            p.restore();
        } else {
            p.setPen(c.onSurfaceVariant);
            p.setFont(ui::font(ui::TextRole::BodySmall));
            p.drawText(rect().adjusted(ui::kSpacingS, 0, -ui::kSpacingS, 0), Qt::AlignCenter | Qt::TextWordWrap, m_emptyText);
        }
        p.setPen(QPen(c.outlineVariant, ui::kBorderWidth));
        p.setBrush(Qt::NoBrush);
        // The outline comes last so that it lies over the edge of the picture.
        p.drawPath(shape);
    }

private:
    QImage m_image;
    QString m_emptyText;
};

} // namespace

// Builds the widgets without texts or button icons; retranslate and restyle fill these in. Both
// use the members without a null check, so applyTextsAndStyle stays at the end, after the last
// widget is made.
CompanyAppIconScreen::CompanyAppIconScreen(CompanyAppIconServices services, QWidget *parent)
    : ui::Screen(parent), m_services(services)
{
    setObjectName(QString::fromLatin1(kScreen));
    ui::PageScaffold scaffold(this, kTitle);
    m_title = scaffold.bar()->titleLabel();
    // The load is handed over as a callback; the constructor does not start it itself.
    m_reload = new ui::PageReload(this, [this] { ui::startDetached(this, loadCompanyAppIcon(), "Loading the app icon failed: "); });
    m_body = new ui::LoadingBody(kLoading);
    QVBoxLayout *column = m_body->column();
    m_intro = ui::label(ui::TextRole::Body, QString(), ui::Tone::Muted);
    m_intro->setWordWrap(true);
    column->addWidget(m_intro);
    m_preview = ui::keyed(new AppIconPreview, QString::fromLatin1(kPreview));
    column->addWidget(m_preview, 0, Qt::AlignHCenter);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(ui::kSpacingS);
    buttons->addStretch();
    m_upload = ui::keyed(ui::filledButton(), QString::fromLatin1(kUpload));
    m_upload->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    buttons->addWidget(m_upload);
    m_remove = ui::keyed(ui::textButton(), QString::fromLatin1(kRemove));
    m_remove->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    buttons->addWidget(m_remove);
    buttons->addStretch();
    column->addLayout(buttons);
    connect(m_upload, &QPushButton::clicked, this, [this] { ui::startDetached(this, uploadIcon(), "Uploading the app icon failed: "); });
    connect(m_remove, &QPushButton::clicked, this, [this] { ui::startDetached(this, removeIcon(), "Removing the app icon failed: "); });
    // Takes the two label pointers by reference, so the members themselves are set and showState
    // can reach the labels later.
    const auto infoRow = [column](QLabel *&heading, QLabel *&value, const char *key) {
        auto *row = new QVBoxLayout;
        row->setSpacing(ui::kSpacingXxs);
        heading = ui::label(ui::TextRole::BodyStrong);
        value = ui::label(ui::TextRole::Body, QString(), ui::Tone::Muted);
        ui::keyed(value, QString::fromLatin1(key));
        value->setWordWrap(true);
        // By default QLabel guesses the format, and a value from the reply that looks like markup
        // would be rendered instead of shown as it is.
        value->setTextFormat(Qt::PlainText);
        row->addWidget(heading);
        row->addWidget(value);
        column->addLayout(row);
    };
    infoRow(m_siteHeading, m_site, kSite);
    infoRow(m_appIdHeading, m_appId, kAppId);
    m_appId->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    column->addStretch();
    scaffold.addBody(m_body);
    applyTextsAndStyle();
}

// Unmounts while the members still exist, so a load that is still waiting can tell from its ticket
// that it must not touch the screen.
CompanyAppIconScreen::~CompanyAppIconScreen() { m_mount.unmount(); }

void CompanyAppIconScreen::retranslate()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_title->setText(l.setupAppIcon());
    m_intro->setText(l.appIconIntro());
    m_remove->setText(l.appIconRemove());
    m_siteHeading->setText(l.appIconCompanySite());
    m_appIdHeading->setText(l.appIconAppId());
    // The upload button's text and the fallback for a missing site depend on the state, so
    // showState sets them in the new language.
    showState();
}

void CompanyAppIconScreen::restyle()
{
    const ui::ColorScheme &c = ui::theme().colors();
    m_upload->setIcon(ui::materialIcon(QStringLiteral("upload"), c.onPrimary, ui::kSmallIconSize));
    m_remove->setIcon(ui::materialIcon(QStringLiteral("delete"), c.primary, ui::kSmallIconSize));
    // The preview reads the theme's colours while painting, so a repaint is enough.
    m_preview->update();
}

void CompanyAppIconScreen::showState()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_body->setLoading(m_loading);
    static_cast<AppIconPreview *>(m_preview)->setPicture(m_icon, l.appIconNone());
    m_upload->setText(m_icon ? l.appIconReplace() : l.appIconUpload());
    m_remove->setVisible(m_icon.has_value());
    // Follows setVisible because BusyButtons gives the focus back to a visible button only. After
    // a removal the Remove button is already hidden here and does not get it.
    m_buttons.set(m_busy, {m_upload, m_remove});
    m_site->setText(m_info.siteUrl.value_or(l.appIconSiteNotSet()));
    m_appId->setText(m_info.appId.value_or(QStringLiteral("-")));
}

// Fetches the details and, if there is one, the picture. It does not set m_loading to true, so a
// later reload leaves the present content on show while it runs.
QCoro::Task<void> CompanyAppIconScreen::loadCompanyAppIcon()
{
    const ui::Generation::Ticket ticket = m_mount.ticket();
    // Leaving here changes nothing: m_loading keeps its value, and on a first load the page stays
    // in its loading state.
    if (!ticket || !m_services.session.hasToken())
        co_return;
    CompanySetupApi api(m_services.client);
    try {
        const json::Object reply = co_await api.fetchAppIconInfo();
        AppIconInfo info = readAppIconInfoReply(reply);
        if (!ticket)
            co_return;
        // The picture waits in a local until both replies are in. If the download fails, m_info
        // and m_icon both keep their earlier values and still belong together.
        std::optional<QByteArray> icon;
        if (info.hasIcon) {
            icon = co_await api.fetchAppIconImage();
            if (!ticket)
                co_return;
        }
        m_info = std::move(info);
        m_icon = std::move(icon);
    } catch (const std::exception &e) {
        // The ticket is checked before the message is built, since both the catalogue lookup and
        // the snack bar use the screen.
        if (!ticket)
            co_return;
        showSnackBarKeepingCurrent(this, api::localizedErrorMessage(l10n::catalogueOf(this), e));
    }
    // Reached after success and after a reported failure alike, so a failed first load also ends
    // the loading state and shows the defaults.
    m_loading = false;
    showState();
}

ActionHost CompanyAppIconScreen::actionHost()
{
    ActionHost host(this, m_mount, m_services.session, m_services.client);
    // Names m_busy as the flag of a running action, with showState to bring the buttons in line
    // with it.
    host.useFlag(m_busy, [this] { showState(); });
    return host;
}

QCoro::Task<void> CompanyAppIconScreen::uploadIcon()
{
    // The steps run after this function has returned its task, so the pick lives in shared memory
    // that the three lambdas own together.
    auto picked = std::make_shared<std::optional<PickedUpload>>();
    ConfirmedAction action;
    action.prepare = [this, picked]() -> QCoro::Task<bool> {
        const l10n::AppLocalizations &l = l10n::catalogueOf(this);
        UploadChoice choice{l.appIconUpload(), {l.appIconPngGroup() + QStringLiteral(" (*.png)")}, kAppIconMaxBytes, l.appIconTooLarge()};
        *picked = co_await pickUpload(this, std::move(choice));
        // False when nothing was picked; the call step relies on this, as it dereferences the pick
        // without a check.
        co_return picked->has_value();
    };
    action.call = [this, picked](const auth::IdentityConfirmation *) -> QCoro::Task<json::Object> {
        co_return co_await CompanySetupApi(m_services.client).uploadAppIcon((*picked)->bytes, (*picked)->fileName);
    };
    action.apply = [this, picked](json::Object info) {
        m_info = readAppIconInfoReply(info);
        // Shows the very bytes that were sent, without a second download. The call step therefore
        // passes them on without moving them out.
        m_icon = (*picked)->bytes;
        return l10n::catalogueOf(this).appIconSaved();
    };
    return runConfirmedAction(actionHost(), std::move(action));
}

QCoro::Task<void> CompanyAppIconScreen::removeIcon()
{
    ConfirmedAction action;
    action.call = [this](const auth::IdentityConfirmation *) -> QCoro::Task<json::Object> {
        co_return co_await CompanySetupApi(m_services.client).deleteAppIcon();
    };
    action.apply = [this](json::Object info) {
        m_info = readAppIconInfoReply(info);
        // Without a picture, showState hides Remove and the upload button reads "upload" again
        // instead of "replace".
        m_icon.reset();
        return l10n::catalogueOf(this).appIconRemoved();
    };
    return runConfirmedAction(actionHost(), std::move(action));
}

} // namespace company
