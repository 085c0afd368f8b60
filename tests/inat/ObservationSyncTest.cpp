// The stored copy and its incremental sync against the fake iNaturalist server, which filters
// and stamps updates as the service does. Every answer is checked against a fresh full
// download of the same data (the oracle).

#include "ObservationSync.h"
#include "Errors.h"
#include "FakeINatServer.h"
#include "INatTestSettings.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

using namespace std::chrono_literals;

namespace {

// Bounding box sent as raw query parameters. The copy is looked up and stored per pair of Taxa and
// Bounds, as CopyPath and Copy show, so every test uses this one pair.
const QString Bounds = QStringLiteral("swlat=55.1422043&swlng=35.1436073&nelat=56.9611435&"
                                      "nelng=40.2056640");
// Two iconic groups joined by a comma, with no '+', because ReloadAfterChanges checks every
// request target for a raw '+'. An observation moved to any other group, such as Insecta, falls
// outside the filter.
const QString Taxa = QStringLiteral("Aves,Plantae");
// First observed date the fixture hands out and the default start date for Load and Oracle.
// WhenAFullSyncRuns expects a start date before it to force a full sync.
const QDate Horizon(2024, 5, 1);

/// The stand-in service, the program's copy of it, and one clock for both.
class TSyncFixture {
public:
    // The clock starts one week after Horizon. The loop spreads ObservedOn over Horizon to
    // Horizon+6 (i % 7) and makes every fifth observation a plant. It gives each update stamp a
    // distinct time one second apart, counting back from a day before Now. The observations are
    // published before the sync object is made, so the first Load sees them.
    explicit TSyncFixture(int Count) {
        Now = QDateTime(QDate(2024, 5, 8), QTime(12, 0), Qt::UTC);
        Server.SetServiceFilters(true);
        Served = TFakeINatServer::Observations(Count);
        for (int i = 0; i < Served.size(); ++i) {
            Served[i].ObservedOn = Horizon.addDays(i % 7);
            Served[i].IconicTaxon = i % 5 == 0 ? QStringLiteral("Plantae") : QStringLiteral("Aves");
            // For example, i = 0 is stamped 2024-05-07 12:00:00 and i = 449 is stamped 11:52:31
            // that day. All of these stamps come before the first load's watermark.
            Served[i].UpdatedAt = Now.addDays(-1).addSecs(-i);
        }
        Publish();
        Sync = NewSync();
    }

    // The sync and the oracle build their settings from the same server, so both read what it held
    // at the last Publish.
    TINatSettings Settings() const { return FastSettingsFor(Server); }
    // The clock lambda reads Now at each call, so NextDay and direct changes to Now reach the
    // sync. Reusing Folder lets a new object find the copy the old one wrote, which is how tests
    // mimic a restart. The lambda captures this, so the fixture must outlive the sync, and it does
    // because it owns it.
    std::unique_ptr<TObservationSync> NewSync() {
        return std::make_unique<TObservationSync>(Folder.path(), Settings(),
                                                  [this] { return Now; });
    }
    // Edits to Served stay invisible to the server until Publish, so each test changes Served
    // first and then publishes.
    void Publish() {
        Server.SetObservations(Served);
        Server.SetDate(Now);
    }
    // Moves both clocks a day on but does not republish, so Served edits still need Publish.
    void NextDay() {
        Now = Now.addDays(1);
        Server.SetDate(Now);
    }
    /// Observation changed today, as an edit stamps it.
    void Touch(TFakeObservation& Observation) const { Observation.UpdatedAt = Now.addSecs(-600); }

