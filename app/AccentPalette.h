#pragma once

#include <QPalette>

/// The palette of the window's main command: Base's button colour tinted towards Base's
/// highlight colour, over which Base's own button text stays readable, light theme or dark.
QPalette AccentButtonPalette(const QPalette& Base);
