#include "AreaPaths.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

bool IsPlace(const TAdministrativeArea& Area) {
    return !Area.PlaceParents().isEmpty();
}

/// The area of Areas named Name; areas come before places in the list.
const TAdministrativeArea* FindArea(const TAdministrativeAreaList& Areas, const QString& Name) {
    for (const auto& area : Areas) {
        if (IsPlace(*area))
            break;
        if (area->Name() == Name)
            return area.get();
    }
    return nullptr;
}

/// The names from the root down to Area, an area.
QStringList AreaChain(const TAdministrativeAreaList& Areas, const TAdministrativeArea& Area) {
    QStringList chain{Area.Name()};
    // A path is never longer than the list, whatever parents the list gives.
    const TAdministrativeArea* area = &Area;
    while (!area->ParentName().isEmpty() && chain.size() <= qsizetype(Areas.size())) {
        area = FindArea(Areas, area->ParentName());
        if (area == nullptr)
            break;
        chain.prepend(area->Name());
    }
    return chain;
}

/// Whether Place hangs under an area whose path is ParentPath.
bool HasParentAt(const TAdministrativeAreaList& Areas, const TAdministrativeArea& Place,
                 const QStringList& ParentPath) {
    const QStringList& parents = Place.PlaceParents();
    return std::any_of(parents.begin(), parents.end(), [&](const QString& Name) {
        const TAdministrativeArea* parent = FindArea(Areas, Name);
        return parent != nullptr && AreaChain(Areas, *parent) == ParentPath;
    });
}

/// "#2" and the like: the order number of a place among its namesakes.
const QRegularExpression OrderNumber(QStringLiteral("^#([1-9][0-9]{0,8})$"));

/// The Order-th territory (1 for the first) named by Path's last name at the rest of Path.
const TAdministrativeArea* FindNthAreaByPath(const TAdministrativeAreaList& Areas,
                                             const QStringList& Path, int Order) {
    if (Path.isEmpty())
        return nullptr;
    const QStringList parentPath = Path.first(Path.size() - 1);
    for (const auto& area : Areas) {
        if (area->Name() != Path.back())
            continue;
        if (!IsPlace(*area)) {
            if (Order == 1 && AreaChain(Areas, *area) == Path)
                return area.get();
        } else if (HasParentAt(Areas, *area, parentPath) && --Order == 0) {
            return area.get();
        }
    }
    return nullptr;
}

} // namespace

QStringList AreaPath(const TAdministrativeAreaList& Areas, const TAdministrativeArea& Area) {
    if (!IsPlace(Area))
        return AreaChain(Areas, Area);
    const TAdministrativeArea* parent = FindArea(Areas, Area.PlaceParents().front());
    QStringList path = parent != nullptr ? AreaChain(Areas, *parent) : QStringList();
    const QStringList parentPath = path;
    path.append(Area.Name());
    int order = 1;
    for (const auto& other : Areas) {
        if (other.get() == &Area)
            break;
        if (IsPlace(*other) && other->Name() == Area.Name() &&
            HasParentAt(Areas, *other, parentPath))
            ++order;
    }
    if (order > 1)
        path.append(u'#' + QString::number(order));
    return path;
}

const TAdministrativeArea* FindAreaByPath(const TAdministrativeAreaList& Areas,
                                          const QStringList& Path) {
    if (Path.size() > 1) {
        // An order number, unless no namesake has it: then it is a place's own name.
        if (const QRegularExpressionMatch number = OrderNumber.match(Path.back());
            number.hasMatch()) {
            if (const TAdministrativeArea* area = FindNthAreaByPath(
                    Areas, Path.first(Path.size() - 1), number.captured(1).toInt()))
                return area;
        }
    }
    return FindNthAreaByPath(Areas, Path, 1);
}

QString AreaPathName(const QStringList& Path) {
    if (Path.size() > 1 && OrderNumber.match(Path.back()).hasMatch())
        return Path.at(Path.size() - 2);
    return Path.isEmpty() ? QString() : Path.back();
}
