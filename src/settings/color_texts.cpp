/*
 * Turns colour roles, groups and presets into display names through the localisation object the
 * caller passes in. Nothing is cached, so after a language change the caller asks again and sets
 * the new text. The up and down roles use the same functions as the preview samples, which keeps
 * the two in step. Each mapping is a switch without a default, so a new enumerator needs its own
 * case or its name comes out empty.
 */
#include "settings/color_texts.h"

#include "l10n/app_localizations.h"

namespace settings {
namespace {

QString withSymbol(const char16_t *symbol, const QString &word) { return QString::fromUtf16(symbol) + QLatin1Char(' ') + word; }

} // namespace

QString upSampleText(const l10n::AppLocalizations &l) { return withSymbol(u"\u25B2", l.up()); }
QString downSampleText(const l10n::AppLocalizations &l) { return withSymbol(u"\u25BC", l.down()); }

QString roleColorLabel(const l10n::AppLocalizations &l, ChartColor role)
{
    using C = ChartColor;
    switch (role) {
    case C::Up: return upSampleText(l);
    case C::Down: return downSampleText(l);
    case C::Neutral: return l.colorRoleNeutral();
    case C::Caution: return l.colorRoleCaution();
    case C::Warning: return l.colorRoleWarning();
    case C::Special: return l.colorRoleSpecial();
    case C::Info: return l.colorRoleInfo();
    case C::PriceLine: return l.colorRolePriceLine();
    case C::OpenInterestLine: return l.colorRoleOpenInterestLine();
    case C::ConfidenceLine: return l.colorRoleConfidenceLine();
    case C::OiNewLongs: return l.colorRoleOiNewLongs();
    case C::OiNewShorts: return l.colorRoleOiNewShorts();
    case C::OiShortCovering: return l.colorRoleOiShortCovering();
    case C::OiLongLiquidation: return l.colorRoleOiLongLiquidation();
    // Shares its triangle with Up, as ConfirmShort does with Down, so the symbol alone does not
    // identify a role and the word has to stay.
    case C::ConfirmLong: return withSymbol(u"\u25B2", l.confirmLong());
    case C::ConfirmShort: return withSymbol(u"\u25BC", l.confirmShort());
    // This is the multiplication sign, a different character from the letter X that TradeExit
    // uses.
    case C::SignalExit: return withSymbol(u"\u00D7", l.signalExit());
    case C::Pullback: return withSymbol(u"\u21BA", l.pullback());
    case C::EarlyWatch: return withSymbol(u"\u25CB", l.earlyWatch());
    // The filled diamond is bullish and the hollow one below is bearish; swapping the codes would
    // reverse the meaning.
    case C::BullishDivergence: return withSymbol(u"\u25C6", l.bullishDivergence());
    case C::BearishDivergence: return withSymbol(u"\u25C7", l.bearishDivergence());
    // The letters E and X are fixed in every language; only the word after them is translated.
    case C::TradeEntry: return withSymbol(u"E", l.colorRoleTradeEntry());
    case C::TradeExit: return withSymbol(u"X", l.colorRoleTradeExit());
    case C::TradeProfit: return l.colorRoleTradeProfit();
    case C::TradeLoss: return l.colorRoleTradeLoss();
    case C::TradeOpen: return l.colorRoleTradeOpen();
    case C::Profile1: return l.colorRoleProfile1();
    case C::Profile2: return l.colorRoleProfile2();
    case C::Profile3: return l.colorRoleProfile3();
    case C::Profile4: return l.colorRoleProfile4();
    case C::MovingAverage1: return l.colorRoleMovingAverage1();
    case C::MovingAverage2: return l.colorRoleMovingAverage2();
    case C::MovingAverage3: return l.colorRoleMovingAverage3();
    case C::Ema2: return l.colorRoleEma2();
    case C::Ema3: return l.colorRoleEma3();
    case C::Bollinger: return l.colorRoleBollinger();
    case C::MacdLine: return l.colorRoleMacdLine();
    case C::MacdSignal: return l.colorRoleMacdSignal();
    case C::Bbi: return l.colorRoleBbi();
    case C::Rsi: return l.colorRoleRsi();
    case C::Sar: return l.colorRoleSar();
    case C::Donchian: return l.colorRoleDonchian();
    case C::OpenInterest: return l.colorRoleOpenInterest();
    case C::Keltner: return l.colorRoleKeltner();
    case C::Tenkan: return l.colorRoleTenkan();
    case C::Basis: return l.colorRoleBasis();
    case C::WilliamsVixFix: return l.colorRoleWilliamsVixFix();
    case C::TopAccounts: return l.colorRoleTopAccounts();
    case C::TopPositions: return l.colorRoleTopPositions();
    case C::SmcGap: return l.colorRoleSmcGap();
    case C::SmcEntry: return l.colorRoleSmcEntry();
    }
    // Reached only by a value without a case. Leaving out a default lets compilers that check enum
    // switches report the missing one.
    return {};
}

QString colorSectionTitle(const l10n::AppLocalizations &l, ChartColorGroup group)
{
    using G = ChartColorGroup;
    switch (group) {
    case G::Direction: return l.colorSectionDirection();
    case G::Status: return l.colorSectionStatus();
    case G::Lines: return l.colorSectionLines();
    case G::Events: return l.colorSectionEvents();
    case G::Trades: return l.colorSectionTrades();
    case G::Profiles: return l.colorSectionProfiles();
    case G::MyChart: return l.colorSectionMyChart();
    }
    return {};
}

// These titles change with the language, so they cannot serve as widget keys; the preset samples
// take theirs from presetSampleName.
QString colorPresetTitle(const l10n::AppLocalizations &l, ColorPreset preset)
{
    switch (preset) {
    case ColorPreset::GreenUp: return l.colorPresetGreenUp();
    case ColorPreset::RedUp: return l.colorPresetRedUp();
    case ColorPreset::BlueOrange: return l.colorPresetBlueOrange();
    case ColorPreset::Custom: return l.colorPresetCustom();
    }
    return {};
}

} // namespace settings
