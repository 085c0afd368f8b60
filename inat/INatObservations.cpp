/*
 * Turns iNaturalist observation pages into TObservation records and runs the paged download over
 * them. FetchObservations keeps one TINatClient and a TObservationPaging cursor, builds each page
 * URL from the cursor, fetches it with GetPage, then passes the page through ReadAnswer to
 * TakeObservationsPage, which parses each result with ParseObservation and moves the cursor to the
 * page's last id. The loop ends at an empty or short page. FetchObservationsPreferringV2 runs this
 * on v2, keeping its records apart, and repeats the whole download on v1 when CallsForV1 accepts
 * the failing status. Lenient member rules give record fields defaults, while RequiredInteger
 * throws for the members the paging cannot do without.
 */
#include "INatObservations.h"

#include "Errors.h"
#include "Json.h"
#include "JsonAccess.h"
#include "TextFiles.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <utility>

namespace {

// ---- Member conversions -----------------------------------------------------------------

/// A decimal integer in the signed 32-bit range: an optional sign, then digits only.
std::optional<int32_t> ParseDecimal(std::string_view Text) {
    // std::from_chars refuses a leading '+', so it is stripped here; a '-' stays in Text for
    // from_chars but is stepped over for the digit check, and in "+-5" the '-' after the '+'
    // counts as a non-digit and fails.
    const bool plus = !Text.empty() && Text.front() == '+';
    if (plus)
        Text.remove_prefix(1);
    const std::string_view digits =
        !plus && !Text.empty() && Text.front() == '-' ? Text.substr(1) : Text;
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char C) { return C >= '0' && C <= '9'; }))
        return std::nullopt;
    int32_t value = 0;
    // from_chars reports an out-of-range value as an error, so "2147483647" and "-2147483648"
    // parse but "2147483648" gives nothing; the end-pointer check demands the whole text be
    // consumed.
    const auto result = std::from_chars(Text.data(), Text.data() + Text.size(), value);
    if (result.ec != std::errc() || result.ptr != Text.data() + Text.size())
        return std::nullopt;
    return value;
}

/// The integer rule: a whole JSON number or a JSON string holding a decimal integer, both in
/// the 32-bit range; true is 1 and false 0. Anything else (null included) is no integer.
std::optional<int32_t> ToInteger(const TJsonValue& Value) {
    if (Value.IsBool())
        return Value.Bool() ? 1 : 0;
    if (Value.IsNumber())
        return Value.IsWholeNumber() ? ParseDecimal(Value.Text()) : std::nullopt;
    if (Value.IsString())
        return ParseDecimal(Value.Text());
    return std::nullopt;
}

int32_t IntegerOrDefault(const TJsonValue& Value) {
    // Missing, null, mistyped and out-of-range values all give 0, so a taxon "id" of "abc" becomes
    // TaxonId 0.
    return ToInteger(Value).value_or(0);
}

