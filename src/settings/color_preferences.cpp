/*
 * Holds the rising colour and the custom chart colours in memory, decides which colour a role is
 * drawn in, and passes changes on to listeners, widgets and the preference store. The setters
 * change the state and then call onColorPreferencesChanged(), which recomputes the trend colours,
 * notifies and saves. Loading goes through applyColorPreferencesJson(), which notifies but does
 * not save. The free functions at the end read the installed instance and answer as with green
 * rising when there is none.
 */
#include "settings/color_preferences.h"

#include "core/json.h"
#include "platform/preferences.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace settings {
namespace {

QPointer<ColorPreferences> &installedColorPreferences()
{
    static QPointer<ColorPreferences> prefs;
    return prefs;
}

// A strict test is needed because toUInt() with base 16 would also take shorter text or a 0x
// prefix: "0x12ff00" has eight characters but is rejected here at the x.
bool isEightHexDigits(const QString &s)
{
    if (s.size() != 8)
        return false;
    for (QChar c : s) {
        const char16_t u = c.unicode();
        const bool hex = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
        if (!hex)
            return false;
    }
    return true;
}

// Padding keeps the leading zeros that isEightHexDigits() demands on reading: 0x00ff8800 becomes
// 00ff8800, not ff8800.
QString argbHex(Argb c) { return QStringLiteral("%1").arg(c, 8, 16, QLatin1Char('0')); }

bool groupIsNeverMoved(ChartColorGroup g)
{
    return g == ChartColorGroup::Direction || g == ChartColorGroup::Profiles || g == ChartColorGroup::MyChart;
}

// The answer of the resolver while no preferences are installed: green rising, nothing custom.
Argb defaultRoleArgb(ChartColor role, std::optional<Argb> fallback)
{
    if (fallback)
        return *fallback;
    const ChartColorInfo &info = chartColorInfo(role);
    if (info.hasDefault())
        return info.defaultColor;
    return followsFallingColor(role) ? kBaseRed : kBaseGreen;
}

} // namespace

ColorPreferences::ColorPreferences(platform::PreferenceStore &store, QObject *parent)
    : ui::Notifier(parent), m_store(store)
{
    refreshTrendColors();
}

ColorPreferences::~ColorPreferences()
{
    // The QPointer would clear itself only in the QObject destructor, after the members of this
    // class are gone; clearing it now keeps resolvers off a half-destroyed object. Another
    // installed instance is left alone.
    if (installedColorPreferences() == this)
        installedColorPreferences() = nullptr;
}

std::optional<QColor> ColorPreferences::customRoleColor(ChartColor role) const
{
    if (const auto &c = m_custom[size_t(role)])
        return QColor::fromRgba(*c);
    return std::nullopt;
}

// Tries the answers in order: the custom colour, the trend colour for a role with neither fallback
// nor default, then the fallback or default, which is replaced only if it clashes with a trend
// colour.
Argb ColorPreferences::chartRoleArgb(ChartColor role, std::optional<Argb> fallback) const
{
    if (const auto &custom = m_custom[size_t(role)])
        return *custom;
    const ChartColorInfo &info = chartColorInfo(role);
    const Argb colour = fallback ? *fallback : info.defaultColor;
    if (!fallback && !info.hasDefault())
        return followsFallingColor(role) ? m_down : m_up;
    // One custom trend colour is enough to go on to the clash test, which then covers both sides:
    // with only Up custom, the colour is still compared with the base colour used for Down. A
    // fallback for a role without a default is returned as it is.
    if (groupIsNeverMoved(info.group)
        || (!m_custom[size_t(ChartColor::Up)] && !m_custom[size_t(ChartColor::Down)]) || !info.hasDefault())
        return colour;
    const ClashProfile own = clashProfile(colour);
    if (!profilesClash(own, m_upProfile) && !profilesClash(own, m_downProfile))
        return colour;
    // The first alternative that clears both trend colours wins, so the order of the list matters.
    // If none does, the original colour is drawn despite the clash.
    for (Argb alternative : chartColorAlternatives(role).colors) {
        const ClashProfile p = clashProfile(alternative);
        if (!profilesClash(p, m_upProfile) && !profilesClash(p, m_downProfile))
            return alternative;
    }
    return colour;
}

QColor ColorPreferences::chartRoleColor(ChartColor role, std::optional<QColor> fallback) const
{
    return QColor::fromRgba(chartRoleArgb(role, fallback ? std::optional<Argb>(Argb(fallback->rgba())) : std::nullopt));
}

// Together with putCustom() this keeps m_order holding exactly the roles that have a value in
// m_custom, each once; colorPreferencesToJson() dereferences the values relying on it.
void ColorPreferences::removeCustom(ChartColor role)
{
    auto &slot = m_custom[size_t(role)];
    if (!slot)
        return;
    slot.reset();
    m_order.erase(std::remove(m_order.begin(), m_order.end(), role), m_order.end());
}

