#pragma once
// The records of a market forecast reply as the state holds them: readForecastReply reads the
// decoded reply once (its status, facets, pagination, horizons and prepared records) into a
// ForecastReplyRecord that is shared and never changed. Each prepared record is the reply's
// object read by key with its horizon made whole; a record of an older model contract is replaced
// by a bare stand-in that the prepared list owns.
#include "core/json.h"
#include "signal_vocabulary/shadow_book_label_types.h"
#include "signal_vocabulary/signal_keys.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace analytics {

// One figure of a section, read once with what the formats need: its kind, a number's value (a
// finite one flagged), a boolean's value and a text (a text's own, any other value's compact JSON).
struct ForecastFigure {
    enum class Kind : quint8 { Absent, Null, Bool, Number, Text, Other };
    Kind kind = Kind::Absent;
    bool flag = false;
    bool finite = false;
    double number = 0;
    QString text; // the compact text of the value as sent; "" when absent or null

    bool present() const { return kind != Kind::Absent; }
    bool isTrue() const { return kind == Kind::Bool && flag; }
    bool isText(const char *code) const { return kind == Kind::Text && text == QLatin1String(code); }
    // The text of a text value ("" for any other kind).
    QString string() const { return kind == Kind::Text ? text : QString(); }
};

ForecastFigure readForecastFigure(const json::Value *value);

// A list of exactly two finite numbers: the bounds of an interval.
struct ForecastInterval {
    double low = 0;
    double high = 0;
};
std::optional<ForecastInterval> readForecastInterval(const json::Value *value);

// One limitation of the forward evidence.
struct ForecastEvidenceFailure {
    QString code; // "" when not a text
    ForecastFigure actual;
    ForecastFigure minimum;
};

// An evidence section of a record (validation, forward_validation, forward_policy_validation) or
// one walk-forward fold of its validation. `empty`: not an object, or an object without members.
struct ForecastEvidence {
    bool empty = true;
    bool object = false;
    ForecastFigure refreshPending, truncated, status, brier, baselineBrier, brierSkill, returnMaePct, noChangeMaePct,
        maeSkill, intervalCoverage, oodFraction, meanIntervalWidthPct, maxRecords, effectiveTestN, n, calibrationStatus,
        calibrationError, maxClassCalibrationError, classUp, classSideways, classDown, calibrationN, calibrationMissingN,
        resolvedN, failureCode, selectedBasis, versionCount, computedAtMs, sourceStartMs, targetEndMs;
    QList<ForecastEvidenceFailure> failures; // the object entries of evidence_failures
    QList<ForecastEvidence> walkForward;     // every entry of walk_forward (not an object: an empty fold)
};

// One research check of a validation's quality_checks.
struct ForecastQualityCheck {
    QString code; // "" when not a text
    bool passed = false; // the status is exactly "PASS"
    bool strict = false; // strict is exactly true
    ForecastFigure fold, minimum, maximum, actual;
};

// The object entries of a quality_checks list; nothing when it is absent or not a list.
using ForecastQualityChecks = std::optional<QList<ForecastQualityCheck>>;
ForecastQualityChecks readForecastQualityChecks(const json::Value *list);

// One timeframe of a record's closed higher-timeframe context.
struct ForecastTimeframeContext {
    ForecastFigure status, close, candleChangePct, direction, sourceAtMs, requestedHistoryDays, recentClosedCandles,
        collectionStatus;
};

// The context of the weekly, daily and 12-hour candles; `empty`: no object with members.
struct ForecastHigherContext {
    bool empty = true;
    ForecastTimeframeContext week, day, halfDay;
};

// One object entry of a record's trade_risks: an open shadow trade at the record's horizon.
struct ForecastTradeRisk {
    // "<book>:<trade id>:<timeframe>:<direction>" of the values as sent (compactText).
    QString key;
    QString bookText; // the compact text of book_key, which the trades are grouped by
    sig::ShadowBookKey book;
    ForecastFigure bookKey, tradeId, timeframe, direction, status;
    sig::SignalValue directionValue;
    ForecastFigure referencePrice, activeStop, target, stopDistancePct, targetDistancePct, n;
    // rates is an object whose stop_first, target_first and unresolved are finite numbers.
    bool ratesAvailable = false;
    ForecastFigure stopFirst, targetFirst, unresolved; // of rates
};

