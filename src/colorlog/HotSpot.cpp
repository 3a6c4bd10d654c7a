// Hot-spot settings.
#include "colorlog/HotSpot.h"

void THotSpot::Assign(const THotSpot& Source) {
    *this = Source;
}