    // Full = true forces a full download. Progress and cancellation are passed through untouched.
    TSyncResult Load(const QDate& StartDate = Horizon, bool Full = false,
                     const TFetchProgressEvent& OnProgress = {},
                     TDownloadCancellation* Cancellation = nullptr) {
        return Sync->Sync(StartDate, Taxa, Bounds, Full, OnProgress, Cancellation);
    }
    /// A fresh full download on v1 of what the service holds now.
    TObservationArray Oracle(const QDate& StartDate = Horizon) const {
        TObservationArray observations;
        // Passes an empty progress callback and the fixture's settings, so the oracle and the sync
        // differ only in how they fetch.
        FetchObservations(StartDate, Taxa, Bounds, observations, {}, Settings());
        return observations;
    }
    QString CopyPath() const { return Sync->CopyPath(Taxa, Bounds); }

    // Holds the copy on disk. The folder is removed when the fixture is destroyed.
    QTemporaryDir Folder;
    TFakeINatServer Server;
    QList<TFakeObservation> Served;
    QDateTime Now;
    // Tests replace this pointer to simulate a new program start over the same folder.
    std::unique_ptr<TObservationSync> Sync;
};

using TChange = std::function<void(TSyncFixture&)>;
using TDamage = std::function<QByteArray(const QByteArray&)>;

} // namespace

// These declarations let the data tables carry lambdas, fake replies and sync kinds through
// QTest::addColumn and QFETCH.
Q_DECLARE_METATYPE(TChange)
Q_DECLARE_METATYPE(TDamage)
Q_DECLARE_METATYPE(TFakeReply)
Q_DECLARE_METATYPE(TSyncKind)

class TObservationSyncTest : public QObject {
    Q_OBJECT

private slots:
    void FirstLoadIsFull();
    void ReloadAfterChanges_data();
    void ReloadAfterChanges();
    void FailedDeltaLeavesTheCopy_data();
    void FailedDeltaLeavesTheCopy();
    void V2RefusedRunsOnV1Once();
    void WhenAFullSyncRuns_data();
    void WhenAFullSyncRuns();
    void CopySurvivesTheProgram();
    void DamagedCopyMeansFullSync_data();
    void DamagedCopyMeansFullSync();
    void UnwritableCopyIsReportedOnce();
    void StartDatesAreViewsOfOneCopy();
    void RandomChangesMatchAFreshDownload();
};

// With 450 observations and 200 to a page, a first load needs three v2 requests. It must leave a
// file at CopyPath.
void TObservationSyncTest::FirstLoadIsFull() {
    TSyncFixture fixture(450);
    const TSyncResult result = fixture.Load();
    QCOMPARE(result.Kind, TSyncKind::Full);
    QCOMPARE(result.Requests, 3); // 200, 200 and a short page of 50
    QCOMPARE(result.Observations, fixture.Oracle());
    QCOMPARE(result.Observations.size(), 450);
    QVERIFY(!result.FellBackToV1);
    QVERIFY(!result.CopyNotSaved);
    for (qsizetype i = 0; i < 3; ++i)
        QVERIFY(fixture.Server.Requests()[i].Target.startsWith("/v2/observations?"));
    QVERIFY(QFile::exists(fixture.CopyPath()));
}

