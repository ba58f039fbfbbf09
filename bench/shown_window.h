#pragma once
// A shown top-level window of a page's size, laid out as one column without margins, with the
// user's colour conventions installed, as the shell hosts a page.
#include "settings/color_convention_scope.h"
#include "settings/color_preferences.h"

#include <QCoreApplication>
#include <QSize>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace benchsupport {

inline std::unique_ptr<QWidget> shownPageWindow(QSize size, settings::ColorPreferences *colors)
{
    auto window = std::make_unique<QWidget>();
    window->resize(size);
    auto *layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    settings::ColorConventionScope::install(window.get(), colors);
    window->show();
    QCoreApplication::processEvents();
    return window;
}

} // namespace benchsupport
