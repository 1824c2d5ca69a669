# Run by cpack once it has installed what it packages into its staging
# directory (CPACK_PRE_BUILD_SCRIPTS): strips every ELF file there with the
# options Debian's dh_strip uses, so that the packages hold what Debian's own
# do. Programs and shared objects lose their symbols beyond those needed to
# run and the .comment and .note sections; static libraries keep their
# symbols, which linking needs, and lose their debugging information and
# those two sections.
find_program(strip_program NAMES strip REQUIRED)
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(file IN LISTS staged)
  if(IS_SYMLINK "${file}")
    continue()
  endif()
  file(READ "${file}" magic LIMIT 8 HEX)
  if(file MATCHES "\\.a$" AND magic STREQUAL "213c617263683e0a")  # "!<arch>\n"
    set(options --strip-debug --remove-section=.comment --remove-section=.note --enable-deterministic-archives)
  elseif(magic MATCHES "^7f454c46")  # "\x7fELF"
    set(options --remove-section=.comment --remove-section=.note --strip-unneeded)
  else()
    continue()
  endif()
  execute_process(COMMAND ${strip_program} ${options} "${file}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "strip failed on ${file}")
  endif()
endforeach()