// One book's rolling figures (an object entry of forward_policy_validation.risk_by_book).
struct ForecastBookRisk {
    ForecastFigure brier, neitherBaselineBrier, n;
    bool counts = false; // counts is an object with members
    ForecastFigure stopFirstCount, targetFirstCount, unresolvedCount;
};

// One outcome group of a shadow-baseline book (groups.<key>).
struct ForecastBaselineGroup {
    ForecastFigure closed, meanR, winRate;
};

// One book of shadow_baseline.books; a book that is absent or not an object reads as all absent.
struct ForecastBaselineBook {
    QString comparisonStatus; // comparison.status; "" when not a text
    std::optional<ForecastInterval> alignedDelta; // comparison.intervals.aligned_delta
    ForecastBaselineGroup all, matchedBaseline, aligned, opposed, neutral, qualifiedAligned;
    ForecastFigure unavailableTrades; // groups.unavailable.trades
};

// shadow_baseline of a record.
struct ForecastShadowBaseline {
    bool liveBookKnown = false; // live_book is a non-empty object
    // The live book's key as sent when live_book.available is exactly true and book_key is
    // present and not null; "" otherwise.
    QString liveKey;
    QString liveSource;          // live_book.source; "" when not a text
    bool incomplete = false;     // refresh_pending or truncated is exactly true
    QStringList referenceBooks;  // the texts of reference_books
    QMap<QString, ForecastBaselineBook> books; // the object entries of books
    QStringList keys;            // shadowBaselineBookKeys, in order
    ForecastFigure computedAtMs;

    const ForecastBaselineBook &book(const QString &key) const;
};

// One class of reliability_metrics.by_class.
struct ForecastReliabilityClass {
    ForecastFigure precision, actualN, predictedN;
};

// One window of reliability_metrics.recent_windows ("7", "30", "90").
struct ForecastRecentWindow {
    ForecastFigure accuracy, n;
};

// The reliability grade of a record (`reliability`) with its metrics (`reliability_metrics`).
struct ForecastReliability {
    bool object = false;         // reliability is an object
    ForecastFigure status;       // reliability.status
    QStringList reasons;         // the texts of reliability.reasons, without repeats, in first order
    ForecastFigure bandObserved, bandN; // reliability.probability_band
    ForecastFigure n, accuracy, baselineAccuracy, balancedAccuracy, maxClassCalibrationError, intervalCoverage,
        publicationUnverifiedN, latePublicationN; // of reliability_metrics
    ForecastFigure dayBlocks;    // reliability_metrics.uncertainty.day_blocks
    std::optional<ForecastInterval> brierAdvantage, maeAdvantage; // uncertainty.intervals
    ForecastReliabilityClass up, down, sideways;
    ForecastRecentWindow recent7, recent30, recent90;

    // "UP", "DOWN" or "SIDEWAYS"; the sideways class for any other code.
    const ForecastReliabilityClass &byClass(const char *code) const;
    // "7", "30" or "90"; the 90-day window for any other.
    const ForecastRecentWindow &recentWindow(const char *days) const;
};

// The sections of a record read once with it.
struct ForecastRecordSections {
    ForecastEvidence validation;
    ForecastEvidence forwardValidation;
    ForecastEvidence forwardPolicyValidation;
    ForecastFigure modelVersion;
    ForecastFigure validationScope; // validation.validation_scope
    ForecastQualityChecks qualityChecks; // validation.quality_checks
    ForecastFigure referencePrice, priceLow, priceMedian, priceHigh, moveThresholdPct;
    ForecastFigure probabilityUp, probabilityDown, probabilitySideways; // of probabilities
    // The largest finite number among all of probabilities' members; nothing without one.
    std::optional<double> highestProbability;
    ForecastFigure rangeFactor, publishedRange; // of range_calibration
    ForecastFigure pricePredictionMethod;        // validation.price_prediction_method
    ForecastFigure policyWindowDays;             // forward_policy_validation.window_days
    ForecastReliability reliability;
    ForecastFigure computedAtMs, modelTrainedAtMs, sourceAtMs, targetAtMs;
    bool dataQuality = false; // data_quality is an object
    ForecastFigure closedCandles, sourceAgeSeconds, qualityInputs; // of data_quality
    ForecastFigure driftMaxAbsZ, driftWarning;
    ForecastHigherContext higherContext;
    QList<ForecastTradeRisk> tradeRisks; // the object entries of trade_risks, in order
    // The object entries of forward_policy_validation.risk_by_book by book key.
    QMap<QString, ForecastBookRisk> riskByBook;
    ForecastShadowBaseline shadowBaseline;
};

