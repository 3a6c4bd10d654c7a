// The font a component of the window is designed with.
#pragma once

#include <QFont>

// The designed font at its pixel height; the nearest installed face stands
// in where the designed one is missing.
QFont designedFont(const char* component);