/// The text rule: a string's text, a number's characters as written, true/false as words.
QString TextOrDefault(const TJsonValue& Value) {
    // Null, arrays, objects and absent members give empty text.
    if (Value.IsString() || Value.IsNumber())
        return Value.ToQString();
    if (Value.IsBool())
        return Value.Bool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

/// The name rule: the text rule, each line break a space (a name is one line of the exclusions
/// file and of a list); a name longer than MaxTaxonNameLength is none at all.
QString NameOrDefault(const TJsonValue& Value) {
    QString name = TextOrDefault(Value);
    // The cap is tested on the raw text before ToSingleLine, with the same TextOrDefault test as
    // HasOverlongTaxonName, so the two always agree on which names are dropped; an overlong name
    // becomes empty rather than cut.
    if (name.size() > MaxTaxonNameLength)
        return {};
    return ToSingleLine(std::move(name));
}

/// The flag rule: true/false; a whole number, set when not zero; the words true/false in any
/// letter case, or a decimal integer, as text. Anything else is clear.
bool FlagOrDefault(const TJsonValue& Value) {
    if (Value.IsBool())
        return Value.Bool();
    if (Value.IsNumber()) {
        if (!Value.IsWholeNumber())
            return false;
        const std::string_view text = Value.Text();
        // The written digits are scanned rather than converted, so no range applies: "0" and "-0"
        // are clear, "10" and a hundred-digit number are set.
        return std::any_of(text.begin(), text.end(), [](char C) { return C >= '1' && C <= '9'; });
    }
    if (Value.IsString()) {
        const QString text = Value.ToQString();
        // The words come before the digit test, so "TRUE" and "False" count as words; any other
        // text must be a signed integer.
        if (text.compare(QLatin1StringView("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (text.compare(QLatin1StringView("false"), Qt::CaseInsensitive) == 0)
            return false;
        // An integer of any size, as for a JSON number: set unless it is zero.
        std::string_view digits = Value.Text();
        // Example: "-007" leaves "007", which holds a non-zero digit and is set; "+00" leaves "00"
        // and is clear; an empty or "1.5" string is clear.
        if (!digits.empty() && (digits.front() == '+' || digits.front() == '-'))
            digits.remove_prefix(1);
        return !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char C) {
            return C >= '0' && C <= '9';
        }) && digits.find_first_not_of('0') != std::string_view::npos;
    }
    return false;
}

/// A member the page cannot do without ("total_results", the last "id"): missing is
/// "Value '<Name>' not found", present but no integer a conversion error.
int32_t RequiredInteger(const TJsonValue& Object, const char* Name) {
    // Absent and null are kept apart: only an absent member is "not found", while a null one
    // reports "'null' is not a valid integer value".
    const TJsonValue member = Object.Member(Name);
    if (member.IsAbsent())
        throw TError(QStringLiteral("Value '%1' not found").arg(QLatin1StringView(Name)));
    if (const std::optional<int32_t> value = ToInteger(member))
        return *value;
    // A bool never reaches here, since ToInteger accepts it; arrays and objects are shown as
    // "[...]" and "{...}" rather than in full.
    QString shown;
    if (member.IsNumber() || member.IsString())
        shown = member.ToQString();
    else if (member.IsNull())
        shown = QStringLiteral("null");
    else
        shown = member.IsArray() ? QStringLiteral("[...]") : QStringLiteral("{...}");
    throw TError(QStringLiteral("'%1' is not a valid integer value for '%2'")
                     .arg(shown, QLatin1StringView(Name)));
}

// ---- Dates and links ----------------------------------------------------------------------

/// yyyy-mm-dd, whatever the user's locale.
QString DateText(const QDate& Date) {
    // Each part is zero-padded, so year 5, month 3, day 7 gives "0005-03-07".
    return QString::asprintf("%04d-%02d-%02d", Date.year(), Date.month(), Date.day());
}

QString WithoutTrailingSlash(const QUrl& Url) {
    QString text = Url.toString();
    while (text.endsWith(u'/'))
        text.chop(1);
    return text;
}

} // namespace

int32_t TotalResults(const TJsonValue& Page) {
    return RequiredInteger(Page, "total_results");
}

bool HasOverlongTaxonName(const TJsonValue& Element) {
    // A taxon that is no object has no names to measure, so the element counts as not overlong.
    const TJsonValue taxon = Element.Member("taxon");
    if (!taxon.IsObject())
        return false;
    for (const char* name : {"name", "preferred_common_name", "english_common_name"}) {
        if (TextOrDefault(taxon.Member(name)).size() > MaxTaxonNameLength)
            return true;
    }
    return false;
}

QString TObservation::DisplayName() const {
    return PreferredCommonName.isEmpty() ? ScientificName : PreferredCommonName;
}

TObservation ParseObservation(const TJsonValue& Element) {
    TObservation observation;

    TJsonValue geojson;
    TJsonValue coordinates;
    // "obscured" is tested first, so an obscured observation never gets a position even when
    // "geojson" holds one; GeoJSON order puts longitude at index 0 and latitude at index 1.
    if (!FlagOrDefault(Element.Member("obscured")) &&
        TryGetJsonObject(Element, QStringLiteral("geojson"), geojson) &&
        TryGetJsonArray(geojson, QStringLiteral("coordinates"), coordinates) &&
        coordinates.Size() == 2 && coordinates[0].IsNumber() && coordinates[1].IsNumber()) {
        observation.HasPublicCoordinates = true;
        observation.Longitude = coordinates[0].Number();
        observation.Latitude = coordinates[1].Number();
    }

    const TJsonValue observedOn = Element.Member("observed_on");
    // A non-string "observed_on" leaves ObservedOn null; fromString gives an invalid date for text
    // that is no real date in that form, such as day 30 of month 2.
    if (observedOn.IsString())
        observation.ObservedOn =
            QDate::fromString(TextOrDefault(observedOn), QStringLiteral("yyyy-MM-dd"));

    TJsonValue taxon;
    if (TryGetJsonObject(Element, QStringLiteral("taxon"), taxon)) {
        // Without a taxon object the id stays 0 and all three names empty.
        observation.TaxonId = IntegerOrDefault(taxon.Member("id"));
        observation.ScientificName = NameOrDefault(taxon.Member("name"));
        observation.PreferredCommonName = NameOrDefault(taxon.Member("preferred_common_name"));
        observation.EnglishCommonName = NameOrDefault(taxon.Member("english_common_name"));
    }
    return observation;
}

QUrl ObservationsV2Endpoint(const QUrl& ApiUrl) {
    QUrl endpoint = ApiUrl;
    // Traces: "/v1/observations/" is trimmed to "/v1/observations", cut to "/v1", then to "",
    // giving "/v2/observations"; "/api/v1/observations" gives "/api/v2/observations". Host, scheme
    // and query come from ApiUrl unchanged.
    QString path = ApiUrl.path();
    while (path.endsWith(u'/'))
        path.chop(1);
    for (int segment = 0; segment < 2 && !path.isEmpty(); ++segment)
        path.truncate(path.lastIndexOf(u'/'));
    endpoint.setPath(path + QStringLiteral("/v2/observations"));
    return endpoint;
}

QString CanonicalIconicTaxa(const QString& IconicTaxa) {
    static const QStringList Known = {
        QStringLiteral("Actinopterygii"), QStringLiteral("Animalia"), QStringLiteral("Amphibia"),
        QStringLiteral("Arachnida"),      QStringLiteral("Aves"),     QStringLiteral("Chromista"),
        QStringLiteral("Fungi"),          QStringLiteral("Insecta"),  QStringLiteral("Mammalia"),
        QStringLiteral("Mollusca"),       QStringLiteral("Reptilia"), QStringLiteral("Plantae"),
        QStringLiteral("Protozoa"),       QStringLiteral("unknown")};
    // Names are compared whole and untrimmed, so " aves" keeps its space and stays unknown; an
    // empty setting gives empty text.
    QStringList names = IconicTaxa.split(u',');
    for (QString& name : names)
        for (const QString& known : Known)
            if (name.compare(known, Qt::CaseInsensitive) == 0)
                name = known;
    return names.join(u',');
}

void CheckTrimmedPage(const TJsonValue& Page) {
    // Elements that are no objects are skipped here because TakeObservationsPage throws for them;
    // a null or absent "taxon" passes, but an absent "geojson" fails even when the taxon is
    // complete.
    const TJsonValue results = Page.Member("results");
    if (!results.IsArray())
        return; // TakeObservationsPage reports it
    for (qsizetype i = 0; i < results.Size(); ++i) {
        const TJsonValue element = results[i];
        if (!element.IsObject())
            continue;
        const TJsonValue taxon = element.Member("taxon");
        if (element.Member("geojson").IsAbsent() ||
            (taxon.IsObject() && taxon.Member("name").IsAbsent()))
            throw TError(QStringLiteral("iNaturalist API v2 answer lacks the requested fields"));
    }
}

bool CallsForV1(int Status, bool FirstRequest) {
    return Status == 404 || Status == 422 || (Status == 500 && FirstRequest);
}

QString ServiceTimeText(const QDateTime& Time) {
    // Converting to UTC first makes the appended "Z" true whatever the time's own spec;
    // milliseconds are dropped.
    return Time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + u'Z';
}

QUrl FilteredObservationsUrl(const QUrl& Endpoint, const QDate& StartDate,
                             const QString& IconicTaxa, const QString& BoundsQuery,
                             const QString& Tail) {
    const QString iconicTaxa = QString::fromLatin1(QUrl::toPercentEncoding(IconicTaxa, ","));
    // RequestUrl takes the query as written, so BoundsQuery and Tail must already be
    // percent-encoded.
    return RequestUrl(Endpoint, QStringLiteral("d1=") + DateText(StartDate) + u'&' + BoundsQuery +
                                    QStringLiteral("&iconic_taxa=") + iconicTaxa +
                                    QStringLiteral("&locale=ru") + Tail);
}

QUrl ObservationsPageUrl(const QUrl& Endpoint, const QDate& StartDate, const QString& IconicTaxa,
                         const QString& BoundsQuery, const TObservationPaging& Paging) {
    return FilteredObservationsUrl(Endpoint, StartDate, IconicTaxa, BoundsQuery,
                                   QStringLiteral("&per_page=") + QString::number(Paging.PageSize) +
                                       QStringLiteral("&order_by=id&order=asc&id_above=") +
                                       QString::number(Paging.IdAbove));
}

bool TakeObservationsPage(const TJsonValue& Page, TObservationPaging& Paging,
                          TObservationArray& Observations) {
    // Only the first page (IdAbove 0) must carry "total_results"; later pages keep the first
    // page's total. It is read before the empty check, so an empty first page without it still
    // throws.
    const int32_t total = Paging.IdAbove == 0 ? TotalResults(Page) : Paging.Total;
    const TJsonValue results = GetJsonArray(Page, QStringLiteral("results"));
    const qsizetype count = results.Size();
    // Returning before any change leaves Paging untouched, so a full last page is followed by one
    // request whose empty answer ends the loop.
    if (count == 0)
        return false;

    for (qsizetype i = 0; i < count; ++i) {
        const TJsonValue element = results[i];
        if (!element.IsObject())
            throw InvalidClassTypecast();
        Observations.append(ParseObservation(element));
    }

    const int32_t lastId = RequiredInteger(results[count - 1], "id");
    // A cursor that does not grow would make the next request return this same page again without
    // end.
    if (lastId <= Paging.IdAbove)
        throw TError(QStringLiteral("iNaturalist paging did not advance: the last observation "
                                    "id %1 on the page does not exceed id_above=%2")
                         .arg(lastId)
                         .arg(Paging.IdAbove));
    // The page size the service applied: it reports it, and may apply less than was asked.
    int32_t pageSize = Paging.PageSize;
    // Example: 200 asked, the service reports "per_page" 100: a page of 100 is not complete, one
    // of 99 is. A zero, negative or non-integer "per_page" is ignored.
    if (const std::optional<int32_t> applied = ToInteger(Page.Member("per_page"));
        applied && *applied > 0)
        pageSize = std::min(pageSize, *applied);
    Paging.IdAbove = lastId;
    Paging.Received += int32_t(count);
    Paging.Total = total;
    Paging.Complete = count < pageSize;
    return true;
}

void FetchObservations(const QDate& StartDate, const QString& IconicTaxa,
                       const QString& BoundsQuery, TObservationArray& Observations,
                       const TFetchProgressEvent& OnProgress, const TINatSettings& Settings,
                       TDownloadCancellation* Cancellation, TApiVersion Version) {
    TINatClient client(Settings, Cancellation);
    const bool v2 = Version == TApiVersion::V2;
    // v1 uses the configured endpoint exactly as written.
    const QUrl endpoint = v2 ? ObservationsV2Endpoint(Settings.ApiUrl) : Settings.ApiUrl;
    TObservationPaging paging;
    for (;;) {
        QUrl url = ObservationsPageUrl(endpoint, StartDate, IconicTaxa, BoundsQuery, paging);
        // The fields are added to the encoded form in StrictMode, so an invalid result stays
        // invalid rather than being mended; ObservationFields needs no encoding.
        if (v2)
            url = QUrl::fromEncoded(url.toEncoded() + "&fields=" + ObservationFields,
                                    QUrl::StrictMode);
        // The page's document lives until the next request.
        const TJsonDocument page =
            client.GetPage(url, QStringLiteral("получено наблюдений: %1").arg(paging.Received));
        // GetPage's own errors are thrown before this point; only the page's reading goes through
        // ReadAnswer, which turns a plain TError into a BrokenAnswer.
        const bool taken = ReadAnswer([&] {
            if (v2)
                CheckTrimmedPage(page.Root());
            return TakeObservationsPage(page.Root(), paging, Observations);
        });
        // An empty page ends the download without a progress call.
        if (!taken)
            return;
        if (OnProgress)
            OnProgress(paging.Received, paging.Total);
        if (paging.Complete)
            return;
    }
}

bool FetchObservationsPreferringV2(const QDate& StartDate, const QString& IconicTaxa,
                                   const QString& BoundsQuery, TObservationArray& Observations,
                                   const TFetchProgressEvent& OnProgress,
                                   const TINatSettings& Settings,
                                   TDownloadCancellation* Cancellation) {
    bool firstRequest = true;
    // The callback runs only after a non-empty page is taken, so firstRequest stays true until v2
    // has delivered a page.
    const TFetchProgressEvent progress = [&](int32_t Received, int32_t Total) {
        firstRequest = false;
        if (OnProgress)
            OnProgress(Received, Total);
    };
    // v2's records join the caller's only when v1 is not to be asked.
    TObservationArray received;
    bool refused = false;
    try {
        FetchObservations(StartDate, IconicTaxa, BoundsQuery, received, progress, Settings,
                          Cancellation, TApiVersion::V2);
    } catch (const THttpStatusError& error) {
        // This catch precedes the catch-all, so only status failures can call for v1; every other
        // failure, cancellation included, hands over the partial records and passes on.
        refused = CallsForV1(error.Status(), firstRequest);
        if (!refused) {
            Observations += received;
            throw;
        }
    } catch (...) {
        Observations += received;
        throw;
    }
    // v2 ran to its end, so its records are the result.
    if (!refused) {
        Observations += received;
        return false;
    }
    // v1 appends straight into the caller's array, so its partial records stay there on failure.
    FetchObservations(StartDate, IconicTaxa, BoundsQuery, Observations, OnProgress, Settings,
                      Cancellation, TApiVersion::V1);
    return true;
}

QString SpeciesMapUrl(const QDate& StartDate, const QString& TaxonIds, const QString& BoundsQuery,
                      const TINatSettings& Settings) {
    // TaxonIds and BoundsQuery are inserted verbatim; only the web URL's trailing slashes are
    // normalised.
    return WithoutTrailingSlash(Settings.WebUrl) + QStringLiteral("/observations?d1=") +
           DateText(StartDate) + u'&' + BoundsQuery + QStringLiteral("&subview=map&taxon_ids=") +
           TaxonIds + QStringLiteral("&verifiable=any");
}