// The expected counts follow one pattern. Unchanged costs one request, the signature. A delta that
// only brings in changed records costs two. Rows where an observation leaves the filtered set cost
// five, adding the three listing requests the comment below describes.
void TObservationSyncTest::ReloadAfterChanges_data() {
    QTest::addColumn<TChange>("change");
    QTest::addColumn<TSyncKind>("kind");
    QTest::addColumn<int>("requests");
    QTest::addColumn<bool>("seen"); // false: a blind spot of updated_since, repaired by a full sync

    // 450 stored: a reconciliation lists 449 or 450 ids in three requests.
    QTest::newRow("nothing changed")
        << TChange([](TSyncFixture&) {}) << TSyncKind::Unchanged << 1 << true;
    // A copy of Served[3] gets a new id and an old observed date but today's stamp. The delta must
    // find it by its update stamp rather than by its date.
    QTest::newRow("late upload of an old-dated observation") << TChange([](TSyncFixture& F) {
        TFakeObservation late = F.Served[3];
        late.Id = 90000;
        late.ObservedOn = Horizon.addDays(1);
        F.Touch(late);
        F.Served.append(late);
    }) << TSyncKind::Delta << 2 << true;
    QTest::newRow("re-identified inside the filter") << TChange([](TSyncFixture& F) {
        F.Served[10].TaxonId = 555;
        F.Served[10].ScientificName = QStringLiteral("Parus major");
        F.Served[10].PreferredCommonName = QStringLiteral("Большая синица");
        F.Touch(F.Served[10]);
    }) << TSyncKind::Delta << 2 << true;
    // Insecta is outside Taxa, so the filtered service no longer returns this record. Removing it
    // from the copy takes the reconciliation.
    QTest::newRow("re-identified to another iconic group") << TChange([](TSyncFixture& F) {
        F.Served[11].IconicTaxon = QStringLiteral("Insecta");
        F.Touch(F.Served[11]);
    }) << TSyncKind::Delta << 5 << true;
    QTest::newRow("deleted") << TChange([](TSyncFixture& F) { F.Served.removeAt(12); })
                             << TSyncKind::Delta << 5 << true;
    // Three days before Horizon is earlier than the default start date, so the record leaves the
    // set.
    QTest::newRow("date moved before the horizon") << TChange([](TSyncFixture& F) {
        F.Served[13].ObservedOn = Horizon.addDays(-3);
        F.Touch(F.Served[13]);
    }) << TSyncKind::Delta << 5 << true;
    // Latitude 59.94 is above nelat 56.96 and longitude 30.31 is below swlng 35.14, so the point
    // lies outside Bounds.
    QTest::newRow("point moved out of the box") << TChange([](TSyncFixture& F) {
        F.Served[14].Longitude = 30.31;
        F.Served[14].Latitude = 59.94;
        F.Touch(F.Served[14]);
    }) << TSyncKind::Delta << 5 << true;
    // Both records stay inside the filter, so the delta page alone carries the change.
    QTest::newRow("obscured by its observer") << TChange([](TSyncFixture& F) {
        F.Served[15].Obscured = false;
        F.Served[16].Obscured = true;
        F.Touch(F.Served[15]);
        F.Touch(F.Served[16]);
    }) << TSyncKind::Delta << 2 << true;
    // The count stays at 450, yet the deletion still needs the reconciliation, so five requests.
    QTest::newRow("deleted and added") << TChange([](TSyncFixture& F) {
        F.Served.removeAt(20);
        TFakeObservation added = F.Served[0];
        added.Id = 90001;
        F.Touch(added);
        F.Served.append(added);
    }) << TSyncKind::Delta << 5 << true;

    // What no update stamp shows.
    QTest::newRow("obscured by a conservation status, without an update")
        << TChange([](TSyncFixture& F) { F.Served[17].Obscured = !F.Served[17].Obscured; })
        << TSyncKind::Unchanged << 1 << false;
    // Every observation of Served[0]'s taxon gets the new name, but no UpdatedAt changes. The
    // reload stays Unchanged and differs from the oracle until a full sync.
    QTest::newRow("taxon given a new Russian name") << TChange([](TSyncFixture& F) {
        for (TFakeObservation& observation : F.Served)
            if (observation.TaxonId == F.Served[0].TaxonId)
                observation.PreferredCommonName = QStringLiteral("Голубь сизый");
    }) << TSyncKind::Unchanged << 1 << false;
    // The new stamp is two hours before yesterday noon, which is earlier than the first load's
    // watermark. The expected result is a delta that still differs from the oracle.
    QTest::newRow("update indexed late") << TChange([](TSyncFixture& F) {
        F.Served[18].TaxonId = 556;
        F.Served[18].UpdatedAt = F.Now.addDays(-1).addSecs(-7200);
    }) << TSyncKind::Delta << 2 << false;
    // The added record is stamped one second before the removed one, which is also before the
    // watermark. The count stays 450, and one signature request reports nothing changed.
    QTest::newRow("deletion offset by a late-indexed addition") << TChange([](TSyncFixture& F) {
        const QDateTime stamp = F.Served[19].UpdatedAt;
        F.Served.removeAt(19);
        TFakeObservation added = F.Served[0];
        added.Id = 90002;
        added.UpdatedAt = stamp.addSecs(-1);
        F.Served.append(added);
    }) << TSyncKind::Unchanged << 1 << false;
}

