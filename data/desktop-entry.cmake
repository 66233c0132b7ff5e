# Run by `cmake --install`: writes the desktop entry with the installed program's path.
# Expects KAVO_PROGRAM, KAVO_ENTRY_IN and KAVO_ENTRY_OUT.

# The path goes into a quoted Exec value; these characters would need escaping there.
if(KAVO_PROGRAM MATCHES "[\"`$\\%]")
  message(FATAL_ERROR "Cannot write a desktop entry for a program path with \", `, $, \\ or %: ${KAVO_PROGRAM}")
endif()
configure_file("${KAVO_ENTRY_IN}" "${KAVO_ENTRY_OUT}" @ONLY)
