#include "FakeINatServer.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <zlib.h>

#include <QSet>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>

// Per-socket state. Buffer keeps bytes received but not yet parsed, so a request split across
// several readyRead signals is completed on a later one. Number is the 1-based order in which the
// socket was accepted and is copied into each of its requests.
struct TFakeINatServer::TConnection {
    QTcpSocket* Socket = nullptr;
    int Number = 0;
    QByteArray Buffer;
    bool Stalled = false; // a stalled connection takes no further requests
};

namespace {

// Escapes only the double quote, the backslash and the newline, working byte by byte on the UTF-8
// form. Other bytes, multibyte letters included, are copied unchanged, since none of their bytes
// equals those ASCII codes. For example, a"b becomes "a\"b".
QByteArray JsonString(const QString& Text) {
    QByteArray out = "\"";
    for (const char c : Text.toUtf8()) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        default:
            out += c;
        }
    }
    return out + '"';
}

// Always six decimals and never exponent form, so 37.35 is written as 37.350000.
QByteArray Number(double Value) {
    return QByteArray::number(Value, 'f', 6);
}

// One row of the cycle that Observations() walks. The names are UTF-8 literals read with
// QString::fromUtf8.
struct TSpecies {
    int TaxonId;
    const char* ScientificName;
    const char* Russian; // empty: the service sends no preferred_common_name
    const char* English;
    const char* IconicTaxon;
};

// Observations() takes row i modulo the seven rows, so observation 7 repeats the taxon of
// observation 0. The row with empty names gives records that carry neither common-name key.
const TSpecies SpeciesCycle[] = {
    {3017, "Columba livia", "Сизый голубь", "Rock Pigeon", "Aves"},
    {13858, "Passer montanus", "Полевой воробей", "Eurasian Tree Sparrow", "Aves"},
    {204496, "Corvus cornix", "Серая ворона", "Hooded Crow", "Aves"},
    {47602, "Taraxacum officinale", "Одуванчик лекарственный", "Common Dandelion", "Plantae"},
    {48484, "Harmonia axyridis", "Божья коровка азиатская", "Asian Lady Beetle", "Insecta"},
    {493595, "Lixus bardanae", "", "", "Insecta"},
    {144849, "Cyanistes caeruleus", "Обыкновенная лазоревка", "Eurasian Blue Tit", "Aves"},
};

/// The path of a request target, without its query.
QByteArray TargetPath(const QByteArray& Target) {
    // A target without '?' is returned whole.
    const qsizetype question = Target.indexOf('?');
    return question < 0 ? Target : Target.left(question);
}

// Only the path is tested, so text inside the query string cannot make a request count as species
// counts.
bool IsSpeciesCountsRequest(const TFakeRequest& Request) {
    return TargetPath(Request.Target).endsWith("/observations/species_counts");
}

bool IsV2Request(const TFakeRequest& Request) {
    return TargetPath(Request.Target).endsWith("/v2/observations");
}

// The iconic taxon names that the v2 check accepts. QStringList::contains compares with letter
// case, so "aves" is refused while "Aves" passes.
const QStringList IconicTaxaNames = {
    QStringLiteral("Actinopterygii"), QStringLiteral("Animalia"), QStringLiteral("Amphibia"),
    QStringLiteral("Arachnida"),      QStringLiteral("Aves"),     QStringLiteral("Chromista"),
    QStringLiteral("Fungi"),          QStringLiteral("Insecta"),  QStringLiteral("Mammalia"),
    QStringLiteral("Mollusca"),       QStringLiteral("Reptilia"), QStringLiteral("Plantae"),
    QStringLiteral("Protozoa"),       QStringLiteral("unknown")};

/// What v2 always sends of an object named without sub-fields.
QJsonObject RequiredMembers(const QString& Name, const QJsonObject& Object) {
    // The members a bare object field starts with. With fields=taxon the copy is
    // {"taxon":{"id":…}}, not the whole taxon. With fields=taxon.name it is
    // {"taxon":{"id":…,"name":…}}, because the first step into taxon also starts from these
    // members.
    QJsonObject required;
    const QStringList names =
        Name == u"taxon"     ? QStringList{QStringLiteral("id")}
        : Name == u"geojson" ? QStringList{QStringLiteral("type"), QStringLiteral("coordinates")}
                             : QStringList{};
    for (const QString& member : names)
        if (Object.contains(member))
            required.insert(member, Object.value(member));
    return required;
}

// Follows Path through Source one name at a time. A non-object value is copied whole. An object
// member is merged into what Target already holds, so "taxon.name,taxon.rank" build a single taxon
// object. A name missing from Source is skipped without error. Path must not be empty.
void CopyField(const QJsonObject& Source, QJsonObject& Target, const QStringList& Path) {
    const QString& name = Path.front();
    if (!Source.contains(name))
        return;
    const QJsonValue value = Source.value(name);
    if (!value.isObject()) {
        Target.insert(name, value);
        return;
    }
    // The child object built by earlier fields is reused, so their members are kept.
    QJsonObject child = Target.value(name).isObject() ? Target.value(name).toObject()
                                                      : RequiredMembers(name, value.toObject());
    if (Path.size() > 1)
        CopyField(value.toObject(), child, Path.mid(1));
    // QJsonObject holds its members by value, so the merged child must be inserted again to
    // replace the old one.
    Target.insert(name, child);
}

/// A query value as the service's parser reads it: "+" is a space, then percent-decoded.
QString ServiceQueryValue(const TFakeRequest& Request, const QByteArray& Name) {
    // The '+' is turned into a space before percent-decoding, so an encoded plus survives:
    // "a+b%2Bc" becomes "a b+c". This keeps the "+03:00" offset of an updated_since value that was
    // sent percent-encoded.
    QByteArray value = Request.QueryValue(Name);
    value.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(value));
}

/// A query value as text: percent-decoded, then UTF-8.
QString DecodedQueryValue(const TFakeRequest& Request, const QByteArray& Name) {
    // Unlike ServiceQueryValue, a literal '+' is kept, so "a+b" stays "a+b".
    return QString::fromUtf8(QByteArray::fromPercentEncoding(Request.QueryValue(Name)));
}