// Each row runs the same steps in order: first load, next day, change, publish, then reload. A
// full reload afterwards must match the oracle even in rows where seen is false.
void TObservationSyncTest::ReloadAfterChanges() {
    QFETCH(TChange, change);
    QFETCH(TSyncKind, kind);
    QFETCH(int, requests);
    QFETCH(bool, seen);

    TSyncFixture fixture(450);
    fixture.Load();
    fixture.NextDay();
    change(fixture);
    fixture.Publish();

    const TSyncResult reload = fixture.Load();
    QCOMPARE(reload.Kind, kind);
    QCOMPARE(reload.Requests, requests);
    QCOMPARE(reload.Observations == fixture.Oracle(), seen);
    // The watermark advances to the reload's clock in every row, Unchanged included.
    QCOMPARE(fixture.Sync->Copy(Taxa, Bounds)->Watermark, fixture.Now);
    // A raw "+" would reach the service as a space and drop a filter without a word.
    for (const TFakeRequest& request : fixture.Server.Requests())
        QVERIFY2(!request.Target.contains('+'), request.Target.constData());

    // «Обновить полностью» repairs every blind spot.
    const TSyncResult full = fixture.Load(Horizon, true);
    QCOMPARE(full.Kind, TSyncKind::Full);
    QCOMPARE(full.Observations, fixture.Oracle());
}

// Every row changes 300 records, so the delta spans two pages. The second page gets the scripted
// reply.
void TObservationSyncTest::FailedDeltaLeavesTheCopy_data() {
    QTest::addColumn<TFakeReply>("second"); // the answer to the delta's second page
    QTest::addColumn<bool>("cancel");       // Esc after the delta's first page
    QTest::addColumn<QString>("error");     // "": the sync succeeds

    QTest::newRow("503") << TFakeReply::Status(503, "Service Unavailable") << false
                         << "iNaturalist HTTP 503 (Service Unavailable)";
    QTest::newRow("broken page") << TFakeReply::RawBody("{\"total") << false
                                 << "Invalid JSON response from iNaturalist";
    QTest::newRow("Esc") << TFakeReply::Page() << true << "cancelled";
    // A throttled second page must not fail the sync, so the error column is empty and the copy
    // must end up current.
    QTest::newRow("429 is waited out") << TFakeReply::Throttle("0") << false << "";
}