void ColorPreferences::putCustom(ChartColor role, Argb color)
{
    auto &slot = m_custom[size_t(role)];
    if (!slot)
        m_order.push_back(role);  // a colour set again keeps its place
    slot = color;
}

// Must run after a change to m_rising, Up or Down, since chartRoleArgb() reads the cached results.
// A side without a custom colour takes its base: with red rising and only Up custom, m_down is
// kBaseGreen.
void ColorPreferences::refreshTrendColors()
{
    const auto &up = m_custom[size_t(ChartColor::Up)];
    const auto &down = m_custom[size_t(ChartColor::Down)];
    const bool green = m_rising == RisingColor::Green;
    m_up = up ? *up : (green ? kBaseGreen : kBaseRed);
    m_down = down ? *down : (green ? kBaseRed : kBaseGreen);
    m_upProfile = clashProfile(m_up);
    m_downProfile = clashProfile(m_down);
}

void ColorPreferences::setCustomRoleColor(ChartColor role, std::optional<QColor> color)
{
    const std::optional<Argb> next = color ? std::optional<Argb>(Argb(color->rgba())) : std::nullopt;
    // Setting the same colour again, or clearing one that is not set, ends here without notifying
    // or saving.
    if (next == m_custom[size_t(role)])
        return;
    if (next)
        putCustom(role, *next);
    else
        removeCustom(role);
    onColorPreferencesChanged();
}

void ColorPreferences::resetColorGroup(ChartColorGroup group)
{
    bool removed = false;
    for (int i = 0; i < kChartColorCount; ++i) {
        const ChartColor role = chartColorAt(i);
        // Reading m_custom by i relies on chartColorAt(i) having i as its value. Listeners hear
        // once, after the loop, however many roles were cleared.
        if (chartColorInfo(role).group == group && m_custom[size_t(i)]) {
            removeCustom(role);
            removed = true;
        }
    }
    if (removed)
        onColorPreferencesChanged();
}

void ColorPreferences::resetAllColors()
{
    if (m_order.empty() && m_rising == RisingColor::Green)
        return;
    m_custom.fill(std::nullopt);
    m_order.clear();
    m_rising = RisingColor::Green;
    onColorPreferencesChanged();
}

ColorPreset ColorPreferences::currentColorPreset() const
{
    const auto &up = m_custom[size_t(ChartColor::Up)];
    const auto &down = m_custom[size_t(ChartColor::Down)];
    if (!up && !down)
        return m_rising == RisingColor::Green ? ColorPreset::GreenUp : ColorPreset::RedUp;
    // Both sides must match exactly, alpha included; a blue Up without a custom Down counts as
    // Custom. The rising colour plays no part.
    if (up == kPresetBlue && down == kPresetOrange)
        return ColorPreset::BlueOrange;
    return ColorPreset::Custom;
}

void ColorPreferences::applyColorPreset(ColorPreset preset)
{
    switch (preset) {
    case ColorPreset::GreenUp:
    case ColorPreset::RedUp:
        removeCustom(ChartColor::Up);
        removeCustom(ChartColor::Down);
        m_rising = preset == ColorPreset::GreenUp ? RisingColor::Green : RisingColor::Red;
        break;
    case ColorPreset::BlueOrange:
        // m_rising is left as it was: after red rising, then this preset, then a reset of Up
        // alone, Up returns to kBaseRed.
        putCustom(ChartColor::Up, kPresetBlue);
        putCustom(ChartColor::Down, kPresetOrange);
        break;
    case ColorPreset::Custom:
        return;
    }
    onColorPreferencesChanged();
}

QString ColorPreferences::colorPreferencesToJson() const
{
    json::Object colours;
    for (ChartColor role : m_order)
        colours[chartColorInfo(role).key] = json::str(argbHex(*m_custom[size_t(role)]));
    json::Object root;
    root["r"] = json::str(risingColorName(m_rising));
    root["c"] = std::move(colours);
    return json::encodeText(root);
}