/// The taxon object of a species counts result, as the service sends it for locale=ru.
QByteArray TaxonJson(const TFakeObservation& Observation) {
    // The taxon object of a species counts entry. The common-name keys are added only when the
    // names are non-empty, so a missing name means an absent key rather than an empty string.
    const QByteArray taxonId = QByteArray::number(Observation.TaxonId);
    QByteArray taxon = "{\"observations_count\":1234,\"taxon_schemes_count\":2,\"ancestry\":"
                       "\"48460/1/2/355675/3/" +
                       taxonId +
                       "\",\"is_active\":true,\"flag_counts\":{\"unresolved\":0,\"resolved\":0},"
                       "\"iconic_taxon_id\":3,\"rank_level\":10,\"parent_id\":15977,\"name\":" +
                       JsonString(Observation.ScientificName) +
                       ",\"rank\":\"species\",\"extinct\":false,\"id\":" + taxonId +
                       ",\"default_photo\":null,\"ancestor_ids\":[48460,1,2,355675,3," + taxonId +
                       "],\"iconic_taxon_name\":" + JsonString(Observation.IconicTaxon);
    if (!Observation.PreferredCommonName.isEmpty())
        taxon += ",\"preferred_common_name\":" + JsonString(Observation.PreferredCommonName);
    if (!Observation.EnglishCommonName.isEmpty())
        taxon += ",\"english_common_name\":" + JsonString(Observation.EnglishCommonName);
    return taxon + "}";
}

} // namespace

// An empty Body is replaced by a small JSON error. For example, Status(500, "Internal Server
// Error") sends {"error":"Internal Server Error","status":500}.
TFakeReply TFakeReply::Status(int Code, const QByteArray& Reason, const QByteArray& Body) {
    TFakeReply reply;
    reply.Kind = TKind::Status;
    reply.StatusCode = Code;
    reply.ReasonPhrase = Reason;
    reply.Body = Body.isEmpty()
                     ? "{\"error\":\"" + Reason + "\",\"status\":" + QByteArray::number(Code) + "}"
                     : Body;
    return reply;
}

// The status is always 429 with an HTML body. Send adds a Retry-After header only when RetryAfter
// holds a value, and it adds it verbatim.
TFakeReply TFakeReply::Throttle(std::optional<QByteArray> RetryAfter) {
    TFakeReply reply;
    reply.Kind = TKind::Throttle;
    reply.StatusCode = 429;
    reply.ReasonPhrase = "Too Many Requests";
    reply.Body = "<html><body><h1>429 Too Many Requests</h1></body></html>";
    reply.RetryAfter = std::move(RetryAfter);
    return reply;
}

// Answer sends this with 200 and Encode set, so it is compressed according to SetEncoding like a
// normal page.
TFakeReply TFakeReply::RawBody(const QByteArray& Body) {
    TFakeReply reply;
    reply.Kind = TKind::Body;
    reply.Body = Body;
    return reply;
}

// Answer writes these bytes directly with this Content-Encoding instead of going through Send.
// SetEncoding therefore has no effect on them, no Date header is added, and FBytesSent does not
// count them.
TFakeReply TFakeReply::Encoded(const QByteArray& Body, const QByteArray& ContentEncoding) {
    TFakeReply reply;
    reply.Kind = TKind::EncodedBody;
    reply.Body = Body;
    reply.ContentEncoding = ContentEncoding;
    return reply;
}

// Each timer tick sends one byte of the normal page, so a body of n bytes takes about n ×
// IntervalMs.
TFakeReply TFakeReply::Trickle(int IntervalMs) {
    TFakeReply reply;
    reply.Kind = TKind::Trickle;
    reply.TrickleIntervalMs = IntervalMs;
    return reply;
}

// For kinds that carry no data of their own, such as Stall, Disconnect or EndlessBody.
TFakeReply TFakeReply::Of(TKind Kind) {
    TFakeReply reply;
    reply.Kind = Kind;
    return reply;
}

// ReadRequests stores header names in lower case, so Name is lowered to match any letter case. The
// first header with that name wins, and an absent header gives an empty array.
QByteArray TFakeRequest::Header(const QByteArray& Name) const {
    const QByteArray lower = Name.toLower();
    for (const auto& [name, value] : Headers)
        if (name == lower)
            return value;
    return {};
}

// Returns the raw, still percent-encoded value of the first pair whose name matches exactly.
// "?a=1&a=2" gives "1", and a pair without '=' is ignored. An absent name and an empty value both
// give an empty array.
QByteArray TFakeRequest::QueryValue(const QByteArray& Name) const {
    const qsizetype question = Target.indexOf('?');
    if (question < 0)
        return {};
    for (const QByteArray& pair : Target.mid(question + 1).split('&')) {
        const qsizetype equals = pair.indexOf('=');
        if (equals >= 0 && pair.left(equals) == Name)
            return pair.mid(equals + 1);
    }
    return {};
}

// Port 0 lets the system choose a free port, and Port() reports it. FClock starts here, so every
// ReceivedAtMs is measured from construction.
TFakeINatServer::TFakeINatServer()
    : FServer(new QTcpServer(this)) {
    if (!FServer->listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("the fake iNaturalist server cannot listen on 127.0.0.1");
    connect(FServer, &QTcpServer::newConnection, this, &TFakeINatServer::AcceptConnections);
    FClock.start();
}

// Each socket's handlers from this object are detached before its record is deleted, so neither
// lambda can reach a freed record.
TFakeINatServer::~TFakeINatServer() {
    for (TConnection* connection : std::as_const(FConnections)) {
        connection->Socket->disconnect(this);
        delete connection;
    }
}

quint16 TFakeINatServer::Port() const {
    return FServer->serverPort();
}

// The host is the literal address the server listens on, not a name that might resolve to another
// loopback address.
QUrl TFakeINatServer::ApiUrl() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1/v1/observations").arg(Port()));
}

QUrl TFakeINatServer::V2Url() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1/v2/observations").arg(Port()));
}

