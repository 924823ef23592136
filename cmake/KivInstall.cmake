# What `cmake --install` puts into a prefix, as install component "kiv-computer-use":
#   bin/kiv-computer-use                      the program (on macOS the real product; elsewhere
#                                             the stand-in variant, which drives macsim's desktop)
#   share/doc/kiv/LICENSE, README.md, CHANGELOG.md
#   share/doc/kiv/third-party/double-conversion.LICENSE
#                                             linked statically, so its licence travels with it
# The Node-API module belvane is a separate deliverable and installs as its own component.
include(GNUInstallDirs)

install(TARGETS kiv-computer-use RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT kiv-computer-use)
install(FILES LICENSE README.md CHANGELOG.md
  DESTINATION "${CMAKE_INSTALL_DOCDIR}" COMPONENT kiv-computer-use)

# double-conversion's licence: from its source when built here, else beside the package's library
# (Homebrew keeps it in the keg, Debian in /usr/share/doc).
set(dc_licence_candidates "")
if(TARGET kiv_double_conversion)
  list(APPEND dc_licence_candidates "${kiv_double_conversion_SOURCE_DIR}/LICENSE")
elseif(KIV_DOUBLE_CONVERSION_LIBRARY)
  get_filename_component(dc_keg "${KIV_DOUBLE_CONVERSION_LIBRARY}" REALPATH)
  get_filename_component(dc_keg "${dc_keg}" DIRECTORY)
  get_filename_component(dc_keg "${dc_keg}" DIRECTORY)
  list(APPEND dc_licence_candidates "${dc_keg}/LICENSE"
    /usr/share/doc/libdouble-conversion-dev/copyright /usr/share/doc/libdouble-conversion3/copyright)
endif()
set(dc_licence "")
foreach(candidate IN LISTS dc_licence_candidates)
  if(NOT dc_licence AND EXISTS "${candidate}")
    set(dc_licence "${candidate}")
  endif()
endforeach()
if(dc_licence)
  install(FILES "${dc_licence}" DESTINATION "${CMAKE_INSTALL_DOCDIR}/third-party"
    RENAME double-conversion.LICENSE COMPONENT kiv-computer-use)
else()
  message(WARNING "double-conversion's licence file was not found; a binary distribution must carry it (BSD-3-Clause)")
endif()
