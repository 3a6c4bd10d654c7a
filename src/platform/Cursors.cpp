// The cursor table.
#include "platform/Cursors.h"

#include <map>

namespace platform {
namespace {
// Keeps cursors by number in one map, built on first use and shared by the functions below.
// Setting a number again replaces its cursor; looking one up adds no entry.
std::map<int, QCursor>& table() {
    static std::map<int, QCursor> cursors;
    return cursors;
}
}  // namespace

void setScreenCursor(int index, const QCursor& cursor) {
    table()[index] = cursor;
}

bool hasScreenCursor(int index) {
    return table().count(index) != 0;
}

QCursor screenCursor(int index) {
    auto it = table().find(index);
    return it != table().end() ? it->second : QCursor(Qt::ArrowCursor);
}

}  // namespace platform