// Fields must be lower-case names, dots and commas, with no empty item. Anything else returns an
// empty array, and Answer tests this on "{}" to refuse the request with 422. The uuid is kept even
// when it is not asked for. For example, "id,taxon.name" gives uuid, id and taxon {id, name}.
QByteArray TFakeINatServer::TrimmedJson(const QByteArray& Record, const QByteArray& Fields) {
    static const QRegularExpression commaForm(QStringLiteral("^[a-z_.]+(,[a-z_.]+)*$"));
    if (!commaForm.match(QString::fromLatin1(Fields)).hasMatch())
        return {};
    // A Record that is not a JSON object is read as an empty object, so only valid Fields matter
    // for the "{}" probe.
    const QJsonObject source = QJsonDocument::fromJson(Record).object();
    QJsonObject trimmed;
    if (source.contains(u"uuid"))
        trimmed.insert(QStringLiteral("uuid"), source.value(u"uuid"));
    for (const QByteArray& field : Fields.split(','))
        CopyField(source, trimmed, QString::fromLatin1(field).split(u'.'));
    return QJsonDocument(trimmed).toJson(QJsonDocument::Compact);
}

QUrl TFakeINatServer::SpeciesCountsUrl() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1/v1/observations/species_counts").arg(Port()));
}

// Sorting by Id is what lets PageFor take the first per_page matches and paging advance with
// id_above. FTrimmed is keyed by observation id, so it would hold stale records for the new data
// if it were kept.
void TFakeINatServer::SetObservations(QList<TFakeObservation> Observations) {
    std::sort(Observations.begin(), Observations.end(),
              [](const TFakeObservation& A, const TFakeObservation& B) { return A.Id < B.Id; });
    // Generated once, so that serving a page costs the server little.
    for (TFakeObservation& observation : Observations)
        if (observation.Json.isEmpty())
            observation.Json = ObservationJson(observation);
    FObservations = std::move(Observations);
    FTrimmed.clear();
}

QList<TFakeObservation> TFakeINatServer::Observations(int Count) {
    QList<TFakeObservation> list;
    list.reserve(Count);
    for (int i = 0; i < Count; ++i) {
        const TSpecies& species = SpeciesCycle[i % std::size(SpeciesCycle)];
        TFakeObservation observation;
        observation.Id = 1000 + 7 * i;
        observation.TaxonId = species.TaxonId;
        observation.ScientificName = QString::fromUtf8(species.ScientificName);
        observation.PreferredCommonName = QString::fromUtf8(species.Russian);
        observation.EnglishCommonName = QString::fromUtf8(species.English);
        observation.Obscured = i % 3 == 2;
        observation.Longitude = 37.35 + 0.0061 * (i % 83);
        observation.Latitude = 55.57 + 0.0043 * (i % 71);
        list.append(observation);
    }
    return list;
}

// Every observation has its own taxon (700000 + i) and the same login, so species counts for that
// login have exactly Count entries of count 1. All points lie on latitude 55.75, and longitude
// repeats every 100 observations.
QList<TFakeObservation> TFakeINatServer::ManyTaxa(const QString& Login, int Count) {
    QList<TFakeObservation> list;
    list.reserve(Count);
    for (int i = 0; i < Count; ++i) {
        TFakeObservation observation;
        observation.Id = 500000 + i;
        observation.TaxonId = 700000 + i;
        observation.ScientificName = QStringLiteral("Species fictus %1").arg(i);
        observation.PreferredCommonName = QStringLiteral("Вид номер %1").arg(i);
        observation.Longitude = 37.6 + 0.0001 * (i % 100);
        observation.Latitude = 55.75;
        observation.UserLogin = Login;
        list.append(observation);
    }
    return list;
}

