// A fake iNaturalist observation API for looking at the application by hand: serves
// observations of common birds of Moscow and the region on 127.0.0.1 and prints the endpoint
// to configure a build with (-DQUORVALE_INAT_API_URL=<endpoint>). Runs until killed.
//     quorvale_demo_inat_server [count]    count observations, 400 by default; with more than
//                                          1,500 the client's pacing makes the load last.
#include "FakeINatServer.h"

#include <QCoreApplication>
#include <QDate>
#include <QTextStream>

namespace {

struct TSpecies {
    int TaxonId;
    const char* Scientific;
    const char* Russian;
    const char* English;
};

const TSpecies Birds[] = {
    {13094, "Parus major", "Большая синица", "Great Tit"},
    {13858, "Passer montanus", "Полевой воробей", "Eurasian Tree Sparrow"},
    {13851, "Passer domesticus", "Домовый воробей", "House Sparrow"},
    {6930, "Anas platyrhynchos", "Кряква", "Mallard"},
    {204496, "Corvus cornix", "Серая ворона", "Hooded Crow"},
    {8318, "Pica pica", "Сорока", "Eurasian Magpie"},
    {3017, "Columba livia", "Сизый голубь", "Rock Pigeon"},
    {14823, "Sitta europaea", "Обыкновенный поползень", "Eurasian Nuthatch"},
    {792988, "Dendrocopos major", "Большой пёстрый дятел", "Great Spotted Woodpecker"},
    {9801, "Pyrrhula pyrrhula", "Обыкновенный снегирь", "Eurasian Bullfinch"},
    {14995, "Bombycilla garrulus", "Свиристель", "Bohemian Waxwing"},
    {144849, "Cyanistes caeruleus", "Обыкновенная лазоревка", "Eurasian Blue Tit"},
    {9083, "Fringilla coelebs", "Зяблик", "Common Chaffinch"},
    {12716, "Turdus pilaris", "Рябинник", "Fieldfare"},
    {4647, "Larus ridibundus", "Озёрная чайка", "Black-headed Gull"},
    {7122, "Cygnus olor", "Лебедь-шипун", "Mute Swan"},
    {8088, "Garrulus glandarius", "Сойка", "Eurasian Jay"},
    {117151, "Poecile montanus", "Пухляк", "Willow Tit"},
    {13635, "Aegithalos caudatus", "Длиннохвостая синица", "Long-tailed Tit"},
    {10133, "Carduelis carduelis", "Щегол", "European Goldfinch"},
    {9602, "Chloris chloris", "Зеленушка", "European Greenfinch"},
    {204456, "Corvus frugilegus", "Грач", "Rook"},
    {0, "", "", ""}, // an observation without a taxon
    {145300, "Spinus spinus", "Чиж", "Eurasian Siskin"},
    {5106, "Accipiter nisus", "Перепелятник", "Eurasian Sparrowhawk"},
    {6571, "Bubo bubo", "Филин", "Eurasian Eagle-Owl"},
    {20505, "Strix aluco", "Серая неясыть", "Tawny Owl"},
    {12727, "Turdus merula", "Чёрный дрозд", "Eurasian Blackbird"},
};

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    TFakeINatServer server;

    QList<TFakeObservation> observations;
    const int speciesCount = int(std::size(Birds));
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 400;
    for (int i = 0; i < count; ++i) {
        const TSpecies& bird = Birds[(i * 7 + i / 5) % speciesCount];
        TFakeObservation observation;
        observation.Id = 150000000 + i * 3;
        observation.TaxonId = bird.TaxonId;
        observation.ScientificName = QString::fromUtf8(bird.Scientific);
        observation.PreferredCommonName = QString::fromUtf8(bird.Russian);
        observation.EnglishCommonName = QString::fromUtf8(bird.English);
        // Spread over the city and the region, with a few far away and some obscured.
        observation.Longitude = 36.2 + (i * 37 % 300) / 100.0;
        observation.Latitude = 55.1 + (i * 53 % 160) / 100.0;
        observation.Obscured = i % 11 == 0;
        observation.ObservedOn = QDate::currentDate().addDays(-(i * 5 % 7));
        if (i % 29 == 0) {
            observation.Longitude = 30.31;
            observation.Latitude = 59.94;
        }
        observations.append(observation);
    }
    server.SetObservations(observations);

    QTextStream(stdout) << server.ApiUrl().toString() << Qt::endl;
    return application.exec();
}
