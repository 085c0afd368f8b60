/*
 * Walks a ring's edges in order and returns PointInRing's inside-or-on-boundary answer.
 */
#include "Ring.h"

bool PointInRing(const TBoundaryRing& Ring, double X, double Y) noexcept {
    // Starting at the last point makes the first edge close an open ring; a closed ring's is
    // zero-length.
    const TBoundaryPoint* prev = &Ring.back();
    bool inside = false;
    for (const TBoundaryPoint& cur : Ring) {
        if ((cur.Longitude != prev->Longitude || cur.Latitude != prev->Latitude) &&
            EdgeHoldsOrCrosses(*prev, cur, X, Y, inside))
            return true;
        prev = &cur;
    }
    return inside;
}