enum class ForecastEvidenceKind { Validation, ForwardValidation, ForwardPolicyValidation };

// One record of the reply, its identity read once: the symbol and status are the record's texts
// ("" when absent or not a text); `shadow` says the status is exactly "SHADOW" (the only status
// whose figures are shown). Views read the sections; `fields` is the object they were read from.
struct ForecastRecord {
    const json::Object *fields = nullptr; // never null in a prepared list
    int horizonMinutes = 60;
    QString symbol;
    bool symbolIsText = false; // symbol is a text (an empty one too)
    QString status;
    bool shadow = false;
    // "UP", "DOWN", "SIDEWAYS", "MIXED" or "" (dominantDirection of the fields).
    QString direction;
    // The model quality code; nothing when absent, "" when not a text.
    std::optional<QString> modelQuality;
    // Never null once read; shared by the copies of the record.
    std::shared_ptr<const ForecastRecordSections> sections;

    const ForecastEvidence &evidence(ForecastEvidenceKind kind) const;
};

// The record over `fields` (which must outlive it) at a horizon.
ForecastRecord readForecastRecord(const json::Object &fields QV_LIFETIMEBOUND, int horizonMinutes);

// Move-only: the records point into the reply and into `standIns`.
struct PreparedForecasts {
    QList<ForecastRecord> records;
    std::vector<std::unique_ptr<json::Object>> standIns;

    qsizetype size() const { return records.size(); }
    bool isEmpty() const { return records.isEmpty(); }
    const ForecastRecord &operator[](qsizetype i) const { return records[i]; }
};

// The object at `key`, or an empty object when the value there is not one.
const json::Object &mapAt(const json::Object &object QV_LIFETIMEBOUND, const char *key);

// "UP", "DOWN", "SIDEWAYS", "MIXED" (a tie on the largest probability) or "" for a record that is
// not a published forecast or whose probabilities are not all in [0, 1].
QString dominantDirection(const json::Object &record);

// An integer, a finite real without fraction or a text holding an integer (trimmed); nothing
// when it is none of these or below 1.
std::optional<int> positiveWholeNumber(const json::Value *value);

// The record's horizon in minutes: horizon_minutes read as a positive whole number, 60 when absent.
std::optional<int> recordHorizonMinutes(const json::Object &record);

// The shadow baseline's book keys that are the live book or have trades in their "all" group.
QStringList shadowBaselineBookKeys(const json::Object &record);

// The reply's records (its `data`; null when absent) kept for `horizons`, with a whole horizon; a
// published record of an older contract becomes a bare "V2_MODEL_PENDING" record. The result
// points into `data`, which must outlive it.
PreparedForecasts prepareForecastRecords(const json::Value *data, const QList<int> &horizons);

// The horizons a reply offers: its `horizons` through positiveWholeNumber, else its records'
// horizons, each unique and ascending; [30, 60, 240] when neither gives one.
QList<int> horizonsFromReply(const json::Object &reply);

// What the reply lists for the pickers; a list that is absent (or not a list) is nothing, and the
// records' own values are offered instead.
struct ForecastFacets {
    std::optional<QStringList> symbols;    // the texts of facets.symbols, in order
    std::optional<QStringList> bookKeys;   // the book_key texts of facets.books, in order, unique
    std::optional<QStringList> timeframes; // the non-empty texts of facets.timeframes, in order, unique
};

// The reply's pagination. `carried`: it is an object (the page it names is taken as the page
// shown); `serverPaged`: an object with at least one entry (the server pages the symbols).
struct ForecastPagination {
    bool carried = false;
    bool serverPaged = false;
    std::optional<qint64> page;   // an integer page, an unsigned one clamped to kForecastMaxPage
    qint64 totalSymbols = 0;      // total_symbols as an integer; 0 when absent or not one
};

// One timeframe of a coin's history audit (historical_research.<symbol>.coverage.<timeframe>).
struct ForecastCoverageFrame {
    ForecastFigure status, requestedDays, coverageFraction, validBars, expectedBars, leadingMissingBars, internalMissingBars,
        trailingMissingBars, invalidBars, duplicateBars, firstOpenMs, lastCloseMs;
};

// One horizon of the training readiness.
struct ForecastCapacity {
    ForecastFigure sampleCapacitySufficient, heldOutTargetsUpperBound, heldOutRequired, foldRequired;
    std::optional<QList<ForecastFigure>> foldTargetsUpperBound; // nothing when not a list
};

