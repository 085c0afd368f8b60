/*
 * Holds a local copy of the observations one search returned and writes it to a file or reads it
 * back. Upsert merges pages into Records, which stay sorted by ascending id with each id once;
 * Retain drops ids the service no longer lists; Since rebuilds full observations from Records and
 * the Taxa name table. Save writes a versioned QDataStream image followed by a zlib CRC-32 of all
 * bytes before it. Load checks magic, version, checksum, key, counts and id order, and gives
 * nothing at the first mismatch, so a caller treats any damage as having no copy.
 */
#include "ObservationStore.h"

#include "Errors.h"

#include <QDataStream>
#include <QFile>
#include <QSaveFile>

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace {

constexpr quint32 Magic = 0x51564F43; // "QVOC"
constexpr quint32 FormatVersion = 1;
// Save and Load must use the same stream version so that strings and doubles are encoded the same
// way.
constexpr QDataStream::Version StreamVersion = QDataStream::Qt_6_4;

qint64 TimeValue(const QDateTime& Time) {
    // An invalid time is written as the lowest qint64, a value no valid time produces here, and
    // TimeOf maps it back.
    return Time.isValid() ? Time.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
}

QDateTime TimeOf(qint64 Value) {
    return Value == std::numeric_limits<qint64>::min()
               ? QDateTime()
               : QDateTime::fromMSecsSinceEpoch(Value, Qt::UTC);
}

quint32 Checksum(const char* Data, qsizetype Size) {
    return quint32(crc32(0L, reinterpret_cast<const Bytef*>(Data), uInt(Size)));
}

bool ById(const TStoredObservation& A, const TStoredObservation& B) {
    return A.Id < B.Id;
}

} // namespace

void TObservationStore::Upsert(QList<TIdentifiedObservation> Observations) {
    // The last of an id wins: a stable sort keeps the page order among equal ids.
    std::stable_sort(Observations.begin(), Observations.end(),
                     [](const auto& A, const auto& B) { return A.first < B.first; });
    QList<TStoredObservation> merged;
    merged.reserve(Records.size() + Observations.size());
    qsizetype held = 0;
    for (qsizetype i = 0; i < Observations.size(); ++i) {
        if (i + 1 < Observations.size() && Observations[i + 1].first == Observations[i].first)
            continue;
        const auto& [id, observation] = Observations[i];
        // Both lists are ascending, so one merge pass keeps Records sorted; a stored record with
        // the same id is skipped and replaced.
        while (held < Records.size() && Records[held].Id < id)
            merged.append(Records[held++]);
        if (held < Records.size() && Records[held].Id == id)
            ++held;
        merged.append({id, observation.TaxonId, observation.ObservedOn,
                       observation.HasPublicCoordinates, observation.Longitude,
                       observation.Latitude});
        // Taxon 0 gets no names; any other taxon's names overwrite those held.
        if (observation.TaxonId != 0)
            Taxa.insert(observation.TaxonId,
                        {observation.ScientificName, observation.PreferredCommonName,
                         observation.EnglishCommonName});
    }
    while (held < Records.size())
        merged.append(Records[held++]);
    Records = std::move(merged);
}

void TObservationStore::Retain(const QList<int32_t>& SortedIds) {
    QList<TStoredObservation> kept;
    kept.reserve(std::min(Records.size(), SortedIds.size()));
    for (const TStoredObservation& record : std::as_const(Records))
        if (std::binary_search(SortedIds.begin(), SortedIds.end(), record.Id))
            kept.append(record);
    Records = std::move(kept);
}

TObservationArray TObservationStore::Since(const QDate& StartDate) const {
    TObservationArray observations;
    for (const TStoredObservation& record : Records) {
        if (!record.ObservedOn.isValid() || record.ObservedOn < StartDate)
            continue;
        TObservation observation;
        observation.TaxonId = record.TaxonId;
        // A taxon missing from Taxa leaves the names empty.
        if (const auto names = Taxa.constFind(record.TaxonId); names != Taxa.cend()) {
            observation.ScientificName = names->ScientificName;
            observation.PreferredCommonName = names->PreferredCommonName;
            observation.EnglishCommonName = names->EnglishCommonName;
        }
        observation.HasPublicCoordinates = record.HasPublicCoordinates;
        observation.Longitude = record.Longitude;
        observation.Latitude = record.Latitude;
        observation.ObservedOn = record.ObservedOn;
        observations.append(observation);
    }
    return observations;
}