// The copy in memory and the file bytes are captured before the failing reload, so the test can
// show that nothing was half-applied.
void TObservationSyncTest::FailedDeltaLeavesTheCopy() {
    QFETCH(TFakeReply, second);
    QFETCH(bool, cancel);
    QFETCH(QString, error);

    TSyncFixture fixture(450);
    fixture.Load();
    const auto before = fixture.Sync->Copy(Taxa, Bounds);
    const QByteArray file = [&] {
        QFile copy(fixture.CopyPath());
        return copy.open(QIODevice::ReadOnly) ? copy.readAll() : QByteArray();
    }();
    fixture.NextDay();
    for (qsizetype i = 0; i < 300; ++i) { // two pages of changes
        fixture.Served[i].TaxonId = 557;
        fixture.Served[i].ScientificName = QStringLiteral("Parus major");
        fixture.Served[i].PreferredCommonName = QStringLiteral("Большая синица");
        fixture.Served[i].EnglishCommonName = QStringLiteral("Great Tit");
        fixture.Touch(fixture.Served[i]);
    }
    fixture.Publish();
    // The signature, then the delta's pages.
    fixture.Server.Script(int(fixture.Server.Requests().size()) + 3, second);

    // The progress callback cancels only in the Esc row. The same object is passed to Load, so the
    // sync can notice the cancellation.
    TDownloadCancellation cancellation;
    QString failure;
    // HTTP and JSON failures arrive as TError, and cancellation as TDownloadCancelled. On success,
    // failure stays empty and equals the row's empty error.
    try {
        fixture.Load(
            Horizon, false,
            [&](int32_t, int32_t) {
                if (cancel)
                    cancellation.Cancel();
            },
            &cancellation);
    } catch (const TError& thrown) {
        failure = thrown.Message();
    } catch (const TDownloadCancelled&) {
        failure = QStringLiteral("cancelled");
    }
    QCOMPARE(failure, error);
    if (!error.isEmpty()) {
        // Nothing half-applied: the copy in memory and on disk, its watermark included.
        QCOMPARE(fixture.Sync->Copy(Taxa, Bounds), before);
        QFile copy(fixture.CopyPath());
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), file);
        // The next reload reads the changes again.
        const TSyncResult again = fixture.Load();
        QCOMPARE(again.Kind, TSyncKind::Delta);
    }
    // This holds both after success and after the retried reload. The last load must also match
    // the oracle.
    QCOMPARE(fixture.Sync->Copy(Taxa, Bounds)->Watermark, fixture.Now);
    QCOMPARE(fixture.Load().Observations, fixture.Oracle());
}

// Judged by the requests checked below, Script counts from one. So first + 1 names the reload's
// first request, the v2 signature. The 422 reply sends the rest of the reload to v1, with no
// second try on v2.
void TObservationSyncTest::V2RefusedRunsOnV1Once() {
    TSyncFixture fixture(450);
    fixture.Load();
    fixture.NextDay();
    fixture.Served[5].TaxonId = 558;
    fixture.Touch(fixture.Served[5]);
    fixture.Publish();
    const int first = int(fixture.Server.Requests().size());
    fixture.Server.Script(first + 1, TFakeReply::Status(422, "Unprocessable Entity"));

    const TSyncResult reload = fixture.Load();
    QVERIFY(reload.FellBackToV1);
    QCOMPARE(reload.Kind, TSyncKind::Delta);
    QCOMPARE(reload.Requests, 3); // the refused signature, then signature and delta on v1
    QCOMPARE(reload.Observations, fixture.Oracle());
    QVERIFY(fixture.Server.Requests()[first + 1].Target.startsWith("/v1/observations?"));
    QVERIFY(fixture.Server.Requests()[first + 2].Target.startsWith("/v1/observations?"));
}

// After a first load on the 8th, the rows put the switch to a full sync between seven and eight
// days. A start date the copy does not reach also forces a full sync.
void TObservationSyncTest::WhenAFullSyncRuns_data() {
    QTest::addColumn<int>("days"); // after the first load
    QTest::addColumn<QDate>("start");
    QTest::addColumn<TSyncKind>("kind");
    QTest::newRow("next day") << 1 << Horizon << TSyncKind::Unchanged;
    QTest::newRow("a later start date") << 1 << Horizon.addDays(3) << TSyncKind::Unchanged;
    QTest::newRow("a start date before the horizon") << 1 << Horizon.addDays(-1) << TSyncKind::Full;
    QTest::newRow("seven days on") << 7 << Horizon << TSyncKind::Unchanged;
    QTest::newRow("eight days on") << 8 << Horizon << TSyncKind::Full;
}

void TObservationSyncTest::WhenAFullSyncRuns() {
    QFETCH(int, days);
    QFETCH(QDate, start);
    QFETCH(TSyncKind, kind);
    TSyncFixture fixture(50);
    fixture.Load();
    // Several days are skipped at once. Served is unchanged, so only the server's date needs
    // setting.
    fixture.Now = fixture.Now.addDays(days);
    fixture.Server.SetDate(fixture.Now);
    const TSyncResult reload = fixture.Load(start);
    QCOMPARE(reload.Kind, kind);
    QCOMPARE(reload.Observations, fixture.Oracle(start));
}

