// The screen's table of cursors by number, as controls name their cursor:
// a control whose cursor is number N shows entry N.
#pragma once

#include <QCursor>

namespace platform {

void setScreenCursor(int index, const QCursor& cursor);
bool hasScreenCursor(int index);
// Entry `index`; the arrow where the table has none.
QCursor screenCursor(int index);

}  // namespace platform