// Returns the cached Json when it is set. Otherwise it builds a full record whose related numbers
// come from Id: the photo id is Id×3, the identification id Id×2, the observation photo id Id×5,
// the user id 5000 + Id%97 and the login "observer" + Id%97. Id 1000, for example, gives photo
// 3000, user 5010 and login observer30.
QByteArray TFakeINatServer::ObservationJson(const TFakeObservation& Observation) {
    if (!Observation.Json.isEmpty())
        return Observation.Json;

    const QByteArray id = QByteArray::number(Observation.Id);
    const QByteArray taxonId = QByteArray::number(Observation.TaxonId);
    const QByteArray lon = Number(Observation.Longitude);
    const QByteArray lat = Number(Observation.Latitude);
    const QByteArray name = JsonString(Observation.ScientificName);
    const QByteArray photo = "{\"id\":" + QByteArray::number(Observation.Id * 3) +
                             ",\"license_code\":\"cc-by-nc\",\"url\":\"https://inaturalist-open-"
                             "data.s3.amazonaws.com/photos/" +
                             QByteArray::number(Observation.Id * 3) +
                             "/square.jpg\",\"attribution\":\"(c) Наблюдатель, some rights "
                             "reserved (CC BY-NC)\",\"original_dimensions\":{\"width\":2048,"
                             "\"height\":1536},\"flags\":[]}";
    const QByteArray user =
        "{\"id\":" + QByteArray::number(5000 + Observation.Id % 97) + ",\"login\":\"observer" +
        QByteArray::number(Observation.Id % 97) +
        "\",\"spam\":false,\"suspended\":false,\"created_at\":\"2019-04-11T10:21:05+00:00\","
        "\"login_autocomplete\":\"observer\",\"login_exact\":\"observer\",\"name\":"
        "\"Наблюдатель\",\"name_autocomplete\":\"Наблюдатель\",\"orcid\":null,\"icon\":null,"
        "\"observations_count\":1834,\"identifications_count\":412,\"journal_posts_count\":0,"
        "\"activity_count\":2246,\"species_count\":611,\"universal_search_rank\":1834,"
        "\"roles\":[],\"site_id\":1,\"icon_url\":null}";

    QByteArray taxon =
        "{\"is_active\":true,\"ancestry\":\"48460/1/2/355675/3/7251/15977/" + taxonId +
        "\",\"min_species_ancestry\":\"48460/1/2/355675/3/" + taxonId +
        "\",\"endemic\":false,\"iconic_taxon_id\":3,\"min_species_taxon_id\":" + taxonId +
        ",\"threatened\":false,\"rank_level\":10,\"introduced\":false,"
        "\"native\":true,\"parent_id\":15977,\"name\":" +
        name + ",\"rank\":\"species\",\"extinct\":false,\"id\":" + taxonId +
        ",\"ancestor_ids\":[48460,1,2,355675,3,7251,15977," + taxonId +
        "],\"photos_locked\":false,\"taxon_schemes_count\":2,\"wikipedia_url\":"
        "\"http://en.wikipedia.org/wiki/Species\",\"current_synonymous_taxon_"
        "ids\":null,\"created_at\":\"2008-03-13T02:37:46+00:00\",\"taxon_"
        "changes_count\":0,\"complete_species_count\":null,\"universal_search_"
        "rank\":1040343,\"observations_count\":1040343,\"flag_counts\":{"
        "\"resolved\":0,\"unresolved\":0},\"atlas_id\":null,\"default_photo\":" +
        photo + ",\"iconic_taxon_name\":" + JsonString(Observation.IconicTaxon);
    if (!Observation.PreferredCommonName.isEmpty())
        taxon += ",\"preferred_common_name\":" + JsonString(Observation.PreferredCommonName);
    if (!Observation.EnglishCommonName.isEmpty())
        taxon += ",\"english_common_name\":" + JsonString(Observation.EnglishCommonName);
    taxon += "}";

    const QByteArray obscured = Observation.Obscured ? "true" : "false";
    // An invalid ObservedOn converts to an empty string, which then fills both observed_on fields.
    const QByteArray observedOn = Observation.ObservedOn.toString(Qt::ISODate).toLatin1();
    // The instant is written with a +03:00 offset, so 12:00 UTC appears as 15:00+03:00. Search
    // still compares the QDateTime values, not this text.
    const QByteArray updatedAt =
        Observation.UpdatedAt.toOffsetFromUtc(3 * 3600).toString(Qt::ISODate).toLatin1();
    // Without a position both geojson and location are JSON null.
    const QByteArray geojson =
        Observation.HasPosition ? "{\"type\":\"Point\",\"coordinates\":[" + lon + "," + lat + "]}"
                                : QByteArray("null");
    const QByteArray location =
        Observation.HasPosition ? "\"" + lat + "," + lon + "\"" : QByteArray("null");
    // The id padded to twelve digits (1000 becomes 000000001000) ends the uuid, so each
    // observation gets a distinct uuid. The identification differs from the observation by its
    // prefix.
    const QByteArray identification =
        "{\"id\":" + QByteArray::number(Observation.Id * 2) +
        ",\"uuid\":\"8c0f5d7e-1a2b-4c3d-9e8f-" + id.rightJustified(12, '0') +
        "\",\"user\":" + user +
        ",\"created_at\":\"2024-05-02T08:14:30+03:00\",\"created_at_details\":{\"date\":"
        "\"2024-05-02\",\"week\":18,\"month\":5,\"hour\":8,\"year\":2024,\"day\":2},\"body\":"
        "null,\"category\":\"improving\",\"current\":true,\"flags\":[],\"own_observation\":true,"
        "\"taxon_change\":null,\"vision\":true,\"disagreement\":null,\"previous_observation_"
        "taxon_id\":null,\"spam\":false,\"taxon_id\":" +
        taxonId + ",\"hidden\":false,\"moderator_actions\":[]}";

    // Obscured changes three things: the obscured flag, geoprivacy, and public_positional_accuracy
    // (27754 instead of 12).
    return "{\"id\":" + id + ",\"uuid\":\"2f1e3d4c-5b6a-4798-8a7b-" + id.rightJustified(12, '0') +
           "\",\"quality_grade\":\"needs_id\",\"time_observed_at\":\"2024-05-02T08:12:00+03:00\","
           "\"taxon_geoprivacy\":null,\"annotations\":[],\"observed_on_details\":{\"date\":"
           "\"" +
           observedOn +
           "\",\"week\":18,\"month\":5,\"hour\":8,\"year\":2024,\"day\":2},"
           "\"cached_votes_total\":0,\"identifications_most_agree\":false,\"species_guess\":" +
           name +
           ",\"identifications_most_disagree\":false,\"tags\":[],\"positional_accuracy\":12,"
           "\"comments_count\":0,\"site_id\":1,\"created_time_zone\":\"Europe/Moscow\","
           "\"license_code\":\"cc-by-nc\",\"observed_time_zone\":\"Europe/Moscow\","
           "\"quality_metrics\":[],\"public_positional_accuracy\":" +
           QByteArray(Observation.Obscured ? "27754" : "12") +
           ",\"reviewed_by\":[5000],\"oauth_application_id\":3,\"flags\":[],\"created_at\":"
           "\"2024-05-02T08:14:30+03:00\",\"description\":null,\"project_ids_with_curator_id\":[],"
           "\"observed_on\":\"" +
           observedOn +
           "\",\"observed_on_string\":\"2024-05-02 08:12:00\","
           "\"updated_at\":\"" +
           updatedAt +
           "\",\"sounds\":[],\"place_ids\":[1,7161,"
           "11809,118914,128848,153212],\"captive\":false,\"taxon\":" +
           taxon + ",\"ident_taxon_ids\":[48460,1,2,355675,3,7251,15977," + taxonId +
           "],\"outlinks\":[],\"faves_count\":0,\"ofvs\":[],\"num_identification_agreements\":0,"
           "\"preferences\":{\"prefers_community_taxon\":null},\"comments\":[],\"map_scale\":"
           "null,\"uri\":\"https://www.inaturalist.org/observations/" +
           id + "\",\"project_ids\":[],\"community_taxon_id\":null,\"geojson\":" + geojson +
           ",\"owners_identification_from_vision\":true,\"identifications_count\":0,"
           "\"obscured\":" +
           obscured + ",\"num_identification_disagreements\":0,\"geoprivacy\":" +
           QByteArray(Observation.Obscured ? "\"obscured\"" : "null") +
           ",\"location\":" + location + ",\"votes\":[],\"spam\":false,\"user\":" + user +
           ",\"mappable\":true,\"identifications_some_agree\":false,\"project_ids_without_"
           "curator_id\":[],\"place_guess\":\"Москва, Россия\",\"identifications\":[" +
           identification + "],\"project_observations\":[],\"observation_photos\":[{\"id\":" +
           QByteArray::number(Observation.Id * 5) + ",\"position\":0,\"photo\":" + photo +
           "}],\"photos\":[" + photo + "],\"faves\":[],\"non_owner_ids\":[]}";
}

// Builds a page from the given list alone, with page always 1, and does not read the server's
// stored observations.
QByteArray TFakeINatServer::PageJson(const QList<TFakeObservation>& Results, int TotalResults,
                                     int PerPage) {
    QByteArray body = "{\"total_results\":" + QByteArray::number(TotalResults) +
                      ",\"page\":1,\"per_page\":" + QByteArray::number(PerPage) + ",\"results\":[";
    for (qsizetype i = 0; i < Results.size(); ++i) {
        if (i > 0)
            body += ',';
        body += ObservationJson(Results[i]);
    }
    return body + "]}";
}