// One changed record is published after the first load. The fresh object must answer it with two
// requests, just as the one that wrote the copy would.
void TObservationSyncTest::CopySurvivesTheProgram() {
    TSyncFixture fixture(450);
    fixture.Load();
    fixture.NextDay();
    fixture.Served[7].TaxonId = 559;
    fixture.Touch(fixture.Served[7]);
    fixture.Publish();

    // The next start: a new sync object reads the copy and asks only for what changed.
    fixture.Sync = fixture.NewSync();
    const TSyncResult reload = fixture.Load();
    QCOMPARE(reload.Kind, TSyncKind::Delta);
    QCOMPARE(reload.Requests, 2);
    QCOMPARE(reload.Observations, fixture.Oracle());
}

void TObservationSyncTest::DamagedCopyMeansFullSync_data() {
    QTest::addColumn<TDamage>("damage");
    // Each damage function keeps or breaks the file a different way. All of them must lead to a
    // full sync rather than an error.
    QTest::newRow("truncated") << TDamage([](const QByteArray& B) { return B.left(B.size() / 2); });
    QTest::newRow("empty") << TDamage([](const QByteArray&) { return QByteArray(); });
    QTest::newRow("one byte changed") << TDamage([](const QByteArray& B) {
        QByteArray changed = B;
        // Flips one bit of the middle byte, leaving the length unchanged.
        changed[B.size() / 2] = char(B[B.size() / 2] ^ 0x20);
        return changed;
    });
    QTest::newRow("another version") << TDamage([](const QByteArray& B) {
        QByteArray changed = B;
        changed[7] = char(changed[7] + 1); // the format's version, after the magic
        return changed;
    });
    QTest::newRow("not a copy") << TDamage(
        [](const QByteArray&) { return QByteArray("[1,2,3]\n"); });
}

// The file is emptied with resize(0) and rewritten in place. A new sync object is then made, so
// the damaged file is read instead of the copy in memory.
void TObservationSyncTest::DamagedCopyMeansFullSync() {
    QFETCH(TDamage, damage);
    TSyncFixture fixture(450);
    fixture.Load();
    QFile file(fixture.CopyPath());
    QVERIFY(file.open(QIODevice::ReadWrite));
    const QByteArray damaged = damage(file.readAll());
    QVERIFY(file.resize(0));
    QCOMPARE(file.write(damaged), damaged.size());
    file.close();

    fixture.Sync = fixture.NewSync();
    const TSyncResult reload = fixture.Load();
    QCOMPARE(reload.Kind, TSyncKind::Full);
    QCOMPARE(reload.Observations, fixture.Oracle());
}

// A regular file sits where the cache folder's parent should be, so the copy can never be written.
// The first sync still returns full data with CopyNotSaved set. The second is served from memory
// and does not raise the flag again.
void TObservationSyncTest::UnwritableCopyIsReportedOnce() {
    TSyncFixture fixture(50);
    // A folder where a file stands cannot hold the copy.
    const QString blocked = fixture.Folder.filePath(QStringLiteral("blocked"));
    QFile stone(blocked);
    QVERIFY(stone.open(QIODevice::WriteOnly));
    stone.close();
    TObservationSync sync(blocked + QStringLiteral("/cache"), fixture.Settings(),
                          [&fixture] { return fixture.Now; });

    // The cancellation argument is left out here, and the call still compiles.
    const TSyncResult first = sync.Sync(Horizon, Taxa, Bounds, false, {});
    QVERIFY(first.CopyNotSaved);
    QCOMPARE(first.Observations, fixture.Oracle());
    // The copy in memory still serves: one request, and no second report.
    const TSyncResult second = sync.Sync(Horizon, Taxa, Bounds, false, {});
    QVERIFY(!second.CopyNotSaved);
    QCOMPARE(second.Kind, TSyncKind::Unchanged);
    QCOMPARE(second.Observations, fixture.Oracle());
}

