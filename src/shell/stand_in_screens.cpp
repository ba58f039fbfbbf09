/*
 * Builds pages that show a page bar with a title above empty space. One class serves them all: it
 * keeps a function that picks its title from a catalogue, and retranslate() calls that function
 * again for the catalogue then in force. A macro writes one factory for each screen.
 */
#include "shell/stand_in_screens.h"

#include "l10n/catalogue.h"
#include "ui/widgets/page_scaffold.h"

#include <QLabel>
#include <QVBoxLayout>

namespace shell {

StandInScreen::StandInScreen(const char *screenName, CatalogueText title, QWidget *parent)
    : ui::Screen(parent), m_titleText(std::move(title))
{
    setObjectName(QString::fromLatin1(screenName));
    ui::PageScaffold scaffold(this, kTitle);
    m_title = scaffold.bar()->titleLabel();
    scaffold.column()->addStretch();
    applyTextsAndStyle();
}

void StandInScreen::retranslate()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_title->setText(m_titleText(l));
}

// QV_STAND_IN(ApiServersScreen, apiServers) defines makeApiServersScreen(), sets the object name
// "ApiServersScreen" and takes the title from l.apiServers(). The page is made without a parent,
// so the caller must give it one or delete it.
#define QV_STAND_IN(Name, text)                                                                   \
    QWidget *make##Name()                                                                         \
    {                                                                                             \
        return new StandInScreen(#Name, [](const l10n::AppLocalizations &l) { return l.text(); }); \
    }

QV_STAND_IN(ApiServersScreen, apiServers)
QV_STAND_IN(AppReleasesScreen, applicationReleases)
QV_STAND_IN(SummaryRankingsScreen, summaryRankings)
QV_STAND_IN(UserDevicesReportScreen, userDevices)
QV_STAND_IN(MacdPresetsScreen, profilePresets)
QV_STAND_IN(MyCoinsScreen, myCoins)
QV_STAND_IN(AnnouncementsAdminScreen, announcements)

#undef QV_STAND_IN

} // namespace shell