// Compresses in a single deflate call. WindowBits 15 gives a zlib-wrapped stream and 15 + 16 a
// gzip one, as Send uses. The output buffer is deflateBound plus a margin, so Z_FINISH should
// finish at once; any other result throws.
QByteArray TFakeINatServer::Compress(const QByteArray& Data, int WindowBits) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, WindowBits, 8,
                     Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    QByteArray out;
    out.resize(qsizetype(deflateBound(&stream, uLong(Data.size()))) + 64);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data.constData()));
    stream.avail_in = uInt(Data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int result = deflate(&stream, Z_FINISH);
    const auto written = qsizetype(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw std::runtime_error("deflate failed");
    out.resize(written);
    return out;
}

// Produces a gzip stream of Size spaces while never holding the uncompressed text. Input is fed 1
// MiB at a time and output collected in 64 KiB steps. For example, Size = 3 MiB takes three
// passes, the last one with Z_FINISH.
QByteArray TFakeINatServer::GzipOfSpaces(qint64 Size) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) !=
        Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    const QByteArray piece(1 << 20, ' ');
    QByteArray out;
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    // A Size of 0 makes one pass with no input and Z_FINISH, giving an empty gzip member.
    for (qint64 left = Size;;) {
        const auto take = uInt(std::min<qint64>(left, piece.size()));
        left -= take;
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.constData()));
        stream.avail_in = take;
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        int result = Z_OK;
        // Output is drained until deflate leaves room in the buffer. A full buffer means deflate
        // may have more to write for this pass.
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
            stream.avail_out = uInt(buffer.size());
            result = deflate(&stream, flush);
            out.append(buffer.constData(), buffer.size() - qsizetype(stream.avail_out));
        } while (stream.avail_out == 0);
        if (left == 0) {
            deflateEnd(&stream);
            if (result != Z_STREAM_END)
                throw std::runtime_error("deflate failed");
            return out;
        }
    }
}

void TFakeINatServer::SetEncoding(TEncoding Encoding) {
    FEncoding = Encoding;
}

// Sets the reply for exactly request number RequestNumber, counted from 1 across all connections.
// It takes precedence over ScriptFrom, and a later call for the same number replaces the earlier
// one.
void TFakeINatServer::Script(int RequestNumber, const TFakeReply& Reply) {
    FScripted.insert(RequestNumber, Reply);
}

// Only one open-ended script is kept, so a new call replaces the previous one.
void TFakeINatServer::ScriptFrom(int RequestNumber, const TFakeReply& Reply) {
    FScriptedFrom = std::make_pair(RequestNumber, Reply);
}

// The port was free a moment ago and is closed again on return, so a connection to it meets no
// listener unless another process takes the port meanwhile.
quint16 TFakeINatServer::RefusedPort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("no free port on 127.0.0.1");
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

void TFakeINatServer::AcceptConnections() {
    // A single newConnection signal can cover several pending sockets, so all of them are taken.
    while (QTcpSocket* socket = FServer->nextPendingConnection()) {
        auto* connection = new TConnection;
        connection->Socket = socket;
        connection->Number = ++FConnectionCount;
        // Turns off Nagle's algorithm, so the small replies are not held back waiting for more
        // data.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        FConnections.insert(socket, connection);
        // The record is looked up by socket at each signal. After the disconnected handler has
        // removed it, a late readyRead finds nothing and does nothing.
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            if (TConnection* c = FConnections.value(socket))
                ReadRequests(*c);
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // The record is freed at once, but the socket only through deleteLater, because it is
            // still emitting the signal.
            delete FConnections.take(socket);
            socket->deleteLater();
        });
    }
}

// Parses every complete request in the buffer, so pipelined requests are answered in order, and
// leaves a partial one for the next read. The scope guard adds the time spent to FHandlingNs on
// every exit, the early return included.
void TFakeINatServer::ReadRequests(TConnection& Connection) {
    QElapsedTimer handling;
    handling.start();
    const auto countHandling = qScopeGuard([&] { FHandlingNs += handling.nsecsElapsed(); });
    Connection.Buffer += Connection.Socket->readAll();
    // Once a reply marks the connection stalled, later requests stay unparsed in the buffer.
    while (!Connection.Stalled) {
        const qsizetype end = Connection.Buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        // Lines are split on '\n' alone. The trailing '\r' is removed by the trimmed() calls on
        // the request line and on header names and values.
        const QList<QByteArray> lines = Connection.Buffer.left(end).split('\n');
        Connection.Buffer.remove(0, end + 4);

        TFakeRequest request;
        request.Connection = Connection.Number;
        // "GET /v1/observations?id_above=5 HTTP/1.1" gives Method, Target and Version. Missing
        // parts become empty arrays through value().
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        request.Method = requestLine.value(0);
        request.Target = requestLine.value(1);
        request.Version = requestLine.value(2);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            // Requiring colon > 0 skips lines with no header name before the colon.
            if (colon > 0)
                request.Headers.append(
                    {lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed()});
        }
        // GET requests carry no body; skip one anyway if it is announced.
        const qsizetype bodyLength = request.Header("content-length").toLongLong();
        // No more is removed than is already buffered; a missing or non-numeric length reads as 0.
        Connection.Buffer.remove(0, std::min(bodyLength, Connection.Buffer.size()));

        request.ReceivedAtMs = FClock.elapsed();
        // Appending before Answer makes FRequests.size() equal this request's 1-based number,
        // which ReplyFor uses.
        FRequests.append(request);
        Answer(Connection, request);
    }
}

// An exact Script entry wins, then ScriptFrom for numbers from its start on, and otherwise a
// normal page. For example, with Script(2, X) and ScriptFrom(2, Y), request 2 gets X and request 3
// gets Y.
TFakeReply TFakeINatServer::ReplyFor(int RequestNumber) const {
    if (const auto scripted = FScripted.constFind(RequestNumber); scripted != FScripted.cend())
        return scripted.value();
    if (FScriptedFrom && RequestNumber >= FScriptedFrom->first)
        return FScriptedFrom->second;
    return TFakeReply::Page();
}