void TObservationStore::Save(const QString& Path) const {
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(StreamVersion);
        out << Magic << FormatVersion << Key << qint64(Horizon.toJulianDay())
            << TimeValue(Watermark) << qint64(Signature.Count) << TimeValue(Signature.NewestUpdate)
            << TimeValue(LastFullSync);
        out << quint32(Taxa.size());
        for (auto taxon = Taxa.cbegin(); taxon != Taxa.cend(); ++taxon)
            out << qint32(taxon.key()) << taxon->ScientificName << taxon->PreferredCommonName
                << taxon->EnglishCommonName;
        out << quint32(Records.size());
        for (const TStoredObservation& record : Records)
            out << qint32(record.Id) << qint32(record.TaxonId)
                << qint64(record.ObservedOn.isValid() ? record.ObservedOn.toJulianDay() : 0)
                << quint8(record.HasPublicCoordinates ? 1 : 0) << record.Longitude
                << record.Latitude;
        // The checksum covers every byte written before it and is itself written last, the
        // big-endian QDataStream default.
        out << Checksum(bytes.constData(), bytes.size());
    }
    QSaveFile file(Path);
    // QSaveFile writes to a temporary file and only commit replaces Path.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw TError(file.errorString());
}

std::optional<TObservationStore> TObservationStore::Load(const QString& Path, const QString& Key) {
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // Twelve bytes is the smallest file the checks below can read: magic, version and checksum,
    // four bytes each.
    if (bytes.size() < 12)
        return std::nullopt;
    QDataStream in(bytes);
    in.setVersion(StreamVersion);
    quint32 magic = 0;
    quint32 version = 0;
    in >> magic >> version;
    if (magic != Magic || version != FormatVersion)
        return std::nullopt;
    quint32 stored = 0;
    QDataStream tail(bytes.sliced(bytes.size() - 4));
    tail >> stored;
    // A checksum mismatch rejects the file before any count is trusted.
    if (stored != Checksum(bytes.constData(), bytes.size() - 4))
        return std::nullopt;

    TObservationStore store;
    qint64 horizon = 0;
    qint64 watermark = 0;
    qint64 count = 0;
    qint64 newest = 0;
    qint64 lastFull = 0;
    in >> store.Key >> horizon >> watermark >> count >> newest >> lastFull;
    // A copy made for another search key is refused like a damaged one.
    if (in.status() != QDataStream::Ok || store.Key != Key)
        return std::nullopt;
    store.Horizon = QDate::fromJulianDay(horizon);
    store.Watermark = TimeOf(watermark);
    store.Signature = {count, TimeOf(newest)};
    store.LastFullSync = TimeOf(lastFull);

    // Counts are checked against the bytes left, so that a damaged count cannot ask for
    // memory the file could never fill.
    const auto left = [&] {
        return bytes.size() - 4 - in.device()->pos();
    };
    quint32 taxa = 0;
    in >> taxa;
    // Each taxon takes at least 16 bytes (a 4-byte id and three string lengths of 4 bytes), so a
    // count larger than the bytes left allow is refused before reserve.
    if (in.status() != QDataStream::Ok || qint64(taxa) * 16 > left())
        return std::nullopt;
    store.Taxa.reserve(taxa);
    for (quint32 i = 0; i < taxa && in.status() == QDataStream::Ok; ++i) {
        qint32 id = 0;
        TTaxonNames names;
        in >> id >> names.ScientificName >> names.PreferredCommonName >> names.EnglishCommonName;
        store.Taxa.insert(id, names);
    }
    quint32 records = 0;
    in >> records;
    constexpr qint64 RecordBytes = 4 + 4 + 8 + 1 + 8 + 8;
    // Records are fixed-size, 33 bytes each, so the count must fill exactly the bytes before the
    // checksum: 2 records need 66.
    if (in.status() != QDataStream::Ok || qint64(records) * RecordBytes != left())
        return std::nullopt;
    store.Records.resize(records);
    for (TStoredObservation& record : store.Records) {
        qint32 id = 0;
        qint32 taxonId = 0;
        qint64 observedOn = 0;
        quint8 flags = 0;
        in >> id >> taxonId >> observedOn >> flags >> record.Longitude >> record.Latitude;
        record.Id = id;
        record.TaxonId = taxonId;
        record.ObservedOn = observedOn != 0 ? QDate::fromJulianDay(observedOn) : QDate();
        record.HasPublicCoordinates = flags != 0;
    }
    if (in.status() != QDataStream::Ok ||
        std::adjacent_find(store.Records.cbegin(), store.Records.cend(),
                           [](const auto& A, const auto& B) { return !ById(A, B); }) !=
            store.Records.cend())
        return std::nullopt;
    return store;
}
