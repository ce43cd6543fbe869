#pragma once
// The inspector panels as a Qt enumeration, for properties, signals and QML
// (registered there as InspectorPanel: InspectorPanel.Light, ...). It mirrors
// zarid::InspectorPanel value for value; the checks below keep the two equal.
#include <QObject>

#include <optional>

#include "editor/InspectorPanel.hpp"

namespace zarid::InspectorPanelEnum {
Q_NAMESPACE

enum Panel { Info, Light, Effects, Crop, Heal, Border, Templates, Recipes };
Q_ENUM_NS(Panel)

static_assert(Info == int(InspectorPanel::info) && Light == int(InspectorPanel::light) &&
              Effects == int(InspectorPanel::effects) && Crop == int(InspectorPanel::crop) &&
              Heal == int(InspectorPanel::heal) && Border == int(InspectorPanel::border) &&
              Templates == int(InspectorPanel::templates) && Recipes == int(InspectorPanel::recipes));

inline Panel toEnum(InspectorPanel panel) { return static_cast<Panel>(panel); }
// A value that is none of the eight (an integer from QML) is none.
std::optional<InspectorPanel> fromEnum(int value);

} // namespace zarid::InspectorPanelEnum