// Returns nullopt only for a v2 request naming an iconic taxon that is not on the list. Otherwise
// the matches come in Id order, because FObservations is sorted, unless order_by=updated_at
// reorders them.
std::optional<QList<const TFakeObservation*>>
TFakeINatServer::Search(const TFakeRequest& Request) const {
    const QStringList taxa =
        DecodedQueryValue(Request, "iconic_taxa").split(u',', Qt::SkipEmptyParts);
    // v2 validates the names against its list, letter case included.
    if (IsV2Request(Request))
        for (const QString& name : taxa)
            if (!IconicTaxaNames.contains(name))
                return std::nullopt;

    // An absent id_above reads as 0, so every positive id passes.
    const qint64 idAbove = Request.QueryValue("id_above").toLongLong();
    const auto above = [idAbove](const TFakeObservation& O) {
        return O.Id > idAbove;
    };
    // Without FServiceFilters only id_above and the user_id filter below apply; date, box, ids,
    // taxa and updated_since are ignored.
    std::function<bool(const TFakeObservation&)> matches = above;
    if (FServiceFilters) {
        // With d1 given, an observation without a valid date is excluded; the date itself is
        // inclusive.
        const QDate d1 = QDate::fromString(DecodedQueryValue(Request, "d1"), Qt::ISODate);
        // Whether a box applies depends on swlat alone. A missing other corner then reads as 0.
        const bool boxed = !Request.QueryValue("swlat").isEmpty();
        const double swlat = Request.QueryValue("swlat").toDouble();
        const double swlng = Request.QueryValue("swlng").toDouble();
        const double nelat = Request.QueryValue("nelat").toDouble();
        const double nelng = Request.QueryValue("nelng").toDouble();
        const QDateTime updatedSince =
            QDateTime::fromString(ServiceQueryValue(Request, "updated_since"), Qt::ISODate);
        QSet<int> ids;
        // "id=5,,7" gives {5, 7}. An empty id parameter means no id filter at all, not an empty
        // set.
        for (const QByteArray& id : Request.QueryValue("id").split(','))
            if (!id.isEmpty())
                ids.insert(id.toInt());
        const bool byId = !Request.QueryValue("id").isEmpty();
        matches = [=](const TFakeObservation& O) {
            if (!above(O) || (byId && !ids.contains(O.Id)))
                return false;
            if (d1.isValid() && !(O.ObservedOn.isValid() && O.ObservedOn >= d1))
                return false;
            if (boxed && !(O.HasPosition && O.Latitude >= swlat && O.Latitude <= nelat &&
                           O.Longitude >= swlng && O.Longitude <= nelng))
                return false;
            if (!taxa.isEmpty() && std::none_of(taxa.begin(), taxa.end(), [&O](const QString& T) {
                    return T.compare(O.IconicTaxon, Qt::CaseInsensitive) == 0;
                }))
                return false;
            // updated_since is inclusive, and an unparsable value is ignored.
            return !updatedSince.isValid() || O.UpdatedAt >= updatedSince;
        };
    }
    // user_id: that user's observations only (letter case ignored), as the service does.
    const QString login = DecodedQueryValue(Request, "user_id");
    // The login filter applies whether or not FServiceFilters is set. In it the iconic taxon names
    // are compared with letter case.
    const auto ofUser = [&](const TFakeObservation& O) {
        return login.isEmpty() || (O.UserLogin.compare(login, Qt::CaseInsensitive) == 0 &&
                                   (taxa.isEmpty() || taxa.contains(O.IconicTaxon)));
    };
    QList<const TFakeObservation*> found;
    for (const TFakeObservation& observation : FObservations)
        if (ofUser(observation) && matches(observation))
            found.append(&observation);
    // Sorting is descending unless order=asc. Ties on UpdatedAt fall back to Id in the same
    // direction, so paging by time stays deterministic.
    if (Request.QueryValue("order_by") == "updated_at") {
        const bool descending = Request.QueryValue("order") != "asc";
        std::stable_sort(found.begin(), found.end(),
                         [descending](const TFakeObservation* A, const TFakeObservation* B) {
                             if (A->UpdatedAt != B->UpdatedAt)
                                 return descending ? A->UpdatedAt > B->UpdatedAt
                                                   : A->UpdatedAt < B->UpdatedAt;
                             return descending ? A->Id > B->Id : A->Id < B->Id;
                         });
    }
    return found;
}

QByteArray TFakeINatServer::ResultJson(const TFakeRequest& Request,
                                       const TFakeObservation& Observation) const {
    // only_id=true answers every version with bare {"id":…} objects.
    if (Request.QueryValue("only_id") == "true")
        return "{\"id\":" + QByteArray::number(Observation.Id) + "}";
    if (!IsV2Request(Request))
        return ObservationJson(Observation);
    // The cache is keyed first by the decoded fields text and then by observation id, so each
    // record is trimmed once per distinct fields value until SetObservations clears it.
    const QByteArray fields = QByteArray::fromPercentEncoding(Request.QueryValue("fields"));
    QHash<int, QByteArray>& trimmed = FTrimmed[fields];
    auto known = trimmed.find(Observation.Id);
    if (known == trimmed.end())
        known = trimmed.insert(Observation.Id, TrimmedJson(ObservationJson(Observation), fields));
    return *known;
}

// per_page defaults to 30 when it is missing, not a number or below 1, and is capped at 200, so
// 500 becomes 200. The page always reports page 1 and holds the first per_page matches, so clients
// advance with id_above. total_results counts every match, not just this page.
QByteArray TFakeINatServer::PageFor(const TFakeRequest& Request, TFakeReply::TKind Kind) const {
    bool perPageOk = false;
    int perPage = Request.QueryValue("per_page").toInt(&perPageOk);
    if (!perPageOk || perPage < 1)
        perPage = 30;
    perPage = std::min(perPage, 200);

    const QList<const TFakeObservation*> found =
        Search(Request).value_or(QList<const TFakeObservation*>{});
    const auto remaining = int(found.size());
    const QList<const TFakeObservation*> results = found.mid(0, std::min(remaining, perPage));

    QByteArray body = "{";
    if (Kind != TFakeReply::TKind::NoTotalResults)
        body += "\"total_results\":" + QByteArray::number(remaining) + ",";
    body += "\"page\":1,\"per_page\":" + QByteArray::number(perPage);
    if (Kind != TFakeReply::TKind::NoResults) {
        body += ",\"results\":[";
        for (qsizetype i = 0; i < results.size(); ++i) {
            if (i > 0)
                body += ',';
            body += ResultJson(Request, *results[i]);
        }
        if (Kind == TFakeReply::TKind::NonObjectElement)
            body += results.isEmpty() ? "42" : ",42";
        body += "]";
    }
    return body + "}";
}

