#pragma once
// Titled pages for administration and dashboard screens that are not built yet: each has a page
// bar with its title and a back button, and carries its screen's name as its object name.
#include "ui/screen.h"

#include <functional>

class QLabel;

namespace l10n { class AppLocalizations; }

namespace shell {

using CatalogueText = std::function<QString(const l10n::AppLocalizations &)>;

class StandInScreen : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kTitle[] = "stand-in-title";

    StandInScreen(const char *screenName, CatalogueText title, QWidget *parent = nullptr);

protected:
    void retranslate() override;

private:
    CatalogueText m_titleText;
    QLabel *m_title = nullptr;
};

// The stand-ins, by the name of the screen they stand for.
QWidget *makeApiServersScreen();
QWidget *makeAppReleasesScreen();
QWidget *makeSummaryRankingsScreen();
QWidget *makeUserDevicesReportScreen();
QWidget *makeMacdPresetsScreen();
QWidget *makeAnnouncementsAdminScreen();

} // namespace shell
