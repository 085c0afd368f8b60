#pragma once

// Helpers shared by the catalogue builder's tests: rings on the seven-decimal grid compared up
// to their starting point, and territories of a loaded catalogue found by name.

#include "AdministrativeAreas.h"
#include "CatalogueTypes.h"
#include "Errors.h"

#include <algorithm>
#include <cmath>

/// The closed rectangle West..East × South..North on the seven-decimal grid, counter-clockwise.
inline TGridRing GridRectangle(double West, double South, double East, double North) {
    const auto grid = [](double Degrees) {
        return std::llround(Degrees * 1e7);
    };
    return {{grid(West), grid(South)},
            {grid(East), grid(South)},
            {grid(East), grid(North)},
            {grid(West), grid(North)},
            {grid(West), grid(South)}};
}

/// The same closed ring, in the same direction, up to its starting point.
inline bool SameRing(TGridRing A, TGridRing B) {
    if (A.size() != B.size() || A.empty())
        return false;
    A.pop_back();
    B.pop_back();
    for (std::size_t shift = 0; shift < A.size(); ++shift) {
        std::rotate(A.begin(), A.begin() + 1, A.end());
        if (A == B)
            return true;
    }
    return false;
}

/// The same closed ring up to its starting point and direction.
inline bool SameRingEitherWay(const TGridRing& A, TGridRing B) {
    if (SameRing(A, B))
        return true;
    std::reverse(B.begin(), B.end());
    return SameRing(A, B);
}

inline const TAdministrativeArea& Territory(const TAdministrativeAreaList& List,
                                            const QString& Name) {
    for (const auto& area : List)
        if (area->Name() == Name)
            return *area;
    throw TError(QStringLiteral("no territory %1").arg(Name));
}