// Returns nullopt, which Answer turns into 422, when user_id is missing or no stored observation
// has that login. Entries are sorted by count descending, then by taxon id. page starts at 1, and
// per_page defaults to 500 and is capped at 500. With five taxa and per_page=2, page 3 holds one
// entry and page 9 holds none.
std::optional<QByteArray> TFakeINatServer::SpeciesCountsFor(const TFakeRequest& Request,
                                                            TFakeReply::TKind Kind) const {
    const QString login = DecodedQueryValue(Request, "user_id");
    const auto ofUser = [&login](const TFakeObservation& O) {
        return O.UserLogin.compare(login, Qt::CaseInsensitive) == 0;
    };
    if (login.isEmpty() || std::none_of(FObservations.cbegin(), FObservations.cend(), ofUser))
        return std::nullopt;

    const bool boxed = !Request.QueryValue("swlat").isEmpty();
    const double swlat = Request.QueryValue("swlat").toDouble();
    const double swlng = Request.QueryValue("swlng").toDouble();
    const double nelat = Request.QueryValue("nelat").toDouble();
    const double nelng = Request.QueryValue("nelng").toDouble();
    const QString iconicTaxa = DecodedQueryValue(Request, "iconic_taxa");
    const QStringList taxa = iconicTaxa.split(u',', Qt::SkipEmptyParts);

    // Observations counted per taxon, each taxon represented by its first observation.
    QList<std::pair<TFakeObservation, int>> counts;
    QHash<int, qsizetype> taxonIndex; // taxon id → its entry in counts
    for (const TFakeObservation& observation : FObservations) {
        // Here the iconic taxa are compared with letter case, and the box test matches the one in
        // Search.
        if (!ofUser(observation) || (!taxa.isEmpty() && !taxa.contains(observation.IconicTaxon)))
            continue;
        if (boxed && !(observation.HasPosition && observation.Latitude >= swlat &&
                       observation.Latitude <= nelat && observation.Longitude >= swlng &&
                       observation.Longitude <= nelng))
            continue;
        // The first observation found for a taxon represents it, so its names are the ones
        // TaxonJson writes.
        if (const auto known = taxonIndex.constFind(observation.TaxonId);
            known != taxonIndex.cend()) {
            ++counts[*known].second;
        } else {
            taxonIndex.insert(observation.TaxonId, counts.size());
            counts.append({observation, 1});
        }
    }
    std::sort(counts.begin(), counts.end(), [](const auto& A, const auto& B) {
        return A.second != B.second ? A.second > B.second : A.first.TaxonId < B.first.TaxonId;
    });

    bool perPageOk = false;
    int perPage = Request.QueryValue("per_page").toInt(&perPageOk);
    if (!perPageOk || perPage < 1)
        perPage = 500;
    perPage = std::min(perPage, 500);
    // A missing, invalid or non-positive page becomes 1.
    const int page = std::max(Request.QueryValue("page").toInt(), 1);
    // The offset is computed in qsizetype and clamped, so a huge page yields an empty slice rather
    // than a wrapped index.
    const qsizetype first = std::min<qsizetype>(qsizetype(page - 1) * perPage, counts.size());
    const qsizetype last = std::min<qsizetype>(first + perPage, counts.size());

    QByteArray body = "{";
    if (Kind != TFakeReply::TKind::NoTotalResults)
        body += "\"total_results\":" + QByteArray::number(counts.size()) + ",";
    body += "\"page\":" + QByteArray::number(page) + ",\"per_page\":" + QByteArray::number(perPage);
    if (Kind != TFakeReply::TKind::NoResults) {
        body += ",\"results\":[";
        for (qsizetype i = first; i < last; ++i) {
            if (i > first)
                body += ',';
            body += "{\"count\":" + QByteArray::number(counts[i].second) +
                    ",\"taxon\":" + TaxonJson(counts[i].first) + "}";
        }
        if (Kind == TFakeReply::TKind::NonObjectElement)
            body += first == last ? "42" : ",42";
        body += "]";
    }
    return body + "}";
}

void TFakeINatServer::Answer(TConnection& Connection, const TFakeRequest& Request) {
    // ReadRequests has already appended this request, so the size is its 1-based number.
    const TFakeReply reply = ReplyFor(int(FRequests.size()));
    using TKind = TFakeReply::TKind;
    switch (reply.Kind) {
    case TKind::Page:
    case TKind::NoTotalResults:
    case TKind::NoResults:
    case TKind::NonObjectElement:
        // The checks run in order for v2 requests: an unknown iconic taxon first, then an invalid
        // fields value. The fields check runs only when the search found something, so invalid
        // fields with no matches still get a 200 page.
        if (!IsSpeciesCountsRequest(Request) && IsV2Request(Request) && !Search(Request))
            Send(Connection, 422, "Unprocessable Entity",
                 "{\"status\":\"422\",\"errors\":[{\"errorCode\":\"422\",\"message\":"
                 "\"iconic_taxa must be one of the allowed values\"}]}",
                 std::nullopt, false);
        else if (!IsSpeciesCountsRequest(Request) && IsV2Request(Request) &&
                 !Search(Request)->isEmpty() &&
                 TrimmedJson("{}", QByteArray::fromPercentEncoding(Request.QueryValue("fields")))
                     .isEmpty())
            Send(Connection, 422, "Unprocessable Entity",
                 "{\"status\":\"422\",\"errors\":[{\"errorCode\":\"422\",\"message\":"
                 "\"invalid fields parameter\"}]}",
                 std::nullopt, false);
        else if (!IsSpeciesCountsRequest(Request))
            Send(Connection, 200, "OK", PageFor(Request, reply.Kind), std::nullopt, true);
        else if (const std::optional<QByteArray> body = SpeciesCountsFor(Request, reply.Kind))
            Send(Connection, 200, "OK", *body, std::nullopt, true);
        else
            Send(Connection, 422, "Unprocessable Entity",
                 "{\"error\":\"Unprocessable Entity\",\"status\":422}", std::nullopt, false);
        break;
    // Error replies are never compressed, whatever SetEncoding chose.
    case TKind::Status:
    case TKind::Throttle:
        Send(Connection, reply.StatusCode, reply.ReasonPhrase, reply.Body, reply.RetryAfter, false);
        break;
    case TKind::Body:
        Send(Connection, 200, "OK", reply.Body, std::nullopt, true);
        break;
    // Nothing is sent, and the connection stays open with any further requests left unread.
    case TKind::Stall:
        Connection.Stalled = true;
        break;
    case TKind::StallAfterHeaders:
        // The headers announce the full page's Content-Length but the body never follows, so the
        // client waits for it.
        Send(Connection, 200, "OK", PageFor(Request, TKind::Page), std::nullopt, false, true);
        Connection.Stalled = true;
        break;
    case TKind::EncodedBody: {
        QByteArray head = "HTTP/1.1 200 OK\r\nServer: fake-inat\r\n"
                          "Content-Type: application/json; charset=utf-8\r\nContent-Length: " +
                          QByteArray::number(reply.Body.size()) +
                          "\r\nContent-Encoding: " + reply.ContentEncoding +
                          "\r\nConnection: keep-alive\r\n\r\n";
        // Bypasses Send, so FBytesSent and the Date header are left out.
        Connection.Socket->write(head + reply.Body);
        break;
    }
    case TKind::EndlessBody:
        // Marked stalled first, because the endless body occupies the connection for good.
        Connection.Stalled = true;
        SendEndlessBody(Connection);
        break;
    case TKind::Trickle:
        Connection.Stalled = true;
        SendTrickle(Connection, PageFor(Request, TKind::Page), reply.TrickleIntervalMs);
        break;
    case TKind::Disconnect:
        // Marked stalled so that the loop in ReadRequests stops before the queued close runs.
        Connection.Stalled = true;
        // From the event loop: closing here would free this connection (the disconnected
        // handler runs at once) while ReadRequests still reads it.
        QMetaObject::invokeMethod(
            Connection.Socket, [socket = Connection.Socket] { socket->disconnectFromHost(); },
            Qt::QueuedConnection);
        break;
    }
}