// One fold limitation of a research variant (an object entry of fold_failures).
struct ForecastFoldFailure {
    ForecastFigure fold;
    QString failureCode; // "" when not a text
};

// One variant of a horizon's research report (candles, matched_candles, candles_htf).
struct ForecastResearchVariant {
    ForecastFigure n, brier, baselineBrier, returnMaePct, noChangeMaePct, intervalCoverage, calibrationError, oodExcludedN;
    bool noQualityFailures = false; // quality_failures is an empty list
    ForecastQualityChecks qualityFailures;
    QList<ForecastFoldFailure> foldFailures;
};

// One horizon of the research report.
struct ForecastResearchHorizon {
    QString comparisonStatus; // comparison.status; "" when not a text
    ForecastFigure comparisonN, brierDelta, maeDeltaPct;
    std::optional<std::pair<ForecastFigure, ForecastFigure>> brierDeltaCi95; // a list of exactly two
    qsizetype folds = 0; // the entries of folds when a list
    ForecastFigure missingHtfTargets;
    ForecastResearchVariant candles, matchedCandles, candlesHtf;
};

// One book of the trade-cost replay (an object entry of trade_cost_replay.books).
struct ForecastCostReplayBook {
    sig::ShadowBookKey book;
    QString bookKey; // book_key when a text
    ForecastFigure n, stopFirstN, targetFirstN, unresolvedN, grossR, netR, excludedN, ambiguousN;
    // exclusions by code: INTRABAR_ENTRY_UNRESOLVED, MISSING_PRICE_PATH, IMMATURE_TRADE_WINDOW, INVALID_TRADE_LEVELS
    ForecastFigure intrabar, missingPath, immature, invalidLevels;
};

// A coin's entry of historical_research, read once with the reply. `empty`: not an object with
// members (no section is shown). Each part is empty when its object is absent, not one or empty.
struct ForecastResearch {
    bool empty = true;
    QString status; // "" when not a text
    ForecastFigure coverageAtMs, coverageStale, reportInputsOutdated, computedAtMs, nextAttemptAtMs;
    ForecastFigure asOfMs, tradeRowsTruncated; // of report
    bool coverageListed = false;
    ForecastCoverageFrame frame5m, frame1w, frame1d, frame12h;
    // By horizon key ("60"); a horizon not listed reads as an empty entry.
    QMap<QString, ForecastCapacity> capacity;
    bool capacityListed = false;
    QMap<QString, ForecastResearchHorizon> horizons;
    bool horizonsListed = false;
    bool costReplay = false;
    ForecastFigure feeBpsPerSide, slippageBpsPerSide, fundingBpsPer8h;
    QList<ForecastCostReplayBook> costBooks;
};

ForecastResearch readForecastResearch(const json::Object &research);

enum class ForecastReplyError {
    None,
    RecordsNotList, // `data` is neither a list nor null: no records are read
};

struct ForecastReplyRecord {
    ForecastReplyError error = ForecastReplyError::None;
    QString status;                        // the reply's status code ("DISABLED", ...); "" when not a text
    std::optional<ForecastFacets> facets;  // nothing when facets is not an object
    ForecastPagination pagination;
    QList<int> horizons;                   // horizonsFromReply
    PreparedForecasts records;             // the records kept for `horizons`
    // Over every record object of a kept horizon, stand-ins' originals included: the books and
    // trade timeframes of its trade risks and its shadow baseline books (sorted, unique).
    QStringList recordBooks;
    QStringList recordTimeframes;
    // historical_research by symbol: the entries that are objects with members.
    QMap<QString, ForecastResearch> research;
    ForecastFigure validationWindowDays;   // validation_window_days
    // The symbol's research; an empty one when the reply holds none.
    const ForecastResearch &researchFor(const QString &symbol) const;
    // The decoded reply the records point into (kept alive with them; views read the records).
    std::shared_ptr<const json::Object> source;
};

// Shared and never changed once read; null: no reply held.
using ForecastReply = std::shared_ptr<const ForecastReplyRecord>;

// The one reader of a forecast reply (the moving form keeps the decoded reply without a copy).
ForecastReply readForecastReply(json::Object &&reply);
inline ForecastReply readForecastReply(const json::Object &reply) { return readForecastReply(json::Object(reply)); }

} // namespace analytics
