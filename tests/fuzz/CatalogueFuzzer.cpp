// The territory catalogue loader on arbitrary documents: a defective one must end in TError
// and nothing else. A catalogue that loads is used as the window uses it: its merged search
// territory, its bounds query and boundary literal, and point tests inside and around each box.
#include "AdministrativeAreas.h"
#include "Errors.h"
#include "FuzzSupport.h"

#include <array>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    TAdministrativeAreaList areas;
    try {
        areas = ParseAdministrativeAreas(TFuzzBytes(Data, Size).Bytes());
    } catch (const TError&) {
        return 0;
    }

    constexpr std::array<double, 5> Longitudes{-180.0, 0.0, 37.6, 180.0, 1e300};
    constexpr std::array<double, 5> Latitudes{-90.0, 0.0, 55.7, 90.0, -1e300};
    for (const auto& area : areas) {
        FUZZ_CHECK(area != nullptr);
        (void)area->BoundsQuery();
        (void)area->BoundaryCoordinates();
        for (const double longitude : Longitudes)
            for (const double latitude : Latitudes)
                (void)area->Contains(longitude, latitude);
    }
    try {
        const auto search = TAdministrativeArea::CombineRegions(areas);
        FUZZ_CHECK(search != nullptr);
        (void)search->BoundsQuery();
        (void)search->Contains(37.6, 55.7);
    } catch (const TError&) {
    }
    return 0;
}