// Without a length the body could only end with the connection. The fill lambda runs again on each
// bytesWritten and keeps at most four 64 KiB chunks queued. FEndlessBodyBytes counts the bytes
// queued, not the bytes the client has read.
void TFakeINatServer::SendEndlessBody(TConnection& Connection) {
    QTcpSocket* socket = Connection.Socket;
    socket->write("HTTP/1.1 200 OK\r\nServer: fake-inat\r\nContent-Type: application/json\r\n"
                  "Connection: close\r\n\r\n");
    // No length: the body would end with the connection. (Not chunked: Qt 6.4's reading of
    // a chunked body that never pauses stalls for seconds at a time, which would test Qt.)
    // Pieces go as fast as the client takes them, never more than a few queued, so the
    // server's own memory stays small however long the client reads.
    const QByteArray chunk(0x10000, ' ');
    const auto fill = [this, socket, chunk] {
        while (socket->state() == QAbstractSocket::ConnectedState &&
               socket->bytesToWrite() < 4 * chunk.size()) {
            socket->write(chunk);
            FEndlessBodyBytes += chunk.size();
        }
    };
    // The socket is the context, so the refill stops when the socket is destroyed.
    connect(socket, &QTcpSocket::bytesWritten, socket, fill);
    fill();
}

void TFakeINatServer::SendTrickle(TConnection& Connection, const QByteArray& Body, int IntervalMs) {
    QTcpSocket* socket = Connection.Socket;
    socket->write("HTTP/1.1 200 OK\r\nServer: fake-inat\r\nContent-Type: application/json\r\n"
                  "Content-Length: " +
                  QByteArray::number(Body.size()) + "\r\nConnection: keep-alive\r\n\r\n");
    // Owned by the socket, so it stops with the connection.
    auto* timer = new QTimer(socket);
    // Shared so that every copy of the lambda advances the same count across timer ticks.
    auto sent = std::make_shared<qsizetype>(0);
    connect(timer, &QTimer::timeout, socket, [socket, timer, Body, sent] {
        if (*sent >= Body.size()) {
            timer->stop();
            return;
        }
        // One byte per tick, so a 1000-byte body at 10 ms takes about ten seconds.
        socket->write(Body.mid((*sent)++, 1));
    });
    timer->start(IntervalMs);
}

// Compresses only when Encode is set and an encoding was chosen. Content-Type is chosen from the
// first byte of the uncompressed Body. Content-Length is the size of the body actually sent, and
// it is kept even with HeadersOnly, which is what leaves the client waiting.
void TFakeINatServer::Send(TConnection& Connection, int Status, const QByteArray& Reason,
                           const QByteArray& Body, const std::optional<QByteArray>& RetryAfter,
                           bool Encode, bool HeadersOnly) {
    QByteArray body = Body;
    QByteArray encoding;
    if (Encode && FEncoding == TEncoding::Gzip) {
        body = Compress(Body, 15 + 16);
        encoding = "gzip";
    } else if (Encode && FEncoding == TEncoding::Deflate) {
        body = Compress(Body, 15);
        encoding = "deflate";
    }

    QByteArray head = "HTTP/1.1 " + QByteArray::number(Status) + " " + Reason + "\r\n";
    head += "Server: fake-inat\r\n";
    head += Body.startsWith('{') || Body.startsWith('[')
                ? "Content-Type: application/json; charset=utf-8\r\n"
                : "Content-Type: text/html\r\n";
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    // A fixed FDate, when valid, makes the Date header repeatable.
    const QDateTime date = FDate.isValid() ? FDate : QDateTime::currentDateTimeUtc();
    // The C locale keeps English day and month names on any system, for example "Thu, 02 May 2024
    // 05:12:00 GMT".
    head += "Date: " +
            QLocale::c()
                .toString(date.toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"))
                .toLatin1() +
            "\r\n";
    if (!encoding.isEmpty())
        head += "Content-Encoding: " + encoding + "\r\nVary: Accept-Encoding\r\n";
    if (RetryAfter)
        head += "Retry-After: " + *RetryAfter + "\r\n";
    head += "Connection: keep-alive\r\n\r\n";

    // One write, so that no small segment waits for a delayed acknowledgement.
    const QByteArray message = HeadersOnly ? head : head + body;
    // Counts head and body as queued, compressed size included.
    FBytesSent += message.size();
    Connection.Socket->write(message);
}