// Parses into locals before touching a member, so text that fails midway leaves the current
// colours whole. An absent or unknown rising name keeps the present one, but custom colours are
// replaced as a set: a role missing from "c", or with a malformed value, loses its custom colour.
bool ColorPreferences::applyColorPreferencesJson(const QString &text)
{
    if (text.isEmpty())
        return false;
    try {
        const std::optional<json::Value> decoded = json::tryDecode(text.toUtf8());
        if (!decoded || !decoded->is_object())
            return false;
        RisingColor rising = m_rising;
        if (auto name = json::string(*decoded, QStringLiteral("r")))
            if (auto r = risingColorFromName(*name))
                rising = *r;
        std::array<std::optional<Argb>, kChartColorCount> colours;
        if (const json::Object *c = json::object(*decoded, QStringLiteral("c"))) {
            for (int i = 0; i < kChartColorCount; ++i) {
                const json::Value *entry = json::find(*c, QString::fromLatin1(chartColorInfo(chartColorAt(i)).key));
                if (!entry || !entry->is_string())
                    continue;
                const QString hex = json::toQString(entry->get_string());
                if (!isEightHexDigits(hex))
                    continue;
                colours[size_t(i)] = Argb(hex.toUInt(nullptr, 16));
            }
        }
        // Compared before the assignment below. Equal input still returns true, but nobody is
        // notified.
        const bool changed = rising != m_rising || colours != m_custom;
        m_rising = rising;
        m_custom = colours;
        m_order.clear();
        for (int i = 0; i < kChartColorCount; ++i)
            if (m_custom[size_t(i)])
                m_order.push_back(chartColorAt(i));
        refreshTrendColors();
        if (changed)
            notifyAndRepaint();
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

QString ColorPreferences::userChartColorsKey(const QString &scope)
{
    return QString::fromLatin1(kUserChartColorsKeyPrefix) + QLatin1Char('_') + scope;
}

// The rising colour is also stored by itself, as the fallback loadColorPreferences() uses when the
// JSON is unusable. The writes share one try, so an exception skips those after it.
void ColorPreferences::saveColorPreferences()
{
    try {
        m_store.setString(QString::fromLatin1(kRisingColorKey), risingColorName(m_rising));
        const QString text = colorPreferencesToJson();
        m_store.setString(QString::fromLatin1(kChartColorsKey), text);
        if (m_userScope)
            m_store.setString(userChartColorsKey(*m_userScope), text);
    } catch (...) {
        // The colours in memory stay in force.
    }
}

void ColorPreferences::loadColorPreferences()
{
    try {
        if (applyColorPreferencesJson(m_store.getString(QString::fromLatin1(kChartColorsKey)).value_or(QString())))
            return;
        const auto name = m_store.getString(QString::fromLatin1(kRisingColorKey));
        const auto rising = name ? risingColorFromName(*name) : std::nullopt;
        if (rising && *rising != m_rising) {
            m_rising = *rising;
            refreshTrendColors();
            notifyAndRepaint();
        }
    } catch (...) {
        // Defaults stay in force.
    }
}

void ColorPreferences::loadUserChartColors(const std::optional<QString> &scope)
{
    const QString trimmed = scope ? scope->trimmed().toLower() : QString();
    if (trimmed.isEmpty()) {
        m_userScope.reset();
        return;
    }
    // Set before the load, so that a save in this same call writes the user's key too: " Desk1 "
    // is stored under dashboard_chart_colors_desk1.
    m_userScope = trimmed;
    try {
        if (!applyColorPreferencesJson(m_store.getString(userChartColorsKey(trimmed)).value_or(QString())))
            saveColorPreferences();
    } catch (...) {
        // The colours in memory stay in force.
    }
}

void ColorPreferences::notifyAndRepaint()
{
    notifyListeners();
    rebuildAllElements();
}

// The trend colours come first because listeners may resolve colours while being notified. Saving
// comes last and swallows its failures, so the screen follows the change even if the store fails.
void ColorPreferences::onColorPreferencesChanged()
{
    refreshTrendColors();
    notifyAndRepaint();
    saveColorPreferences();
}

void setCurrentColorPreferences(ColorPreferences *prefs) { installedColorPreferences() = prefs; }

ColorPreferences *currentColorPreferences() { return installedColorPreferences().data(); }

QColor defaultChartRoleColor(ChartColor role, std::optional<QColor> fallback)
{
    return QColor::fromRgba(defaultRoleArgb(role, fallback ? std::optional<Argb>(Argb(fallback->rgba())) : std::nullopt));
}

QColor chartRoleColor(ChartColor role, std::optional<QColor> fallback)
{
    if (const ColorPreferences *p = currentColorPreferences())
        return p->chartRoleColor(role, fallback);
    return QColor::fromRgba(defaultRoleArgb(role, fallback ? std::optional<Argb>(Argb(fallback->rgba())) : std::nullopt));
}

MarketColorScheme currentMarketColorScheme()
{
    const ColorPreferences *p = currentColorPreferences();
    return MarketColorScheme(p ? p->risingColor() : RisingColor::Green, p);
}

QColor resolvedUpColor() { return currentMarketColorScheme().resolvedUpColor(); }
QColor resolvedDownColor() { return currentMarketColorScheme().resolvedDownColor(); }

void rebuildAllElements()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    // update() only queues a paint event, and calls made before the event loop runs again merge,
    // so repeated changes stay cheap.
    for (QWidget *w : QApplication::allWidgets())
        w->update();
}

} // namespace settings
