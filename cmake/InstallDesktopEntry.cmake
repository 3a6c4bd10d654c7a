# Writes the desktop entry at install time, so that its Exec line names the
# program where this install puts it (--prefix included).
file(READ "${PIMBREL_SOURCE}/resources/desktop/korvessa-pimbrel.desktop.in" entry)
string(REPLACE "@EXEC@" "\"${CMAKE_INSTALL_PREFIX}/${PIMBREL_BINDIR}/pimbrel\"" entry "${entry}")
set(target "${CMAKE_INSTALL_PREFIX}/${PIMBREL_DATADIR}/applications/korvessa-pimbrel.desktop")
message(STATUS "Installing: $ENV{DESTDIR}${target}")
file(WRITE "$ENV{DESTDIR}${target}" "${entry}")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${target}")
