# How the AT-SPI build links its platform libraries (libdbus, Xlib, the X screen-saver library) and
# the C++ runtime: the one place that decides, giving the target kiv_atspi_platform, which the
# bridge links.
#   - shared, the default: the libraries pkg-config names, and the shared C++ runtime. The
#     developers' builds and the benchmarks use these; bench/atspi_peer counts D-Bus messages with
#     a shim preloaded over the shared libdbus, which cannot see into a static one.
#   - static, KIV_ATSPI_STATIC_PLATFORM (on in the product preset): libdbus-1, libXss, libXext,
#     libX11, libxcb, libXau and libXdmcp from their archives, no libsystemd at all
#     (atspi_bridge/src/socket_activation.cpp answers the two functions libdbus takes from it), and
#     the C++ runtime linked in (-static-libstdc++ -static-libgcc). The programs then need the C
#     library alone, and the dynamic loader has almost nothing left to do at start (bench/README.md,
#     "Start-up": each of the two halves alone leaves start-up above twice a minimal C program's).
#     Where an archive is missing, or a program linked that way does not link, the shared
#     libraries are used instead, saying why.
# Needs the variables of pkg_check_modules(KIV_ATSPI_DEPS ...) (KivVariants.cmake) and Threads;
# the option itself is declared in the top-level CMakeLists.txt, so that every host knows it.

add_library(kiv_atspi_platform INTERFACE)

if(KIV_ATSPI_STATIC_PLATFORM)
  set(kiv_atspi_static_runtime -static-libstdc++ -static-libgcc)
  set(kiv_atspi_archives "")
  set(kiv_atspi_missing "")
  # In link order: each archive before those it takes symbols from.
  foreach(name dbus-1 Xss Xext X11 xcb Xau Xdmcp)
    string(MAKE_C_IDENTIFIER "KIV_ATSPI_ARCHIVE_${name}" variable)
    find_library(${variable} NAMES lib${name}.a
      HINTS ${KIV_ATSPI_DEPS_STATIC_LIBRARY_DIRS} ${KIV_ATSPI_DEPS_LIBRARY_DIRS})
    mark_as_advanced(${variable})
    if(${variable})
      list(APPEND kiv_atspi_archives "${${variable}}")
    else()
      list(APPEND kiv_atspi_missing "lib${name}.a")
    endif()
  endforeach()

  set(kiv_atspi_static_why "")
  if(kiv_atspi_missing)
    list(JOIN kiv_atspi_missing ", " kiv_atspi_static_why)
    set(kiv_atspi_static_why "${kiv_atspi_static_why} not found (Debian: libdbus-1-dev libx11-dev libxss-dev)")
  else()
    try_compile(kiv_atspi_static_links "${PROJECT_BINARY_DIR}/CMakeFiles/kiv_atspi_static_check"
      SOURCES "${CMAKE_CURRENT_LIST_DIR}/atspi_static_check.c"
              "${PROJECT_SOURCE_DIR}/atspi_bridge/src/socket_activation.cpp"
      CMAKE_FLAGS "-DINCLUDE_DIRECTORIES=${KIV_ATSPI_DEPS_INCLUDE_DIRS}"
      COMPILE_DEFINITIONS ${KIV_ATSPI_DEPS_CFLAGS_OTHER}
      LINK_OPTIONS ${kiv_atspi_static_runtime}
      LINK_LIBRARIES ${kiv_atspi_archives} Threads::Threads
      OUTPUT_VARIABLE kiv_atspi_static_log)
    if(NOT kiv_atspi_static_links)
      string(REGEX MATCHALL "[^\n]*(undefined reference|cannot find|error)[^\n]*" kiv_atspi_errors
        "${kiv_atspi_static_log}")
      list(SUBLIST kiv_atspi_errors 0 5 kiv_atspi_errors)
      list(TRANSFORM kiv_atspi_errors REPLACE "^Run Build Command.* && " "")
      list(JOIN kiv_atspi_errors "\n  " kiv_atspi_errors)
      set(kiv_atspi_static_why "a program linked from their archives, with the C++ runtime linked in, does not link:\n  ${kiv_atspi_errors}")
    endif()
  endif()

  if(kiv_atspi_static_why STREQUAL "")
    add_library(kiv_atspi_socket_activation OBJECT "${PROJECT_SOURCE_DIR}/atspi_bridge/src/socket_activation.cpp")
    kiv_warnings(kiv_atspi_socket_activation)
    target_include_directories(kiv_atspi_platform SYSTEM INTERFACE ${KIV_ATSPI_DEPS_INCLUDE_DIRS})
    target_compile_options(kiv_atspi_platform INTERFACE ${KIV_ATSPI_DEPS_CFLAGS_OTHER})
    # The object itself on every program's link line: as a member of an archive it would be taken
    # only for a symbol asked before that archive, and libdbus's archive asks after.
    target_link_libraries(kiv_atspi_platform INTERFACE
      "$<TARGET_OBJECTS:kiv_atspi_socket_activation>" ${kiv_atspi_archives} Threads::Threads)
    target_link_options(kiv_atspi_platform INTERFACE ${kiv_atspi_static_runtime})
    message(STATUS "AT-SPI build: libdbus, Xlib, libXss and the C++ runtime linked statically, without libsystemd")
    return()
  endif()
  message(WARNING "KIV_ATSPI_STATIC_PLATFORM: ${kiv_atspi_static_why}\n"
    "The AT-SPI build links the shared libraries instead.")
endif()

target_link_libraries(kiv_atspi_platform INTERFACE PkgConfig::KIV_ATSPI_DEPS)
