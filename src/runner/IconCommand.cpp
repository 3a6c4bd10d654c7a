// ICON: the colour of the icon in the notification area.
#include <iterator>

#include "runner/Commands.h"

int iconIndex(const std::string& color) {
    for (int i = 0; i < int(std::size(kIconColours)); ++i)
        if (color == kIconColours[i]) return i;
    return kNormalIcon;
}

bool cmdIcon(TRunContext& run, TScriptLine& Line) {
    run.setIcon(iconIndex(run.field(Line)));
    return true;
}