// All seven observed dates are tried as start dates. Each one is answered as Unchanged from the
// same stored records, and the record count never changes.
void TObservationSyncTest::StartDatesAreViewsOfOneCopy() {
    TSyncFixture fixture(450);
    fixture.Load();
    const auto copy = fixture.Sync->Copy(Taxa, Bounds);
    for (int day = 0; day < 7; ++day) {
        const TSyncResult view = fixture.Load(Horizon.addDays(day));
        QCOMPARE(view.Kind, TSyncKind::Unchanged);
        QCOMPARE(view.Observations, fixture.Oracle(Horizon.addDays(day)));
        QCOMPARE(fixture.Sync->Copy(Taxa, Bounds)->Records.size(), copy->Records.size());
    }
}

// A fixed seed makes every run draw the same changes. Twelve days pass, each with 0 to 29 changes
// drawn from the seven cases below.
void TObservationSyncTest::RandomChangesMatchAFreshDownload() {
    TSyncFixture fixture(500);
    fixture.Load();
    QRandomGenerator random(20261217);
    int nextId = 100000;
    for (int round = 0; round < 12; ++round) {
        fixture.NextDay();
        const int changes = int(random.bounded(0, 30));
        for (int change = 0; change < changes; ++change) {
            QList<TFakeObservation>& served = fixture.Served;
            const qsizetype at = random.bounded(served.size());
            TFakeObservation& observation = served[at];
            switch (random.bounded(7)) {
            case 0: { // a new observation, possibly of an old date
                TFakeObservation added = observation;
                // Ids grow by 1 to 49 from 100000, so added records never reuse an id.
                added.Id = nextId += int(random.bounded(1, 50));
                // Observed dates run from Horizon-2 to Horizon+8, so some land before the start
                // date.
                added.ObservedOn = Horizon.addDays(random.bounded(-2, 9));
                fixture.Touch(added);
                served.append(added);
                break;
            }
            case 1:
                // The reference observation dangles after this, so it is not used again in this
                // case.
                served.removeAt(at);
                break;
            case 2:
                observation.TaxonId = 600 + int(random.bounded(5));
                observation.ScientificName = QStringLiteral("Species %1").arg(observation.TaxonId);
                observation.PreferredCommonName = QString();
                observation.EnglishCommonName = QString();
                fixture.Touch(observation);
                break;
            case 3:
                observation.IconicTaxon =
                    random.bounded(2) ? QStringLiteral("Insecta") : QStringLiteral("Aves");
                fixture.Touch(observation);
                break;
            case 4:
                observation.ObservedOn = Horizon.addDays(random.bounded(-3, 9));
                fixture.Touch(observation);
                break;
            case 5:
                // 30.31 lies west of the box and 37.6 inside it. The obscured flag is also drawn,
                // so both kinds of change happen together.
                observation.Longitude = random.bounded(2) ? 30.31 : 37.6;
                observation.Obscured = random.bounded(2) == 0;
                fixture.Touch(observation);
                break;
            default:
                // About one record in four loses its position.
                observation.HasPosition = random.bounded(4) != 0;
                fixture.Touch(observation);
                break;
            }
        }
        fixture.Publish();
        // The start date is drawn from Horizon to Horizon+3, so loads read the copy through
        // different views.
        const QDate start = Horizon.addDays(random.bounded(0, 4));
        QCOMPARE(fixture.Load(start).Observations, fixture.Oracle(start));
        // Every start date the copy covers answers as a download since that date would.
        const auto copy = fixture.Sync->Copy(Taxa, Bounds);
        // Checks every day from the copy's own horizon through Horizon+9, comparing Since with a
        // download since that day.
        for (QDate day = copy->Horizon; day <= Horizon.addDays(9); day = day.addDays(1))
            QCOMPARE(copy->Since(day), fixture.Oracle(day));
    }
}

// Runs the tests without a GUI application. The .moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(TObservationSyncTest)
#include "ObservationSyncTest.moc"
