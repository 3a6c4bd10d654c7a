# Writes the desktop entry at install time, so that its Exec line names the
# program where this install puts it (--prefix included). The path is
# written as "Associate PMB" writes it: quoted only when it holds a
# character that the desktop entry standard reserves, as a plain window
# manager's xdg-open takes the first word for the program.
file(READ "${PIMBREL_SOURCE}/resources/desktop/korvessa-pimbrel.desktop.in" entry)
set(program "${CMAKE_INSTALL_PREFIX}/${PIMBREL_BINDIR}/pimbrel")
set(exec "${program}")
if(program MATCHES "[ \t\n\"'\\\\><~|&;$*?#()`]")
  # Inside quotes " ` $ \ take a backslash; the value's own escapes double
  # every backslash.
  string(REPLACE "\\" "\\\\\\\\" exec "${exec}")
  string(REPLACE "\"" "\\\\\"" exec "${exec}")
  string(REPLACE "`" "\\\\`" exec "${exec}")
  string(REPLACE "$" "\\\\$" exec "${exec}")
  string(REPLACE "\n" "\\n" exec "${exec}")
  string(REPLACE "\t" "\\t" exec "${exec}")
  set(exec "\"${exec}\"")
endif()
string(REPLACE "%" "%%" exec "${exec}")
string(REPLACE "@EXEC@" "${exec}" entry "${entry}")
set(target "${CMAKE_INSTALL_PREFIX}/${PIMBREL_DATADIR}/applications/korvessa-pimbrel.desktop")
message(STATUS "Installing: $ENV{DESTDIR}${target}")
file(WRITE "$ENV{DESTDIR}${target}" "${entry}")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${target}")
