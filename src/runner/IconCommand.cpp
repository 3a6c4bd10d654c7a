// ICON: the colour of the icon in the notification area.
#include <iterator>

#include "runner/Commands.h"

namespace {
// ORDER: the image index of each name in the icon's image list.
const char* const kIconNames[] = {"YELLOW", "BLUE",  "BW",    "CYAN", "DARK",
                                  "GRAY",   "GREEN", "LIGHT", "RED",  "PINK"};
constexpr int kNormalIcon = 10;
}  // namespace

int iconIndex(const std::string& color) {
    for (int i = 0; i < int(std::size(kIconNames)); ++i)
        if (color == kIconNames[i]) return i;
    return kNormalIcon;
}

bool cmdIcon(TRunContext& run, TScriptLine& Line) {
    run.setIcon(iconIndex(run.field(Line)));
    return true;
}
