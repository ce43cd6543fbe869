#pragma once
// The crop changes of the editor's commands and of the crop panel, on a crop
// state: quarter turns, aspect changes and their orientation swap, and the
// straighten read-out and rules. Undo snapshots are the caller's: each
// function says when one belongs before it.
#include <optional>
#include <string>

#include "edit/CropState.hpp"

namespace zarid::CropCommands {

// One quarter turn (clockwise when `clockwise`): the crop becomes the largest
// crop of the aspect centred in the turned frame and the pan is cleared.
// Flips, angle, aspect and lock stay. Returns whether the turn changed.
bool rotateQuarter(CropState& crop, bool clockwise);

// Sets `aspect`, re-fits the largest centred crop of it and re-clamps the
// pan. Nothing happens when it is the current aspect; returns whether it
// changed. (The panel records a snapshot before it in both cases.)
bool changeAspect(CropState& crop, const AspectRatio& aspect);

// A fixed ratio w:h is landscape when h < w.
bool isLandscape(const AspectRatio& aspect);
// The orientation row is shown for a fixed ratio with unequal sides.
bool hasOrientationChoice(const AspectRatio& aspect);
// The other orientation h:w is offered by the menu.
bool canSwapOrientation(const AspectRatio& aspect);
// The action of the Portrait or Landscape button: nothing when the button's
// orientation is the current one (or the swap is not offered); otherwise
// h:w re-fitted as by changeAspect. Returns whether it changed, i.e.
// whether a snapshot belongs before it.
bool swapOrientation(CropState& crop, bool wantLandscape);

// "+0.0°", "-3.5°", "+10.0°" (C locale).
std::string straightenReadout(double degrees);

// Below this magnitude a released slider snaps to level.
inline constexpr double kSnapToLevelDegrees = 0.2;
// At or below this magnitude the label's reset does nothing.
inline constexpr double kResetThresholdDegrees = 0.01;

// The angle after a released slider: 0 when |degrees| < 0.2, else as is.
double snappedStraighten(double degrees);
// An automatic straighten angle rounded to a tenth of a degree, halves away
// from zero.
double roundedToTenth(double degrees);

} // namespace zarid::CropCommands
